#include "platform/graph/GraphControl.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace graph {

namespace {

bool gCreateFails = false;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The least length in pixels an upright bar label keeps before it is elided.
constexpr int kLeastLabelRoom = 40;
// The least height in pixels the bars of a bar graph keep under upright labels,
// and what the value axis's ticks and padding take below the plot.
constexpr int kLeastBarHeight = 60;
constexpr int kAxisPadding = 12;

// An upright label within `room` pixels: whole when it fits; else, when two
// lines are allowed, broken where the longer line comes out shortest (at a
// space, which is dropped, or before an opening bracket, as in "Name[Cavity]");
// what is still too long ends in an ellipsis.
QString FitUprightLabel(const QFontMetrics& metrics, const QString& label, int room, bool twoLines) {
    if (metrics.horizontalAdvance(label) <= room) return label;
    if (twoLines) {
        QString first, second;
        int bestWidth = -1;
        for (int i = 1; i < label.size(); ++i) {
            const QChar c = label[i];
            if (c != QLatin1Char(' ') && c != QLatin1Char('[') && c != QLatin1Char('<') && c != QLatin1Char('('))
                continue;
            const QString a = label.left(i);
            const QString b = c == QLatin1Char(' ') ? label.mid(i + 1) : label.mid(i);
            const int w = std::max(metrics.horizontalAdvance(a), metrics.horizontalAdvance(b));
            if (bestWidth < 0 || w < bestWidth) {
                bestWidth = w;
                first = a;
                second = b;
            }
        }
        if (bestWidth >= 0)
            return metrics.elidedText(first, Qt::ElideRight, room) + QLatin1Char('\n') +
                   metrics.elidedText(second, Qt::ElideRight, room);
    }
    return metrics.elidedText(label, Qt::ElideRight, room);
}

// How near (pixels) a click must come to a data point to hit it.
constexpr double kHitRadius = 6.0;
// The least room (decades) the automatic range of a logarithmic value axis leaves around data.
constexpr double kLogValueMargin = 0.1;

const QColor kMajorGrid(190, 190, 190);
const QColor kMinorGrid(226, 226, 226);

// Colours for subsets the view leaves without one.
const ColorRef kDefaultColors[] = {Rgb(0, 128, 255), Rgb(0, 128, 0), Rgb(255, 0, 0),
                                   Rgb(123, 54, 120), Rgb(255, 128, 0), Rgb(0, 0, 0)};

QColor ToColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

ColorRef SubsetColor(const std::vector<ColorRef>& colors, int subset) {
    return subset < static_cast<int>(colors.size())
               ? colors[static_cast<size_t>(subset)]
               : kDefaultColors[static_cast<size_t>(subset) % std::size(kDefaultColors)];
}

QPen PenOfLineType(int lineType, const QColor& colour) {
    QPen pen(colour);
    pen.setCapStyle(Qt::FlatCap);
    switch (lineType) {
    case Dash: pen.setStyle(Qt::DashLine); pen.setWidthF(1.5); break;
    case Dot: pen.setStyle(Qt::DotLine); pen.setWidthF(1.5); break;
    case DashDot: pen.setStyle(Qt::DashDotLine); pen.setWidthF(1.5); break;
    case DashDotDot: pen.setStyle(Qt::DashDotDotLine); pen.setWidthF(1.5); break;
    case MediumSolid: pen.setWidthF(2.0); break;
    case ThickSolid: pen.setWidthF(3.0); break;
    default: pen.setWidthF(1.0); break;
    }
    return pen;
}

// A step of 1, 2, 2.5 or 5 times a power of ten near span / 5.
double NiceStep(double span) {
    const double raw = span / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * magnitude) return m * magnitude;
    return 10.0 * magnitude;
}

// An automatic linear range: the data range widened to whole tick steps.
// A little room is left around the data so that no curve runs along the frame; a bound at
// exactly zero (bars, absorption) stays at zero.
QCPRange NiceLinearRange(double lo, double hi) {
    if (!(hi > lo)) {
        const double pad = std::max(std::abs(hi) * 0.1, 1.0);
        lo -= pad;
        hi += pad;
    } else {
        const double pad = 0.04 * (hi - lo);
        if (lo != 0.0) lo -= pad;
        if (hi != 0.0) hi += pad;
    }
    const double step = NiceStep(hi - lo);
    return QCPRange(std::floor(lo / step) * step, std::ceil(hi / step) * step);
}

