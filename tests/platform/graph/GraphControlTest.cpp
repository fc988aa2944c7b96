// The graph control: what a view's rebuild leaves in the property store, what the image shows
// (probed at pixels), and what clicks and drags report back to the view.
#include "platform/graph/GraphControl.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <mutex>

using namespace graph;

namespace {

// The three subset colours of a result view's rebuild; the pixel probes tell the curves apart by
// these, so each lies far outside the others' Near tolerance (Base and current differ by 423 in
// summed channels).
constexpr ColorRef kBase = Rgb(0, 128, 255);
constexpr ColorRef kCurrent = Rgb(200, 0, 160);
constexpr ColorRef kDiff = Rgb(255, 120, 0);

// Eighteen band centres from 100 to 5000 Hz; a point's index is its band, so point 8 is 630 Hz and
// point 10 is 1000 Hz, as the gap and hot spot tests rely on.
const std::vector<double> kBands = {100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
                                    1250, 1600, 2000, 2500, 3150, 4000, 5000};

// A shown parent with the control filling it; control is declared after parent, so it is destroyed
// first, while its parent widget still exists.
struct Window {
    QWidget parent;
    std::unique_ptr<GraphControl> control;
    // Create takes the kind as an int and the control's geometry inside the parent; showing the
    // parent lets grabs and simulated clicks act on a visible widget.
    explicit Window(GraphKind kind, QSize size = QSize(640, 480)) {
        parent.resize(size);
        control = GraphControl::Create(static_cast<int>(kind), QRect(QPoint(0, 0), size), &parent);
        parent.show();
    }
};

// The rebuild a result view makes for Base, the current process and their difference, ending
// with take-up and regenerate.
void RebuildOneProcess(GraphControl& g, const std::function<float(int, int)>& value,
                       ColorRef current = kCurrent, ColorRef diff = kDiff) {
    // Counts are written before the cells, as a view writes them; with 18 points each of the three
    // subsets gets 18 x and y cells.
    const int n = static_cast<int>(kBands.size());
    g.SetInt(prop::SubsetCount, 3);
    g.SetInt(prop::PointCount, n);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < n; ++p) {
            g.SetFloatCell(prop::XData, s, p, static_cast<float>(kBands[static_cast<size_t>(p)]));
            g.SetFloatCell(prop::YData, s, p, value(s, p));
        }
    g.SetText(prop::MainTitle, QStringLiteral("TL[Dash panel]"));
    g.SetText(prop::SubTitle, QStringLiteral("Base and [3]Auto Ac(TL)"));
    // A manual 100 to 10000 Hz range spans two whole decades; PixelOf calls in the tests assume
    // exactly these bounds.
    g.SetInt(prop::XRangeMode, RangeManual);
    g.SetArray(prop::XMin, std::vector<double>{100.0});
    g.SetArray(prop::XMax, std::vector<double>{10000.0});
    g.SetInt(prop::XScale, ScaleLog);
    g.SetInt(prop::YScale, ScaleLinear);
    g.SetText(prop::XAxisLabel, QStringLiteral("Freq.[Hz]"));
    g.SetText(prop::YAxisLabel, QStringLiteral("TL(dB)"));
    g.SetArray(prop::SubsetLineTypes, std::vector<int>{ThickSolid, Dash, ThinSolid});
    g.SetColorArray(prop::SubsetColors, {kBase, current, diff});
    g.SetTextElement(prop::SubsetLabels, 0, QStringLiteral("Base"));
    g.SetTextElement(prop::SubsetLabels, 1, QStringLiteral("[3]Auto Ac(TL)"));
    g.SetTextElement(prop::SubsetLabels, 2, QStringLiteral("[3]-Target"));
    // Subsets 0 and 1 go on axis 0 and subset 2 on axis 1, with the height split 0.8 to 0.2 that
    // the stacking test measures.
    g.SetArray(prop::SubsetsPerAxis, std::vector<int>{2, 1});
    g.SetArray(prop::AxisHeightShares, std::vector<float>{0.8f, 0.2f});
    // The Y label is scoped to the working axis: switching to axis 1 gives it "Diff.", and
    // switching back to 0 makes later Y range writes by the tests land on the main axis.
    g.SetInt(prop::WorkingAxis, 1);
    g.SetText(prop::YAxisLabel, QStringLiteral("Diff."));
    g.SetInt(prop::WorkingAxis, 0);
    // Cells holding this value are drawn as gaps, as the gap test checks with a curve point of
    // -307.
    g.SetArray(prop::MissingValue, std::vector<double>{-307.0});
    // Reinitialize then ResetImage; the store logs them as "reinitialize" and "regenerate" in this
    // order.
    g.Reinitialize();
    g.ResetImage();
}