// An automatic logarithmic range: whole decades around the data (the frequency axis).
QCPRange DecadeRange(double lo, double hi) {
    double a = std::floor(std::log10(lo));
    double b = std::ceil(std::log10(hi));
    if (b <= a) b = a + 1.0;
    return QCPRange(std::pow(10.0, a), std::pow(10.0, b));
}

QCPRange ToRange(std::pair<double, double> r) { return QCPRange(r.first, r.second); }

void StyleValueAxis(QCPAxis* axis, bool logScale) {
    axis->setScaleType(logScale ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (logScale) {
        auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
        ticker->setLogBase(10.0);
        ticker->setSubTickCount(8);
        axis->setTicker(ticker);
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setNumberPrecision(6);
        axis->grid()->setSubGridVisible(true);
    } else {
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setNumberPrecision(6);
        axis->grid()->setSubGridVisible(false);
    }
    axis->grid()->setPen(QPen(kMajorGrid, 1.0, Qt::SolidLine));
    axis->grid()->setSubGridPen(QPen(kMinorGrid, 1.0, Qt::DotLine));
    axis->grid()->setZeroLinePen(QPen(kMajorGrid, 1.0, Qt::SolidLine));
}

// Bars whose rectangle a click can be tested against.
class HitBars : public QCPBars {
public:
    using QCPBars::QCPBars;
    using QCPBars::getBarRect;
};

} // namespace

std::pair<double, double> LogValueRange(double lo, double hi) {
    // A constant curve gets a decade either side; other data at least a tenth of a decade of
    // room at both ends, so that a value on a whole decade does not run along the frame.
    // The control holds single precision: a value within its rounding of a whole decade counts
    // as that decade.
    const auto decades = [](double v) {
        const double l = std::log10(v);
        const double whole = std::round(l);
        return std::abs(l - whole) < 1e-6 ? whole : l;
    };
    const double pad = lo < hi ? kLogValueMargin : 1.0;
    const double a = std::floor(decades(lo) - pad);
    const double b = std::ceil(decades(hi) + pad);
    return {std::pow(10.0, a), std::pow(10.0, b)};
}

void GraphControl::SetCreateFailsForTesting(bool fails) { gCreateFails = fails; }

std::unique_ptr<GraphControl> GraphControl::Create(int kind, const QRect& rect, QWidget* parent,
                                                   int id) {
    if (gCreateFails || parent == nullptr) return nullptr;
    if (kind != static_cast<int>(GraphKind::Curve) && kind != static_cast<int>(GraphKind::Bar))
        return nullptr;
    std::unique_ptr<GraphControl> control(new GraphControl(static_cast<GraphKind>(kind), id, parent));
    control->setGeometry(rect);
    control->show();
    return control;
}

GraphControl::GraphControl(GraphKind kind, int id, QWidget* parent)
    : QWidget(parent), kind_(kind), id_(id) {
    plot_ = new QCustomPlot(this);
    plot_->setLocale(QLocale::c());
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setGeometry(rect());
    plot_->setAntialiasedElements(QCP::aePlottables | QCP::aeLegendItems);
    marginGroup_ = new QCPMarginGroup(plot_);
    connect(plot_, &QCustomPlot::mousePress, this, &GraphControl::OnMousePress);
    connect(plot_, &QCustomPlot::mouseMove, this, &GraphControl::OnMouseMove);
    connect(plot_, &QCustomPlot::mouseRelease, this, &GraphControl::OnMouseRelease);
    plot_->installEventFilter(this);
}