// Base rises 1.5 dB per band from 20 dB; the current curve is 4 to 6 dB above it and subset 2 is
// that difference; for point 4: base 26, current 26 + 4 + 1 = 31, difference 5.
float TlCurve(int s, int p) {
    const float base = 20.0f + 1.5f * static_cast<float>(p);
    if (s == 0) return base;
    if (s == 1) return base + 4.0f + static_cast<float>(p % 3);
    return 4.0f + static_cast<float>(p % 3);
}

// Sums the absolute channel differences so antialiased edge pixels still match; a pixel
// (10,130,250) is 10 + 2 + 5 = 17 from kBase and counts.
bool Near(QRgb pixel, ColorRef c, int tolerance = 40) {
    return std::abs(qRed(pixel) - RedOf(c)) + std::abs(qGreen(pixel) - GreenOf(c)) +
               std::abs(qBlue(pixel) - BlueOf(c)) <=
           tolerance;
}

// Rows (top, bottom) in which the colour appears at all; (-1, -1) when nowhere.
std::pair<int, int> RowsOf(const QImage& image, ColorRef c) {
    // Each row stops at its first match, since only whether the row holds the colour matters;
    // bottom ends as the last such row.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixel(x, y), c)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// RGB32 gives opaque pixels, so exact comparisons against QColor(...).rgb() hold.
QImage Image(GraphControl& g) { return g.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixel of a data value on a manual log-x / linear-y plot area.
QPointF PixelOf(const QRect& area, double f, double fLo, double fHi, double y, double yLo,
                double yHi) {
    // u is the fraction of the log range and v of the linear range; width - 1 makes u = 1 land on
    // the rightmost column. For 1000 Hz on 100..10000 and 30 dB on 0..60, u = v = 0.5: the centre
    // of the area.
    const double u = (std::log10(f) - std::log10(fLo)) / (std::log10(fHi) - std::log10(fLo));
    const double v = (y - yLo) / (yHi - yLo);
    return {area.left() + u * (area.width() - 1), area.bottom() - v * (area.height() - 1)};
}

} // namespace

// Kinds 304 and 300 with a parent give a control; kind 301 or a null parent gives none; the
// testing switch forces failure and is turned off again so later tests in this process still
// create controls.
TEST(GraphControlCreate, FailsForUnknownKindsAndWhenMadeToFail) {
    QWidget parent;
    EXPECT_NE(GraphControl::Create(304, QRect(0, 0, 100, 100), &parent), nullptr);
    EXPECT_NE(GraphControl::Create(300, QRect(0, 0, 100, 100), &parent), nullptr);
    EXPECT_EQ(GraphControl::Create(301, QRect(0, 0, 100, 100), &parent), nullptr);
    EXPECT_EQ(GraphControl::Create(304, QRect(0, 0, 100, 100), nullptr), nullptr);
    GraphControl::SetCreateFailsForTesting(true);
    EXPECT_EQ(GraphControl::Create(304, QRect(0, 0, 100, 100), &parent), nullptr);
    GraphControl::SetCreateFailsForTesting(false);
}

// The store logs each write as it comes, in call order: an id not named in prop is recorded too,
// cells carry their subset and point indices, arrays their element type.
TEST(GraphPropertyStore, LogsAScriptedRebuildInOrder) {
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    g.SetInt(2155, 1);
    g.SetInt(prop::SubsetCount, 1);
    g.SetInt(prop::PointCount, 2);
    g.SetFloatCell(prop::YData, 0, 1, 12.25f);
    g.SetText(prop::MainTitle, QStringLiteral("SPL (dB)"));
    g.SetTextElement(prop::SubsetLabels, 0, QStringLiteral("Base"));
    g.SetArray(prop::SubsetLineTypes, std::vector<int>{6, 1, 0});
    g.SetArray(prop::AxisHeightShares, std::vector<float>{0.8f, 0.2f});
    g.SetArray(prop::MissingValue, std::vector<double>{-307.0});
    g.SetColorArray(prop::SubsetColors, {Rgb(0, 128, 255)});
    g.Reinitialize();
    g.ResetImage();
    const QStringList expected = {
        "2155 = 1", "2115 = 1", "2120 = 2", "2140[0][1] = 12.25", "2105 = \"SPL (dB)\"",
        "2125[0] = \"Base\"", "3271 = int{6, 1, 0}", "3007 = float{0.8, 0.2}",
        "3268 = double{-307}", "2190 = rgb{(0,128,255)}", "reinitialize", "regenerate"};
    EXPECT_EQ(g.Properties().LogLines(), expected);
    // The view resizing the control redraws it without writing anything.
    g.resize(500, 300);
    EXPECT_EQ(g.Properties().LogLines(), expected);
}

TEST(GraphPropertyStore, KeepsValuesAcrossRebuildsAndScopesTheYAxisToTheWorkingAxis) {
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    RebuildOneProcess(g, TlCurve);
    ASSERT_EQ(g.AxisCount(), 2);

    // A Base-only rebuild sets one subset and leaves the axis split alone.
    g.Properties().ClearLog();
    // Only the subset count changes; the axis split, titles and the rest of the earlier rebuild
    // stay in the store.
    g.SetInt(prop::SubsetCount, 1);
    g.Reinitialize();
    g.ResetImage();
    EXPECT_EQ(g.Properties().GetIntArray(prop::SubsetsPerAxis), (std::vector<int>{2, 1}));
    EXPECT_EQ(g.Properties().GetText(prop::MainTitle), "TL[Dash panel]");
    // ... but no empty difference axis is drawn for it.
    EXPECT_EQ(g.AxisCount(), 1);

    // GetTextOnAxis reads a label per axis, while GetText reads the one of the current working
    // axis, so setting WorkingAxis to 1 makes GetText return "Diff.".
    EXPECT_EQ(g.Properties().GetTextOnAxis(prop::YAxisLabel, 0), "TL(dB)");
    EXPECT_EQ(g.Properties().GetTextOnAxis(prop::YAxisLabel, 1), "Diff.");
    g.SetInt(prop::WorkingAxis, 1);
    EXPECT_EQ(g.Properties().GetText(prop::YAxisLabel), "Diff.");
}

TEST(GraphPropertyStore, DeliversCellsOnlyWithinTheCounts) {
    // A bare store with no control, to check which cells it delivers.
    PropertyStore store;
    store.SetInt(prop::SubsetCount, 2);
    store.SetInt(prop::PointCount, 3);
    store.SetFloatCell(prop::YData, 1, 2, 7.5f);
    float v = 0.0f;
    EXPECT_TRUE(store.GetFloatCell(prop::YData, 1, 2, v));
    EXPECT_EQ(v, 7.5f);
    // (0, 2) lies within the counts but was never written, so it is not delivered.
    EXPECT_FALSE(store.GetFloatCell(prop::YData, 0, 2, v)); // never set
    EXPECT_FALSE(store.GetFloatCell(prop::YData, 1, -1, v));
    // Lowering the point count hides the cell at point 2 without erasing it; raising it again
    // delivers 7.5 once more.
    store.SetInt(prop::PointCount, 2);
    EXPECT_FALSE(store.GetFloatCell(prop::YData, 1, 2, v)); // beyond the points now
    store.SetInt(prop::PointCount, 3);
    EXPECT_TRUE(store.GetFloatCell(prop::YData, 1, 2, v)); // kept meanwhile
}

TEST(GraphImage, StacksTheDifferenceAxisBelowTheMainAxisAtTwentyPercent) {
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    RebuildOneProcess(g, TlCurve);
    const QImage image = Image(g);
    // Saved in the working directory to look at the drawing; the test reads only the image in
    // memory.
    image.save(QStringLiteral("graph-curve.png"));

    const QRect main = g.PlotArea(0);
    const QRect diff = g.PlotArea(1);
    ASSERT_FALSE(main.isEmpty());
    ASSERT_FALSE(diff.isEmpty());
    EXPECT_EQ(main.left(), diff.left());   // aligned margins
    EXPECT_EQ(main.right(), diff.right());
    EXPECT_LT(main.bottom(), diff.top());
    // The main area's share of the two heights; 0.8 within 0.02.
    const double share = main.height() / static_cast<double>(main.height() + diff.height());
    EXPECT_NEAR(share, 0.8, 0.02);

    const auto current = RowsOf(image, kCurrent);
    const auto difference = RowsOf(image, kDiff);
    ASSERT_GE(current.first, 0);
    ASSERT_GE(difference.first, 0);
    // Legend icons sit below the plot; look only at the plot rows.
    EXPECT_GE(current.first, main.top() - 3);
    // Legend icons below the plot share the curve colours, so the image is cut off 4 rows under
    // the difference area before checking how far each colour reaches; the 3-pixel slack covers
    // line width and antialiasing.
    QImage plotOnly = image.copy(0, 0, image.width(), diff.bottom() + 4);
    const auto currentInPlot = RowsOf(plotOnly, kCurrent);
    const auto diffInPlot = RowsOf(plotOnly, kDiff);
    EXPECT_LE(currentInPlot.second, main.bottom() + 3);
    EXPECT_GE(diffInPlot.first, diff.top() - 3);
    EXPECT_LE(diffInPlot.second, diff.bottom() + 3);
}

TEST(GraphImage, SpacesDecadesEquallyOnTheLogFrequencyAxis) {
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    // Values in the lower part only, so the top rows of the plot show just the grid.
    RebuildOneProcess(g, [](int, int p) { return p == 0 ? 100.0f : 0.0f; });
    g.SetInt(prop::WorkingAxis, 0);
    g.SetInt(prop::YRangeMode, RangeManual);
    g.SetArray(prop::YMin, std::vector<double>{0.0});
    g.SetArray(prop::YMax, std::vector<double>{100.0});
    // One subset leaves only the Base curve on the main axis.
    g.SetInt(prop::SubsetCount, 1);
    g.Reinitialize();
    g.ResetImage();
    const QImage image = Image(g);
    const QRect area = g.PlotArea(0);
    // Only pixels exactly the grid grey (190, 190, 190) count, so antialiased curve pixels never
    // pass as lines.
    const int row = area.top() + area.height() / 3;
    std::vector<int> lines;
    for (int x = area.left() + 2; x < area.right() - 1; ++x)
        if (image.pixel(x, row) == QColor(190, 190, 190).rgb()) lines.push_back(x);
    // On 100..10000 the one interior decade line is at 1000 Hz, midway across.
    ASSERT_EQ(lines.size(), 1u) << "one interior decade line (1000 Hz) expected";
    // 100 .. 1000 .. 10000: the 1000 Hz line halves the plot width.
    EXPECT_NEAR(lines[0] - area.left(), area.right() - lines[0], 2);

    // From 10 Hz the range spans three decades, so lines at 100 and 1000 Hz split the width into
    // three equal parts within 2 pixels.
    g.SetArray(prop::XMin, std::vector<double>{10.0});
    g.Reinitialize();
    g.ResetImage();
    const QImage wide = Image(g);
    lines.clear();
    for (int x = area.left() + 2; x < area.right() - 1; ++x)
        if (wide.pixel(x, row) == QColor(190, 190, 190).rgb()) lines.push_back(x);
    ASSERT_EQ(lines.size(), 2u);
    const int first = lines[0] - g.PlotArea(0).left();
    const int second = lines[1] - lines[0];
    const int third = g.PlotArea(0).right() - lines[1];
    EXPECT_NEAR(first, second, 2);
    EXPECT_NEAR(second, third, 2);
}

TEST(GraphImage, DrawsMissingAndUnplottableValuesAsGaps) {
    struct Case {
        const char* name;
        float missing;
        int yScale;
    };
    for (const Case& c : {Case{"missing mark", -307.0f, ScaleLinear},
                          Case{"not a number", NAN, ScaleLinear},
                          Case{"zero on a log axis", 0.0f, ScaleLog}}) {
        SCOPED_TRACE(c.name);
        Window w(GraphKind::Curve);
        GraphControl& g = *w.control;
        // Point 8 (630 Hz) gets the case's value and every other point 30 dB, inside the manual
        // 10..50 range.
        RebuildOneProcess(g, [&](int, int p) { return p == 8 ? c.missing : 30.0f; });
        g.SetInt(prop::SubsetCount, 1);
        g.SetInt(prop::YScale, c.yScale);
        g.SetInt(prop::YRangeMode, RangeManual);
        g.SetArray(prop::YMin, std::vector<double>{10.0});
        g.SetArray(prop::YMax, std::vector<double>{50.0});
        g.Reinitialize();
        g.ResetImage();
        const QImage image = Image(g);
        image.save(QStringLiteral("graph-gap-%1.png").arg(c.yScale));
        const QRect area = g.PlotArea(0);
        // The pixel column of a frequency at 30 dB on the 100..10000 axis.
        auto column = [&](double f) {
            return static_cast<int>(PixelOf(area, f, 100, 10000, 30, 10, 50).x());
        };
        auto hasCurve = [&](int x) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (Near(image.pixel(x, y), kBase)) return true;
            return false;
        };
        // Between 200 and 250 Hz the curve is drawn, so a blank column later means a gap and not
        // an empty plot.
        EXPECT_TRUE(hasCurve((column(kBands[3]) + column(kBands[4])) / 2));
        // The broken curve is still one subset with one legend entry.
        int named = 0;
        // However many plottables the broken curve is drawn with, only one may carry a name, so
        // the legend lists it once.
        for (int i = 0; i < g.Plot()->plottableCount(); ++i)
            named += g.Plot()->plottable(i)->name().isEmpty() ? 0 : 1;
        EXPECT_EQ(named, 1);
        // From 5 pixels past 500 Hz to 5 pixels before 800 Hz no Base pixel may show: both
        // segments touching 630 Hz are left out.
        for (int x = column(kBands[7]) + 5; x <= column(kBands[9]) - 5; ++x)
            EXPECT_FALSE(hasCurve(x)) << "column " << x;
    }
}

// A control squeezed to nothing (a collapsed pane) draws nothing and says nothing; it draws
// its image again as soon as it has room.
TEST(GraphImage, AControlWithoutRoomStaysQuietAndDrawsOnceItHasRoom) {
    // Static so the capture-less lambda can reach them and still convert to a QtMessageHandler;
    // each append happens under the lock.
    static std::mutex mutex;
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard lock(mutex);
            warnings << text;
        });
    {
        // Zero height, as in a collapsed pane; hiding and showing the parent makes it show while
        // it has no room.
        Window w(GraphKind::Curve, QSize(640, 0));
        GraphControl& g = *w.control;
        RebuildOneProcess(g, TlCurve);
        w.parent.hide();
        w.parent.show();
        QApplication::processEvents();

        // The control is resized itself as well as its parent, since the parent has no layout to
        // size it.
        w.parent.resize(640, 480);
        g.resize(640, 480);
        QApplication::processEvents();
        EXPECT_NE(RowsOf(Image(g), kBase).first, -1) << "the Base curve is drawn";
    }
    // The previous handler goes back before the results are read; any message printed meanwhile
    // fails the test.
    qInstallMessageHandler(previous);
    std::lock_guard lock(mutex);
    for (const QString& text : warnings)
        ADD_FAILURE() << "printed: " << text.toStdString();
}