bool GraphControl::eventFilter(QObject* watched, QEvent* event) {
    // QCustomPlot repaints its buffers on every resize; at no size at all (a collapsed pane)
    // its painters cannot start. Such a resize waits until the control has room again.
    if (watched == plot_ && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().isEmpty())
        return true;
    // Hovering a bar names it whole, with its values: its label may be
    // thinned out or cut short where the bars stand close.
    if (watched == plot_ && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, plot_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

GraphControl::~GraphControl() = default;

void GraphControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    plot_->setGeometry(rect());
    Redraw(); // a resize is the control's own business: not logged as a view's request
}

std::vector<int> GraphControl::AxisOfSubsets(int subsetCount) const {
    // Consecutive subsets fill the axes in order; subsets beyond the counts stay on the last
    // axis named.
    std::vector<int> axes(static_cast<size_t>(std::max(subsetCount, 0)), 0);
    const std::vector<int>& perAxis = store_.GetIntArray(prop::SubsetsPerAxis);
    int subset = 0;
    for (int axis = 0; axis < static_cast<int>(perAxis.size()); ++axis)
        for (int k = 0; k < perAxis[static_cast<size_t>(axis)] && subset < subsetCount; ++k)
            axes[static_cast<size_t>(subset++)] = axis;
    const int last = perAxis.empty() ? 0 : static_cast<int>(perAxis.size()) - 1;
    for (; subset < subsetCount; ++subset) axes[static_cast<size_t>(subset)] = last;
    return axes;
}

bool GraphControl::IsGap(double y, bool logAxis) const {
    if (!std::isfinite(y)) return true;
    if (logAxis && y <= 0.0) return true;
    const std::vector<double>& mark = store_.GetDoubleArray(prop::MissingValue);
    return !mark.empty() && static_cast<float>(y) == static_cast<float>(mark.front());
}

void GraphControl::CollectSeries() {
    const int subsets = std::max(store_.GetInt(prop::SubsetCount), 0);
    const int points = std::max(store_.GetInt(prop::PointCount), 0);
    const bool bars = kind_ == GraphKind::Bar;
    const std::vector<int> propertyAxis =
        bars ? std::vector<int>(static_cast<size_t>(subsets), 0) : AxisOfSubsets(subsets);

    // Only axes that hold a subset are drawn; an axis split kept from an earlier layout with
    // more subsets leaves no empty axis behind.
    axisIds_.clear();
    for (const int a : propertyAxis)
        if (std::find(axisIds_.begin(), axisIds_.end(), a) == axisIds_.end()) axisIds_.push_back(a);
    std::sort(axisIds_.begin(), axisIds_.end());
    if (axisIds_.empty()) axisIds_.push_back(0);

    const bool logX = !bars && store_.GetInt(prop::XScale) == ScaleLog;
    series_.assign(static_cast<size_t>(subsets), Series{});
    for (int s = 0; s < subsets; ++s) {
        Series& series = series_[static_cast<size_t>(s)];
        const int pa = propertyAxis[static_cast<size_t>(s)];
        series.axis = static_cast<int>(std::find(axisIds_.begin(), axisIds_.end(), pa) -
                                       axisIds_.begin());
        const bool logY = store_.GetIntOnAxis(prop::YScale, pa) == ScaleLog;
        series.x.assign(static_cast<size_t>(points), kNaN);
        series.y.assign(static_cast<size_t>(points), kNaN);
        for (int p = 0; p < points; ++p) {
            float x = static_cast<float>(p);
            float y = 0.0f;
            if (!bars && !store_.GetFloatCell(prop::XData, s, p, x)) continue;
            if (!store_.GetFloatCell(prop::YData, s, p, y)) continue;
            if (!std::isfinite(x) || (logX && x <= 0.0f) || IsGap(y, logY)) continue;
            series.x[static_cast<size_t>(p)] = x;
            series.y[static_cast<size_t>(p)] = y;
        }
    }
}

void GraphControl::BuildFrame(int axisCount) {
    plot_->clearPlottables();
    plot_->clearItems();
    plot_->plotLayout()->clear();
    axisRects_.clear();
    axisRows_.clear();
    bars_.clear();

    auto* layout = plot_->plotLayout();
    layout->setRowSpacing(0);
    int row = 0;
    const QString title = store_.GetText(prop::MainTitle);
    const QString subTitle = store_.GetText(prop::SubTitle);
    if (!title.isEmpty()) {
        QFont font = plot_->font();
        font.setPointSizeF(11.0);
        font.setBold(true);
        layout->addElement(row++, 0, new QCPTextElement(plot_, title, font));
    }
    if (!subTitle.isEmpty()) {
        QFont font = plot_->font();
        font.setPointSizeF(9.0);
        layout->addElement(row++, 0, new QCPTextElement(plot_, subTitle, font));
    }
    for (int k = 0; k < axisCount; ++k) {
        auto* axisRect = new QCPAxisRect(plot_, true);
        layout->addElement(row, 0, axisRect);
        axisRect->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
        axisRects_.push_back(axisRect);
        axisRows_.push_back(row++);
    }
    for (int r = 0; r < row; ++r)
        if (std::find(axisRows_.begin(), axisRows_.end(), r) == axisRows_.end())
            layout->setRowStretchFactor(r, 0.001);

    const bool bars = kind_ == GraphKind::Bar;
    const bool logX = !bars && store_.GetInt(prop::XScale) == ScaleLog;
    for (int k = 0; k < axisCount; ++k) {
        QCPAxisRect* axisRect = axisRects_[static_cast<size_t>(k)];
        const int pa = axisIds_[static_cast<size_t>(k)];
        const bool lowest = k == axisCount - 1;
        QCPAxis* x = axisRect->axis(QCPAxis::atBottom);
        QCPAxis* y = axisRect->axis(QCPAxis::atLeft);
        StyleValueAxis(y, store_.GetIntOnAxis(prop::YScale, pa) == ScaleLog);
        const std::vector<float>& shares = store_.GetFloatArray(prop::AxisHeightShares);
        if (axisCount > 1 && static_cast<size_t>(pa) < shares.size() &&
            shares[static_cast<size_t>(pa)] < 0.35f)
            y->ticker()->setTickCount(3); // a short axis gets few labels
        y->setLabel(store_.GetTextOnAxis(prop::YAxisLabel, pa));
        if (bars) {
            auto ticker = QSharedPointer<QCPAxisTickerText>::create();
            const int points = std::max(store_.GetInt(prop::PointCount), 0);
            for (int p = 0; p < points; ++p)
                ticker->addTick(p, store_.GetTextElement(prop::PointLabels, p));
            x->setTicker(ticker);
            x->grid()->setVisible(false);
            x->setTickLength(0, 3);
            x->setSubTicks(false);
        } else {
            StyleValueAxis(x, logX);
        }
        x->setTickLabels(lowest);
        x->setLabel(lowest ? store_.GetText(prop::XAxisLabel) : QString());
        // A closed frame around each plot area.
        for (auto side : {QCPAxis::atTop, QCPAxis::atRight}) {
            QCPAxis* edge = axisRect->axis(side);
            edge->setVisible(true);
            edge->setTicks(false);
            edge->setTickLabels(false);
            edge->grid()->setVisible(false);
        }
        // Room at the right for the label of the last tick (QCustomPlot leaves out a tick
        // label that the widget would cut).
        axisRect->setMinimumMargins(QMargins(0, 0, 28, 0));
        if (axisCount > 1) {
            // Stacked axes sit close together; only the outer edges keep their margins.
            QCP::MarginSides autoSides = QCP::msLeft | QCP::msRight;
            if (k == 0) autoSides |= QCP::msTop;
            if (lowest) autoSides |= QCP::msBottom;
            axisRect->setAutoMargins(autoSides);
            axisRect->setMargins(QMargins(0, k == 0 ? 0 : 4, 0, lowest ? 0 : 4));
        }
    }
}

void GraphControl::BuildCurves() {
    const int subsets = static_cast<int>(series_.size());
    const std::vector<ColorRef>& colors = store_.GetColorArray(prop::SubsetColors);
    const std::vector<int>& lineTypes = store_.GetIntArray(prop::SubsetLineTypes);
    for (int s = 0; s < subsets; ++s) {
        const Series& series = series_[static_cast<size_t>(s)];
        QCPAxisRect* axisRect = axisRects_[static_cast<size_t>(series.axis)];
        const ColorRef colour = SubsetColor(colors, s);
        const int lineType = s < static_cast<int>(lineTypes.size())
                                 ? lineTypes[static_cast<size_t>(s)]
                                 : ThinSolid;
        const QPen pen = PenOfLineType(lineType, ToColor(colour));
        const QCPScatterStyle marker(QCPScatterStyle::ssDisc, ToColor(colour), ToColor(colour), 5);
        // One graph per unbroken run of points, so that a gap never gets bridged; the first
        // graph of the subset carries its legend entry.
        size_t p = 0;
        bool first = true;
        do {
            while (p < series.x.size() && std::isnan(series.y[p])) ++p;
            QVector<double> keys;
            QVector<double> values;
            for (; p < series.x.size() && !std::isnan(series.y[p]); ++p) {
                keys.push_back(series.x[p]);
                values.push_back(series.y[p]);
            }
            if (keys.isEmpty() && !first) break;
            QCPGraph* curve = plot_->addGraph(axisRect->axis(QCPAxis::atBottom),
                                              axisRect->axis(QCPAxis::atLeft));
            curve->setData(keys, values);
            curve->setPen(pen);
            curve->setScatterStyle(marker);
            curve->setName(first ? store_.GetTextElement(prop::SubsetLabels, s) : QString());
            first = false;
        } while (p < series.x.size());
    }
}

void GraphControl::BuildBars() {
    const int subsets = static_cast<int>(series_.size());
    const std::vector<ColorRef>& colors = store_.GetColorArray(prop::SubsetColors);
    QCPAxisRect* axisRect = axisRects_.front();
    if (barsGroup_ == nullptr) { // one group for the control's life; bars leave it when cleared
        barsGroup_ = new QCPBarsGroup(plot_);
        barsGroup_->setSpacingType(QCPBarsGroup::stAbsolute);
        barsGroup_->setSpacing(1);
    }
    const double width = subsets > 0 ? 0.8 / subsets : 0.8;
    for (int s = 0; s < subsets; ++s) {
        const Series& series = series_[static_cast<size_t>(s)];
        auto* bars = new HitBars(axisRect->axis(QCPAxis::atBottom), axisRect->axis(QCPAxis::atLeft));
        QVector<double> keys;
        QVector<double> values;
        for (size_t p = 0; p < series.y.size(); ++p) {
            if (std::isnan(series.y[p])) continue;
            keys.push_back(static_cast<double>(p));
            values.push_back(series.y[p]);
        }
        bars->setData(keys, values, true);
        bars->setWidth(width);
        bars->setBarsGroup(barsGroup_);
        const ColorRef colour = SubsetColor(colors, s);
        bars->setBrush(ToColor(colour));
        bars->setPen(QPen(ToColor(colour).darker(140), 1.0));
        bars->setName(store_.GetTextElement(prop::SubsetLabels, s));
        bars_.push_back(bars);
    }
}

void GraphControl::ApplyRanges() {
    const bool bars = kind_ == GraphKind::Bar;
    // Horizontal.
    double xLo = std::numeric_limits<double>::infinity();
    double xHi = -xLo;
    for (const Series& s : series_)
        for (size_t p = 0; p < s.x.size(); ++p)
            if (!std::isnan(s.y[p])) {
                xLo = std::min(xLo, s.x[p]);
                xHi = std::max(xHi, s.x[p]);
            }
    const bool logX = !bars && store_.GetInt(prop::XScale) == ScaleLog;
    QCPRange xRange;
    if (bars) {
        const int points = std::max(store_.GetInt(prop::PointCount), 1);
        xRange = QCPRange(-0.5, points - 0.5);
    } else {
        const auto& lo = store_.GetDoubleArray(prop::XMin);
        const auto& hi = store_.GetDoubleArray(prop::XMax);
        const bool manual = store_.GetInt(prop::XRangeMode) == RangeManual && !lo.empty() &&
                            !hi.empty() && lo.front() < hi.front() && (!logX || lo.front() > 0.0);
        if (manual)
            xRange = QCPRange(lo.front(), hi.front());
        else if (xLo <= xHi)
            xRange = logX ? DecadeRange(xLo, xHi) : NiceLinearRange(xLo, xHi);
        else
            xRange = logX ? QCPRange(10.0, 10000.0) : QCPRange(0.0, 1.0);
    }
    // Vertical, per axis.
    for (size_t k = 0; k < axisRects_.size(); ++k) {
        const int pa = axisIds_[k];
        const bool logY = store_.GetIntOnAxis(prop::YScale, pa) == ScaleLog;
        axisRects_[k]->axis(QCPAxis::atBottom)->setRange(xRange);
        axisRects_[k]->axis(QCPAxis::atTop)->setScaleType(
            axisRects_[k]->axis(QCPAxis::atBottom)->scaleType());
        axisRects_[k]->axis(QCPAxis::atTop)->setRange(xRange);

        const auto& lo = store_.GetDoubleArrayOnAxis(prop::YMin, pa);
        const auto& hi = store_.GetDoubleArrayOnAxis(prop::YMax, pa);
        const bool manual = store_.GetIntOnAxis(prop::YRangeMode, pa) == RangeManual &&
                            !lo.empty() && !hi.empty() && lo.front() < hi.front() &&
                            (!logY || lo.front() > 0.0);
        QCPRange yRange;
        if (manual) {
            yRange = QCPRange(lo.front(), hi.front());
        } else {
            double yLo = std::numeric_limits<double>::infinity();
            double yHi = -yLo;
            for (const Series& s : series_) {
                if (s.axis != static_cast<int>(k)) continue;
                for (size_t p = 0; p < s.y.size(); ++p)
                    if (!std::isnan(s.y[p]) && (bars || xRange.contains(s.x[p]))) {
                        yLo = std::min(yLo, s.y[p]);
                        yHi = std::max(yHi, s.y[p]);
                    }
            }
            if (bars && yLo <= yHi) { // bars stand on zero
                yLo = std::min(yLo, 0.0);
                yHi = std::max(yHi, 0.0);
            }
            if (yLo > yHi)
                yRange = logY ? QCPRange(0.1, 10.0) : QCPRange(0.0, 1.0);
            else
                yRange = logY ? ToRange(LogValueRange(yLo, yHi)) : NiceLinearRange(yLo, yHi);
        }
        axisRects_[k]->axis(QCPAxis::atLeft)->setRange(yRange);
        axisRects_[k]->axis(QCPAxis::atRight)->setScaleType(
            axisRects_[k]->axis(QCPAxis::atLeft)->scaleType());
        axisRects_[k]->axis(QCPAxis::atRight)->setRange(yRange);
    }
}

void GraphControl::Reinitialize() {
    store_.LogCommand(QStringLiteral("reinitialize"));
    TakeUp();
}

void GraphControl::TakeUp() {
    hotSpot_ = HotSpotRecord{};
    CollectSeries();
    BuildFrame(static_cast<int>(axisIds_.size()));
    if (kind_ == GraphKind::Bar)
        BuildBars();
    else
        BuildCurves();
    ApplyRanges();

    // The legend runs in a row below the plot, so that it never hides a curve.
    bool anyName = false;
    for (int i = 0; i < plot_->plottableCount(); ++i)
        anyName = anyName || !plot_->plottable(i)->name().isEmpty();
    if (anyName) {
        // Centred between two empty cells that take the spare width.
        auto* strip = new QCPLayoutGrid;
        const int row = plot_->plotLayout()->rowCount();
        plot_->plotLayout()->addElement(row, 0, strip);
        plot_->plotLayout()->setRowStretchFactor(row, 0.001);
        auto* legend = new QCPLegend;
        strip->addElement(0, 0, new QCPLayoutElement(plot_));
        strip->addElement(0, 1, legend);
        strip->addElement(0, 2, new QCPLayoutElement(plot_));
        strip->setColumnStretchFactor(0, 1.0);
        strip->setColumnStretchFactor(1, 0.001);
        strip->setColumnStretchFactor(2, 1.0);
        legend->setColumnSpacing(16);
        legend->setLayer(QStringLiteral("legend"));
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(6);
        legend->setBorderPen(Qt::NoPen);
        legend->setMargins(QMargins(4, 2, 4, 2));
        legend->setIconSize(28, 10);
        for (int i = 0; i < plot_->plottableCount(); ++i) {
            QCPAbstractPlottable* p = plot_->plottable(i);
            if (!p->name().isEmpty()) p->addToLegend(legend);
        }
    }
    takenUp_ = true;
}

void GraphControl::FitLegend() {
    // A long case name makes its entry wide: the entries then wrap onto more rows, each row as
    // wide as the graph allows (at most six entries a row).
    QCPLegend* legend = nullptr;
    for (QCPLayoutElement* e : plot_->plotLayout()->elements(true))
        if (auto* l = qobject_cast<QCPLegend*>(e)) legend = l;
    int entries = 0;  // the grid's empty cells count as items too
    for (int i = 0; legend && i < legend->itemCount(); ++i) entries += legend->item(i) != nullptr;
    if (entries == 0) return;
    // The legend's cell: the plot's width less the outer margins and the strip's spacing around it.
    const QMargins outer = plot_->plotLayout()->margins();
    int room = plot_->width() - outer.left() - outer.right();
    if (auto* strip = qobject_cast<QCPLayoutGrid*>(legend->layout()))
        room -= 2 * strip->columnSpacing() + strip->margins().left() + strip->margins().right();
    int columns = std::min(entries, 6);
    for (;; --columns) {
        if (legend->wrap() != columns || legend->columnCount() > columns) {
            legend->setWrap(columns);
            legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
        }
        if (columns == 1 || legend->minimumOuterSizeHint().width() <= room) break;
    }
}

void GraphControl::FitAxisHeights() {
    // The height shares apply to the plot areas, not to the areas with their tick labels, so
    // the stretch of each row is its share of the inner height plus its own margins.
    if (axisRects_.size() < 2) return;
    const std::vector<float>& shares = store_.GetFloatArray(prop::AxisHeightShares);
    double total = 0.0, margins = 0.0, shareSum = 0.0;
    std::vector<double> share(axisRects_.size(), 1.0);
    for (size_t k = 0; k < axisRects_.size(); ++k) {
        const size_t pa = static_cast<size_t>(axisIds_[k]);
        if (pa < shares.size() && shares[pa] > 0.0f) share[k] = shares[pa];
        shareSum += share[k];
        total += axisRects_[k]->outerRect().height();
        margins += axisRects_[k]->outerRect().height() - axisRects_[k]->rect().height();
    }
    const double inner = std::max(total - margins, 1.0);
    auto* layout = plot_->plotLayout();
    for (size_t k = 0; k < axisRects_.size(); ++k) {
        const double own = axisRects_[k]->outerRect().height() - axisRects_[k]->rect().height();
        layout->setRowStretchFactor(axisRows_[k], share[k] / shareSum * inner + own);
    }
}

void GraphControl::RotateCrowdedLabels() {
    if (kind_ != GraphKind::Bar || axisRects_.empty()) return;
    QCPAxisRect* rect = axisRects_.front();
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    const int points = std::max(store_.GetInt(prop::PointCount), 1);
    const QFontMetrics metrics(x->tickLabelFont());
    int widest = 0;
    for (int p = 0; p < points; ++p)
        widest = std::max(widest,
                          metrics.horizontalAdvance(store_.GetTextElement(prop::PointLabels, p)));
    const double slot = rect->width() / static_cast<double>(points);
    const bool upright = widest + 6 > slot;
    x->setTickLabelRotation(upright ? 90.0 : 0.0);
    auto ticker = x->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker) return;
    // Upright labels take what the control has left once its titles, legend and
    // the least bar height are served; a longer label is broken onto a second line
    // where the bars stand wide enough apart, and ends in an ellipsis beyond that.
    // Where the bars stand closer than a line of text only every step-th bar is
    // labelled, so that no two labels run into each other; a bar's tooltip names it.
    const int others = plot_->height() - rect->outerRect().height() + kAxisPadding;
    const int room = std::max(kLeastLabelRoom, plot_->height() - others - kLeastBarHeight);
    const int line = metrics.height();
    const int step = upright && slot > 0.0 ? std::max(1, static_cast<int>(std::ceil(line / slot))) : 1;
    const bool twoLines = upright && step * slot >= 2.0 * line;
    QMap<double, QString> ticks;
    for (int p = 0; p < std::max(store_.GetInt(prop::PointCount), 0); ++p) {
        const QString label = p % step == 0 ? store_.GetTextElement(prop::PointLabels, p) : QString();
        ticks.insert(p, upright ? FitUprightLabel(metrics, label, room, twoLines) : label);
    }
    ticker->setTicks(ticks);
}

QString GraphControl::ToolTipAt(const QPoint& pos) const {
    if (kind_ != GraphKind::Bar || !takenUp_) return {};
    const HotSpotRecord spot = FindHotSpot(pos);
    if (spot.kind != kHotSpotBar) return {};
    QString text = store_.GetTextElement(prop::PointLabels, spot.a);
    for (size_t s = 0; s < series_.size(); ++s) {
        const double y = series_[s].y[static_cast<size_t>(spot.a)];
        if (std::isnan(y)) continue;
        const QString name = store_.GetTextElement(prop::SubsetLabels, static_cast<int>(s));
        text += QStringLiteral("\n") + (name.isEmpty() ? QString() : name + QStringLiteral(": ")) +
                QString::number(y, 'g', 4);
    }
    return text;
}

void GraphControl::ResetImage() {
    store_.LogCommand(QStringLiteral("regenerate"));
    Redraw();
}

bool GraphControl::HasRoom() const { return !plot_->size().isEmpty(); }

void GraphControl::Redraw() {
    if (!takenUp_ || !HasRoom()) return;
    FitLegend();
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    if (axisRects_.size() > 1 || kind_ == GraphKind::Bar) {
        FitAxisHeights();
        RotateCrowdedLabels();
        plot_->replot(QCustomPlot::rpImmediateRefresh);
    }
}