TEST(GraphImage, DrawsGroupedBarsWithTextCategories) {
    Window w(GraphKind::Bar, QSize(640, 420));
    GraphControl& g = *w.control;
    const QStringList names = {"Dash panel", "Floor front", "Floor rear", "Roof",
                               "Door FR", "Door RR", "Tunnel", "Parcel shelf",
                               "Wheelhouse RR", "Trunk floor"};
    g.SetInt(prop::PointCount, static_cast<int>(names.size()));
    g.SetInt(prop::SubsetCount, 2);
    for (int p = 0; p < names.size(); ++p) {
        g.SetTextElement(prop::PointLabels, p, names[p]);
        g.SetFloatCell(prop::YData, 0, p, 20.0f + 2.0f * static_cast<float>(p));
        g.SetFloatCell(prop::YData, 1, p, 24.0f + 1.5f * static_cast<float>(p));
    }
    g.SetText(prop::MainTitle, QStringLiteral("TL(dB) (200~5000Hz)"));
    g.SetColorArray(prop::SubsetColors, {Rgb(0, 128, 255), Rgb(0, 128, 0)});
    g.SetTextElement(prop::SubsetLabels, 0, QStringLiteral("Base"));
    g.SetTextElement(prop::SubsetLabels, 1, QStringLiteral("[3]Auto Ac(TL)"));
    g.SetInt(prop::YRangeMode, RangeManual);
    g.SetArray(prop::YMin, std::vector<double>{0.0});
    g.SetArray(prop::YMax, std::vector<double>{50.0});
    g.Reinitialize();
    g.ResetImage();
    Image(g).save(QStringLiteral("graph-bars.png"));
    // Ten long names do not fit side by side in 640 pixels: the labels stand upright.
    EXPECT_EQ(g.Plot()->axisRect()->axis(QCPAxis::atBottom)->tickLabelRotation(), 90.0);

    // With three points the rebuild lays the labels flat again: the rotation is chosen anew on
    // each rebuild.
    g.SetInt(prop::PointCount, 3);
    g.Reinitialize();
    g.ResetImage();
    EXPECT_EQ(g.Plot()->axisRect()->axis(QCPAxis::atBottom)->tickLabelRotation(), 0.0);
}