void GraphControl::PointMoved() {
    store_.LogCommand(QStringLiteral("point moved"));
    if (!takenUp_) return;
    TakeUp();
    if (HasRoom()) plot_->replot(QCustomPlot::rpImmediateRefresh);
}

QRect GraphControl::PlotArea(int axis) const {
    if (axis < 0 || axis >= static_cast<int>(axisRects_.size())) return {};
    return axisRects_[static_cast<size_t>(axis)]->rect();
}

bool GraphControl::PixelToData(int x, int y, double& xValue, double& yValue) const {
    if (axisRects_.empty() || axisRects_.front()->rect().isEmpty()) return false;
    const QCPAxisRect* main = axisRects_.front();
    const double xv = main->axis(QCPAxis::atBottom)->pixelToCoord(x);
    const double yv = main->axis(QCPAxis::atLeft)->pixelToCoord(y);
    if (!std::isfinite(xv) || !std::isfinite(yv)) return false;
    xValue = xv;
    yValue = yv;
    return true;
}

HotSpotRecord GraphControl::FindHotSpot(const QPointF& pos) const {
    HotSpotRecord best;
    if (kind_ == GraphKind::Bar) {
        for (size_t s = 0; s < bars_.size(); ++s) {
            const auto* bars = static_cast<const HitBars*>(bars_[s]);
            const Series& series = series_[s];
            for (size_t p = 0; p < series.y.size(); ++p) {
                if (std::isnan(series.y[p])) continue;
                const QRect r = bars->getBarRect(static_cast<double>(p), series.y[p])
                                    .normalized()
                                    .toAlignedRect();
                if (!r.adjusted(0, -1, 0, 1).contains(pos.toPoint())) continue;
                return HotSpotRecord{r.left(), r.top(), r.right(), r.bottom(), kHotSpotBar,
                                     static_cast<std::int32_t>(p), static_cast<std::int32_t>(s)};
            }
        }
        return best;
    }
    double bestDistance = kHitRadius;
    for (size_t s = 0; s < series_.size(); ++s) {
        const Series& series = series_[s];
        const QCPAxisRect* axisRect = axisRects_[static_cast<size_t>(series.axis)];
        for (size_t p = 0; p < series.x.size(); ++p) {
            if (std::isnan(series.x[p]) || std::isnan(series.y[p])) continue;
            const double px = axisRect->axis(QCPAxis::atBottom)->coordToPixel(series.x[p]);
            const double py = axisRect->axis(QCPAxis::atLeft)->coordToPixel(series.y[p]);
            const double d = std::hypot(px - pos.x(), py - pos.y());
            if (d > bestDistance) continue;
            bestDistance = d;
            const int cx = static_cast<int>(std::lround(px));
            const int cy = static_cast<int>(std::lround(py));
            const int r = static_cast<int>(kHitRadius);
            best = HotSpotRecord{cx - r, cy - r, cx + r, cy + r, kHotSpotDataPoint,
                                 static_cast<std::int32_t>(s), static_cast<std::int32_t>(p)};
        }
    }
    return best;
}

void GraphControl::RecordMouse(const QPointF& pos) {
    lastMouse_ = MouseRecord{static_cast<std::int32_t>(std::lround(pos.x())),
                             static_cast<std::int32_t>(std::lround(pos.y()))};
}

void GraphControl::OnMousePress(QMouseEvent* event) {
    RecordMouse(event->position());
    if (event->button() != Qt::LeftButton) return;
    hotSpot_ = takenUp_ ? FindHotSpot(event->position()) : HotSpotRecord{};
    if (hotSpot_.kind != kHotSpotNone) emit Notify(kNotifyHotSpotClicked);
}

void GraphControl::OnMouseMove(QMouseEvent* event) {
    RecordMouse(event->position());
    emit Notify(kNotifyMouseMoved);
}

void GraphControl::OnMouseRelease(QMouseEvent* event) {
    RecordMouse(event->position());
    emit Notify(kNotifyButtonReleased);
}

} // namespace graph