// The drawn bar labels (the ticker's texts) of a bar graph.
QMap<double, QString> DrawnLabels(GraphControl& g) {
    // Returns an empty map when the bottom ticker is not a text ticker; otherwise its texts keyed
    // by bar position.
    auto ticker = g.Plot()->axisRect()->axis(QCPAxis::atBottom)->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? ticker->ticks() : QMap<double, QString>();
}

// One Base subset with values cycling 10 to 14 (10 + p % 5), which the hover test expects back in
// each tooltip.
void FillBars(GraphControl& g, const QStringList& labels) {
    g.SetInt(prop::PointCount, static_cast<int>(labels.size()));
    g.SetInt(prop::SubsetCount, 1);
    g.SetTextElement(prop::SubsetLabels, 0, QStringLiteral("Base"));
    for (int p = 0; p < labels.size(); ++p) {
        g.SetTextElement(prop::PointLabels, p, labels[p]);
        g.SetFloatCell(prop::YData, 0, p, 10.0f + static_cast<float>(p % 5));
    }
    g.Reinitialize();
    g.ResetImage();
}

// A low graph keeps its bars and gives its upright labels the rest of its
// height: a label too long for that is broken onto a second line where the bars
// stand wide enough apart, and ends in an ellipsis only beyond that; a tall
// graph shows every label whole.
TEST(GraphImage, UprightBarLabelsOfALowGraphEndInAnEllipsis) {
    const QString longName = QStringLiteral("Front Wheelhouse Liner[Wheelhouse Front_L] and more");
    const QString twoWords = QStringLiteral("Door Trim[Rear Cabin]");
    QStringList labels(12, longName);
    labels[0] = QStringLiteral("Roof");
    labels[1] = twoWords;
    // Only 180 pixels high, so the upright labels must share the height with the bars.
    Window w(GraphKind::Bar, QSize(640, 180));
    GraphControl& g = *w.control;
    FillBars(g, labels);
    QCPAxis* x = g.Plot()->axisRect()->axis(QCPAxis::atBottom);
    ASSERT_EQ(x->tickLabelRotation(), 90.0);
    const QFontMetrics metrics(x->tickLabelFont());
    const QMap<double, QString> drawn = DrawnLabels(g);
    EXPECT_EQ(drawn.value(0), "Roof");
    // Broken before the bracket, each line whole where it fits.
    EXPECT_EQ(drawn.value(1), "Door Trim\n[Rear Cabin]");
    const QStringList lines = drawn.value(2).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << drawn.value(2).toStdString();
    // The second line of the long name is cut and ends in U+2026.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The labels had every pixel the bars could spare.
    const int barHeight = g.PlotArea(0).height();
    EXPECT_GE(barHeight, 45) << "the bars keep room";
    EXPECT_LE(barHeight, 75) << "labels cut short while the bars had room to give";
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), g.height() - barHeight) << line.toStdString();

    // Room again: the whole names.
    w.parent.resize(640, 1500);
    g.resize(640, 1500);
    QApplication::processEvents();
    g.ResetImage();
    EXPECT_EQ(DrawnLabels(g).value(1), twoWords);
    EXPECT_EQ(DrawnLabels(g).value(2), longName);
}

// Bars closer together than a line of text label only every few bars, so
// that no two upright labels run into each other; hovering any bar names it
// whole, with its value.
TEST(GraphImage, CrowdedBarLabelsAreThinnedAndEveryBarNamesItselfOnHover) {
    struct Case {
        int points;
        int width;
    };
    // Crowded cases (63 bars in 640 or 420 pixels, 120 in 900) and a sparse one (22 in 640).
    for (const Case c : {Case{63, 640}, Case{63, 420}, Case{120, 900}, Case{22, 640}}) {
        SCOPED_TRACE(testing::Message() << c.points << " bars in " << c.width);
        QStringList labels;
        for (int p = 0; p < c.points; ++p) labels << QStringLiteral("Part %1[Cavity]").arg(p);
        Window w(GraphKind::Bar, QSize(c.width, 300));
        GraphControl& g = *w.control;
        FillBars(g, labels);
        QCPAxis* x = g.Plot()->axisRect()->axis(QCPAxis::atBottom);
        const QFontMetrics metrics(x->tickLabelFont());
        // Pixels per bar along the plot width.
        const double slot = g.PlotArea(0).width() / static_cast<double>(c.points);
        const QMap<double, QString> drawn = DrawnLabels(g);
        // Every bar keeps a ticker entry; a thinned-out bar's text is empty.
        ASSERT_EQ(drawn.size(), c.points);
        double last = -1e9;
        int shown = 0;
        for (auto it = drawn.begin(); it != drawn.end(); ++it) {
            if (it.value().isEmpty()) continue;
            ++shown;
            // Shown labels stand at least a text line apart: with 5-pixel slots and a 15-pixel
            // line, labels come every third bar or farther.
            EXPECT_GE((it.key() - last) * slot, metrics.height() - 0.5) << "label " << it.key();
            // The text before any ellipsis, with line breaks removed, must begin the bar's full
            // name.
            EXPECT_TRUE(labels[static_cast<int>(it.key())].startsWith(it.value().section(QChar(0x2026), 0, 0)
                                                                     .remove(QLatin1Char('\n'))))
                << it.value().toStdString();
            last = it.key();
        }
        EXPECT_GT(shown, 0);
        // Every label shows exactly when a slot is at least one line high.
        EXPECT_EQ(shown == c.points, slot >= metrics.height());
        for (int p = 0; p < c.points; ++p) {
            QCPAxis* y = g.Plot()->axisRect()->axis(QCPAxis::atLeft);
            // A point inside the bar: its key's column, 2 pixels below the top of the bar, since
            // pixel y grows downward.
            const QPoint centre(static_cast<int>(x->coordToPixel(p)),
                                static_cast<int>(y->coordToPixel(10.0 + p % 5)) + 2);
            // The whole name, a newline and "Base: " with the value; values 10 to 14 are whole, so
            // QString::number prints them without decimals.
            EXPECT_EQ(g.ToolTipAt(centre),
                      labels[p] + QStringLiteral("\nBase: ") + QString::number(10 + p % 5))
                << p;
        }
        // The top-left corner lies outside every bar, so no tooltip.
        EXPECT_EQ(g.ToolTipAt(QPoint(2, 2)), QString());
    }
}

TEST(GraphHotSpot, AClickOnABarReportsItsPointAndSubset) {
    Window w(GraphKind::Bar);
    GraphControl& g = *w.control;
    g.SetInt(prop::PointCount, 4);
    g.SetInt(prop::SubsetCount, 2);
    for (int p = 0; p < 4; ++p) {
        g.SetTextElement(prop::PointLabels, p, QStringLiteral("P%1").arg(p));
        g.SetFloatCell(prop::YData, 0, p, 30.0f);
        g.SetFloatCell(prop::YData, 1, p, 40.0f);
    }
    g.SetInt(prop::YRangeMode, RangeManual);
    g.SetArray(prop::YMin, std::vector<double>{0.0});
    g.SetArray(prop::YMax, std::vector<double>{50.0});
    g.Reinitialize();
    g.ResetImage();
    QSignalSpy spy(&g, &GraphControl::Notify);
    const QRect area = g.PlotArea(0);
    // Category 2 spans keys 1.5 .. 2.5 of -0.5 .. 3.5; its second bar is right of the centre.
    const double unit = area.width() / 4.0;
    const QPoint onBar(static_cast<int>(area.left() + unit * 2.5 + unit * 0.2),
                       area.bottom() - area.height() / 4);
    QTest::mouseClick(g.Plot(), Qt::LeftButton, {}, onBar);
    ASSERT_GE(spy.count(), 1);
    // The first argument of Notify is the notification code.
    EXPECT_EQ(spy.first().first().toInt(), kNotifyHotSpotClicked);
    const HotSpotRecord hot = g.GetHotSpot();
    EXPECT_EQ(hot.kind, kHotSpotBar);
    // For a bar, a is the point (category 2) and b the subset (1).
    EXPECT_EQ(hot.a, 2);
    EXPECT_EQ(hot.b, 1);
    EXPECT_TRUE(QRect(QPoint(hot.left, hot.top), QPoint(hot.right, hot.bottom)).contains(onBar));

    // Above the bars: no hot spot, no click notification.
    spy.clear();
    // Five pixels under the top is near 50, above both bars at 30 and 40.
    QTest::mouseClick(g.Plot(), Qt::LeftButton, {}, QPoint(onBar.x(), area.top() + 5));
    EXPECT_EQ(g.GetHotSpot().kind, kHotSpotNone);
    for (const auto& args : spy) EXPECT_NE(args.first().toInt(), kNotifyHotSpotClicked);
}

TEST(GraphHotSpot, AClickNearADataPointAndADragReportThePointAndTheValueUnderTheCursor) {
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    // Subsets sit flat at 20, 30 and 40 dB; keeping two leaves 20 and 30 on a 0..60 range.
    RebuildOneProcess(g, [](int s, int) { return 20.0f + 10.0f * static_cast<float>(s); });
    g.SetInt(prop::SubsetCount, 2);
    g.SetInt(prop::YRangeMode, RangeManual);
    g.SetArray(prop::YMin, std::vector<double>{0.0});
    g.SetArray(prop::YMax, std::vector<double>{60.0});
    g.Reinitialize();
    g.ResetImage();
    const QRect area = g.PlotArea(0);
    // Band 10 is 1000 Hz; subset 1 sits at 30 dB. Press 2 pixels off the point.
    const QPointF point = PixelOf(area, 1000, 100, 10000, 30, 0, 60);
    // Two pixels right and one down from subset 1's point at 1000 Hz, 30 dB.
    const QPoint press(static_cast<int>(point.x()) + 2, static_cast<int>(point.y()) + 1);

    QSignalSpy spy(&g, &GraphControl::Notify);
    QTest::mousePress(g.Plot(), Qt::LeftButton, {}, press);
    const HotSpotRecord hot = g.GetHotSpot();
    EXPECT_EQ(hot.kind, kHotSpotDataPoint);
    // For a data point, a is the subset (1) and b the point (band 10, 1000 Hz).
    EXPECT_EQ(hot.a, 1);
    EXPECT_EQ(hot.b, 10);

    const QPoint target = PixelOf(area, 1000, 100, 10000, 45, 0, 60).toPoint();
    // Sent directly so the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, target, g.Plot()->mapToGlobal(target), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.Plot(), &move);
    QTest::mouseRelease(g.Plot(), Qt::LeftButton, {}, target);

    std::vector<int> codes;
    for (const auto& args : spy) codes.push_back(args.first().toInt());
    // Exactly one notification each for press, drag and release, in this order.
    EXPECT_EQ(codes, (std::vector<int>{kNotifyHotSpotClicked, kNotifyMouseMoved,
                                       kNotifyButtonReleased}));
    const MouseRecord mouse = g.GetLastMouse();
    EXPECT_EQ(QPoint(mouse.x, mouse.y), target);
    double x = 0, y = 0;
    ASSERT_TRUE(g.PixelToData(mouse.x, mouse.y, x, y));
    // The reported value may be off by up to 1.5 pixels' worth of dB, and the frequency by 0.01
    // decade from 1000 Hz.
    const double dbPerPixel = 60.0 / area.height();
    EXPECT_NEAR(y, 45.0, 1.5 * dbPerPixel);
    EXPECT_NEAR(std::log10(x), 3.0, 0.01);

    // A click far from every point hits nothing.
    QTest::mouseClick(g.Plot(), Qt::LeftButton, {}, QPoint(area.left() + 3, area.top() + 3));
    EXPECT_EQ(g.GetHotSpot().kind, kHotSpotNone);
}

TEST(GraphRanges, AppliesAManualRangeOnlyWhenMinimumIsBelowMaximum) {
    struct Case {
        double lo, hi;
        double expectLo, expectHi;
    };
    // Data from 100 Hz to 5000 Hz; the automatic log range spans whole decades.
    for (const Case& c : {Case{100, 10000, 100, 10000}, Case{200, 2000, 200, 2000},
                          Case{1000, 1000, 100, 10000}, Case{5000, 100, 100, 10000},
                          Case{0, 10000, 100, 10000}}) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        Window w(GraphKind::Curve);
        GraphControl& g = *w.control;
        RebuildOneProcess(g, TlCurve);
        g.SetArray(prop::XMin, std::vector<double>{c.lo});
        g.SetArray(prop::XMax, std::vector<double>{c.hi});
        g.Reinitialize();
        g.ResetImage();
        const QCPRange range = g.Plot()->axisRect(0)->axis(QCPAxis::atBottom)->range();
        EXPECT_DOUBLE_EQ(range.lower, c.expectLo);
        EXPECT_DOUBLE_EQ(range.upper, c.expectHi);
    }
}

TEST(GraphRanges, AutomaticLogValueRangeKeepsEveryCurveInsideThePlot) {
    struct Case {
        double lo, hi;
        double expectLo, expectHi;
    };
    // Constant curves (a loss factor of 1e-3, the floor line 1e-20, a width of 2e-3) get a
    // decade either side; data on or near a whole decade still gets room below and above.
    for (const Case& c : {Case{1e-3, 1e-3, 1e-4, 1e-2}, Case{1e-20, 1e-20, 1e-21, 1e-19},
                          Case{2e-3, 2e-3, 1e-4, 1e-1}, Case{1e-3, 5e-2, 1e-4, 1e-1},
                          Case{1.5e-3, 5e-2, 1e-3, 1e-1}, Case{2e-3, 1e-2, 1e-3, 1e-1}}) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        // Returns the lower and upper bounds of a log value axis for data spanning lo to hi.
        const auto [lo, hi] = LogValueRange(c.lo, c.hi);
        EXPECT_DOUBLE_EQ(lo, c.expectLo);
        EXPECT_DOUBLE_EQ(hi, c.expectHi);
        // Each curve keeps more than 0.09 decades of room: 1.5e-3 stands log10(1.5), about 0.18
        // decades, above 1e-3, while data on 1e-2 gets the next decade, 1e-1, above it.
        EXPECT_GT(std::log10(c.lo) - std::log10(lo), 0.09);
        EXPECT_GT(std::log10(hi) - std::log10(c.hi), 0.09);
    }

    // The control uses it for a logarithmic value axis without a manual range.
    Window w(GraphKind::Curve);
    GraphControl& g = *w.control;
    g.SetInt(prop::SubsetCount, 1);
    g.SetInt(prop::PointCount, 3);
    for (int p = 0; p < 3; ++p) {
        g.SetFloatCell(prop::XData, 0, p, 100.0f * static_cast<float>(p + 1));
        g.SetFloatCell(prop::YData, 0, p, 1e-3f);
    }
    g.SetInt(prop::XScale, ScaleLog);
    g.SetInt(prop::YScale, ScaleLog);
    g.Reinitialize();
    g.ResetImage();
    const QCPRange range = g.Plot()->axisRect(0)->axis(QCPAxis::atLeft)->range();
    // The cells are floats and 1e-3f is not exactly 1e-3, so the bounds are compared in decades
    // with a small tolerance.
    EXPECT_NEAR(std::log10(range.lower), -4.0, 1e-6);
    EXPECT_NEAR(std::log10(range.upper), -2.0, 1e-6);
}

int main(int argc, char** argv) {
    // One QApplication for the whole run, made before any test creates a widget.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
