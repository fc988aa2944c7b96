// The grid: covered cells, frozen panes, check-box cells, copy and paste, the read-only lock,
// number cells and the order of the cell signals, driven by mouse and keyboard where the user
// would.
#include "platform/grid/GridView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

using namespace grid;

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QColor kHeaderGreen(204, 255, 204);
const QColor kInfo(255, 255, 225);

CellStyle HeaderStyle() {
    CellStyle s;
    s.background = kHeaderGreen;
    s.textColor = Qt::black;
    s.alignment = Qt::AlignCenter;
    s.readOnly = true;
    return s;
}
CellStyle TextStyle() {
    CellStyle s;
    s.background = kInfo;
    s.textColor = Qt::black;
    s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    s.readOnly = true;
    return s;
}
CellStyle EditStyle() {
    CellStyle s;
    s.background = Qt::white;
    s.textColor = Qt::black;
    s.alignment = Qt::AlignRight | Qt::AlignVCenter;
    s.readOnly = false;
    s.valueType = ValueType::Number;
    return s;
}
CellStyle CheckStyle() {
    CellStyle s;
    s.background = Qt::white;
    s.alignment = Qt::AlignCenter;
    s.readOnly = false;
    s.control = CellControl::CheckBox;
    return s;
}

// A small leak-weight-like grid: No., group id and name (covered over runs), leak, weight and
// a common mark.
struct Fixture {
    QWidget window;
    GridView* grid;
    std::vector<QString> events;

    explicit Fixture(QSize size = QSize(720, 200)) {
        window.resize(size);
        grid = new GridView(&window);
        grid->setGeometry(QRect(QPoint(0, 0), size));
        grid->SetRowCount(4);
        grid->SetColCount(5);
        grid->SetCheckTexts(QStringLiteral("X"), QStringLiteral(" "));
        grid->SetRowHeight(0, 30);
        for (int r = 1; r <= 4; ++r) grid->SetRowHeight(r, 18);
        const int widths[] = {40, 50, 200, 250, 70, 70};
        for (int c = 0; c <= 5; ++c) grid->SetColWidth(c, widths[c]);
        grid->SetStyleRange(CellRange::Cells(0, 0, 4, 0), HeaderStyle());
        grid->SetStyleRange(CellRange::Cells(0, 0, 0, 5), HeaderStyle());
        grid->SetStyleRange(CellRange::Cells(1, 1, 4, 3), TextStyle());
        grid->SetStyleRange(CellRange::Cells(1, 4, 4, 4), EditStyle());
        grid->SetStyleRange(CellRange::Cells(1, 5, 4, 5), CheckStyle());
        const QStringList headers = {"No.", "Parts group", "", "Leak", "Weight", "Common\nL<->R"};
        for (int c = 0; c <= 5; ++c) grid->SetValue(0, c, headers[c]);
        grid->SetCoveredCells(CellRange::Cells(0, 1, 0, 2));
        const char* rows[][5] = {{"P01", "Dash panel", "Dash LH<Grommet>", "1.00", "X"},
                                 {"P01", "Dash panel", "Dash RH<Grommet>", "1.00", "X"},
                                 {"P02", "Floor", "Floor<Drain>", "f", " "},
                                 {"P03", "Roof", "Roof<Antenna>", "0.50", " "}};
        for (int r = 1; r <= 4; ++r) {
            grid->SetNumber(r, 0, r);
            for (int c = 1; c <= 5; ++c) grid->SetValue(r, c, QString::fromUtf8(rows[r - 1][c - 1]));
            grid->SetItemData(r, 5, r - 1);
        }
        grid->SetCoveredCells(CellRange::Cells(1, 1, 2, 1));
        grid->SetCoveredCells(CellRange::Cells(1, 2, 2, 2));
        grid->SetFrozenCols(3);
        window.show();
        QObject::connect(grid, &GridView::CellEdited, [this](int r, int c) {
            events.push_back(QStringLiteral("edited %1 %2").arg(r).arg(c));
        });
        QObject::connect(grid, &GridView::CellValueChanged, [this](int r, int c) {
            events.push_back(QStringLiteral("changed %1 %2").arg(r).arg(c));
        });
        QObject::connect(grid, &GridView::CurrentCellMoved, [this](int r, int c) {
            events.push_back(QStringLiteral("moved %1 %2").arg(r).arg(c));
        });
        QObject::connect(grid, &GridView::CellDoubleClicked, [this](int r, int c) {
            events.push_back(QStringLiteral("double %1 %2").arg(r).arg(c));
        });
    }

    // Clicks where the user sees the cell (a pane for frozen cells).
    void Click(int row, int col, bool twice = false) {
        QTableView* view = grid->ViewShowingCell(row, col);
        const QPoint at = view->visualRect(grid->Model().index(row, col)).center();
        if (twice)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // The open editor; closed editors are deleted first so that none is taken for it.
    QLineEdit* Editor() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return grid->findChild<QLineEdit*>();
    }

    QImage Image() { return grid->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

TEST(GridCovered, ShowsARangeAsOneCellAndReplacesOverlappingCoverings) {
    Fixture f;
    EXPECT_EQ(f.grid->GetCoveredRange(0, 2), CellRange::Cells(0, 1, 0, 2));
    EXPECT_EQ(f.grid->GetCoveredRange(2, 1), CellRange::Cells(1, 1, 2, 1));
    EXPECT_EQ(f.grid->GetCoveredRange(3, 1), CellRange::Cell(3, 1));
    // The header "Parts group" spans columns 1 and 2 in the pane that shows it.
    // (A cell's rectangle leaves out its right and bottom grid line.)
    const QRect header = f.grid->VisualCellRect(0, 1);
    EXPECT_EQ(header.width() + 1, 50 + 200);
    EXPECT_EQ(f.grid->VisualCellRect(1, 1).height() + 1, 18 + 18);

    f.grid->SetCoveredCells(CellRange::Cells(2, 1, 3, 1)); // overlaps rows 1-2
    EXPECT_EQ(f.grid->GetCoveredRange(1, 1), CellRange::Cell(1, 1));
    EXPECT_EQ(f.grid->GetCoveredRange(3, 1), CellRange::Cells(2, 1, 3, 1));

    f.grid->SetRowCount(2); // the covering of rows 2-3 no longer fits
    EXPECT_EQ(f.grid->GetCoveredRange(2, 1), CellRange::Cell(2, 1));
    EXPECT_EQ(f.grid->GetCoveredRange(0, 1), CellRange::Cells(0, 1, 0, 2));
}

TEST(GridFrozen, KeepsTheHeaderRowAndLeadingColumnsInViewWhileScrolling) {
    Fixture f(QSize(420, 90));
    f.grid->SetRowCount(40);
    f.grid->SetStyleRange(CellRange::Cells(5, 1, 40, 3), TextStyle());
    f.grid->SetStyleRange(CellRange::Cells(5, 4, 40, 5), EditStyle());
    f.grid->SetStyleRange(CellRange::Cells(0, 0, 40, 0), HeaderStyle());
    QApplication::processEvents();
    const QRect leakBefore = f.grid->VisualCellRect(3, 3);
    const QRect headerBefore = f.grid->VisualCellRect(0, 4);

    f.grid->horizontalScrollBar()->setValue(f.grid->horizontalScrollBar()->maximum());
    f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // Frozen column 3 stays put horizontally; the header row stays at the top.
    EXPECT_EQ(f.grid->VisualCellRect(3, 3).left(), leakBefore.left());
    EXPECT_EQ(f.grid->VisualCellRect(0, 4).top(), headerBefore.top());
    EXPECT_LT(f.grid->VisualCellRect(0, 4).left(), headerBefore.left());

    // What the user sees: green header colour in the top row and the column-0 strip, the
    // info colour of the frozen text columns at the left, whatever the scroll position.
    const QImage image = f.Image();
    const int fw = f.grid->frameWidth();
    // Whether most pixels of a short vertical strip have the colour (grid lines and text may
    // cross it).
    auto mostly = [&](int x, int y, const QColor& colour) {
        int hits = 0;
        for (int dy = -6; dy <= 6; ++dy) hits += QColor(image.pixel(x, y + dy)) == colour;
        return hits >= 8;
    };
    EXPECT_TRUE(mostly(fw + 6, fw + 15, kHeaderGreen));  // corner
    EXPECT_TRUE(mostly(fw + 6, 68, kHeaderGreen));       // column 0, far down
    EXPECT_TRUE(mostly(fw + 300, fw + 15, kHeaderGreen)); // row 0 over scrolled columns
    EXPECT_TRUE(mostly(fw + 100, 68, kInfo));            // frozen group name column
}

TEST(GridCheckBox, AClickTogglesBetweenTheGridsTextsAndReportsTheChange) {
    Fixture f;
    f.Click(3, 5);
    EXPECT_EQ(f.grid->GetValue(3, 5), "X");
    f.Click(3, 5);
    EXPECT_EQ(f.grid->GetValue(3, 5), " ");
    EXPECT_EQ(f.events, (std::vector<QString>{"moved 3 5", "changed 3 5", "changed 3 5"}));
    EXPECT_EQ(f.grid->GetItemData(3, 5), 2);
    EXPECT_EQ(f.grid->GetItemData(3, 4), std::nullopt);

    // A read-only check cell does not toggle; the space bar toggles an editable one.
    CellStyle locked;
    locked.readOnly = true;
    f.grid->SetStyleRange(CellRange::Cell(1, 5), locked);
    f.Click(1, 5);
    EXPECT_EQ(f.grid->GetValue(1, 5), "X");
    f.grid->SetCurrentCell(2, 5);
    QTest::keyClick(f.grid, Qt::Key_Space);
    EXPECT_EQ(f.grid->GetValue(2, 5), " ");
}

TEST(GridClipboard, CopiesTheSelectionAsTabSeparatedLines) {
    Fixture f;
    f.grid->SelectRange(CellRange::Cells(1, 3, 3, 5));
    EXPECT_EQ(f.grid->SelectionText(),
              "Dash LH<Grommet>\t1.00\tX\nDash RH<Grommet>\t1.00\tX\nFloor<Drain>\tf\t \n");
    ASSERT_TRUE(f.grid->CopySelection());
    EXPECT_EQ(QApplication::clipboard()->text(), f.grid->SelectionText());
    f.grid->ClearCellSelection();
    f.grid->SetCurrentCell(4, 4);
    EXPECT_EQ(f.grid->SelectionText(), "0.50\n");
}

TEST(GridClipboard, PastesIntoEditableCellsOnlyAndDropsWhatFallsOutside) {
    Fixture f;
    f.grid->SelectRange(CellRange::Cells(3, 3, 3, 3));
    // Column 3 is read-only text; 4 and 5 take the values; row 5 and column 6 do not exist.
    const int written = f.grid->PasteText("a\t2.5\tX\tz\r\nb\t3\t \n  c\t4\t\n");
    EXPECT_EQ(written, 4);
    EXPECT_EQ(f.grid->GetValue(3, 3), "Floor<Drain>");
    EXPECT_EQ(f.grid->GetValue(3, 4), "2.5");
    EXPECT_EQ(f.grid->GetValue(3, 5), "X");
    EXPECT_EQ(f.grid->GetValue(4, 3), "Roof<Antenna>");
    EXPECT_EQ(f.grid->GetValue(4, 4), "3");
    EXPECT_EQ(f.grid->GetValue(4, 5), " ");
    EXPECT_TRUE(f.events.empty()) << "a paste reports no edit";

    // A paste that starts on the header row leaves the (read-only) headers alone; a check-box
    // cell takes only its two texts; a non-number lands in a number cell as text, which the
    // table reads as it likes.
    QApplication::clipboard()->setText("Hz\tBad\nn/a\tn/a\n");
    f.grid->SelectRange(CellRange::Cells(0, 4, 0, 4));
    ASSERT_TRUE(f.grid->Paste());
    EXPECT_EQ(f.grid->GetValue(0, 4), "Weight");
    EXPECT_EQ(f.grid->GetValue(1, 4), "n/a");
    EXPECT_EQ(f.grid->GetValue(1, 5), "X");
}

TEST(GridValues, LockRefusesProgramWritesToReadOnlyCellsOnly) {
    Fixture f;
    f.grid->SetReadOnlyLocked(true);
    EXPECT_FALSE(f.grid->SetValue(1, 3, "changed"));
    EXPECT_EQ(f.grid->GetValue(1, 3), "Dash LH<Grommet>");
    EXPECT_TRUE(f.grid->SetValue(1, 4, "2.00"));
    f.grid->SetReadOnlyLocked(false);
    EXPECT_TRUE(f.grid->SetValue(1, 3, "changed"));
    EXPECT_FALSE(f.grid->SetValue(9, 1, "outside"));
}

// A cell's number is its whole text: a number followed by anything else, another locale's
// decimal comma or a value no double holds reads 0 rather than some part of the text.
TEST(GridValues, ReadsWholeTextNumbersInTheCLocale) {
    struct Case {
        const char* text;
        double value;
        bool whole;
    };
    for (const Case& c : {Case{"12.5", 12.5, true}, Case{" 3e2x", 0.0, false},
                          Case{"abc", 0.0, false}, Case{"+4", 4.0, true}, Case{"f", 0.0, false},
                          Case{"-.5", -0.5, true}, Case{"1,5", 0.0, false}, Case{"", 0.0, false},
                          Case{"--1", 0.0, false}, Case{" 7 ", 7.0, true}, Case{"12 dB", 0.0, false},
                          Case{"inf", 0.0, false}, Case{"nan", 0.0, false}, Case{"1e999", 0.0, false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseCellNumber(QString::fromLatin1(c.text)), c.value);
        EXPECT_EQ(IsCellNumber(QString::fromLatin1(c.text)), c.whole);
    }
    EXPECT_EQ(FormatCellNumber(100.0), "100");
    EXPECT_EQ(FormatCellNumber(0.25), "0.25");
    EXPECT_EQ(FormatCellNumber(1e-20), "1e-20");
}

TEST(GridSignals, ReportMoveThenChangeThenEditInThatOrder) {
    Fixture f;
    f.Click(4, 4);
    f.Click(4, 4, true);
    QLineEdit* editor = f.Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "abc-1.5e1"); // letters are refused as they are typed
    EXPECT_EQ(editor->text(), "-1.5e1");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits after the key
    EXPECT_EQ(f.grid->GetValue(4, 4), "-1.5e1");
    EXPECT_EQ(f.events, (std::vector<QString>{"moved 4 4", "double 4 4", "changed 4 4",
                                              "edited 4 4"}));

    // Return and Escape always close the editor. A number that is unfinished or out of range
    // (not finite) is refused: the cell keeps its value and nothing is reported; letters of
    // "nan" and "inf" are refused as they are typed.
    f.Click(1, 4);
    struct Row {
        const char* typed;
        const char* shown;
        Qt::Key key;
    };
    const Row rows[] = {{"-", "-", Qt::Key_Return},           {"1e", "1e", Qt::Key_Return},
                        {"1e400", "1e400", Qt::Key_Return},   {"-1e400", "-1e400", Qt::Key_Enter},
                        {"1e400", "1e400", Qt::Key_Escape},   {"nan", "1.00", Qt::Key_Return},
                        {"inf", "1.00", Qt::Key_Return}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        f.events.clear();
        f.Click(1, 4, true);
        editor = f.Editor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, row.typed);
        EXPECT_EQ(editor->text(), row.shown);
        QTest::keyClick(editor, row.key);
        QApplication::processEvents();
        EXPECT_EQ(f.Editor(), nullptr) << "the editor stayed open";
        EXPECT_EQ(f.grid->GetValue(1, 4), "1.00");
        const bool unchangedText = QString(row.shown) == "1.00" && row.key != Qt::Key_Escape;
        const std::vector<QString> edited = {"double 1 4", "edited 1 4"};
        const std::vector<QString> refused = {"double 1 4"};
        EXPECT_EQ(f.events, unchangedText ? edited : refused);
    }

    // The same text again is an edit without a change.
    f.events.clear();
    f.Click(1, 4, true);
    editor = f.Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f.events, (std::vector<QString>{"double 1 4", "edited 1 4"}));
}

TEST(GridSignals, DoubleClicksInTheHeaderRowAreReportedButDisabledCellsNeverBecomeCurrent) {
    Fixture f;
    CellStyle disabled;
    disabled.enabled = false;
    f.grid->SetStyleRange(CellRange::Cells(0, 0, 0, 5), disabled);
    f.grid->SetCurrentCell(2, 4);
    f.events.clear();
    f.Click(0, 4, true);
    f.Click(0, 1, true); // the covered "Parts group" header, in the corner pane
    EXPECT_EQ(f.events, (std::vector<QString>{"double 0 4", "double 0 1"}));
    int row = -1, col = -1;
    ASSERT_TRUE(f.grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 4);
}

TEST(GridSignals, LeftClicksAreReportedOnEveryCellBeforeTheGridMovesTheCurrentCell) {
    Fixture f;
    CellStyle disabled;
    disabled.enabled = false;
    f.grid->SetStyleRange(CellRange::Cells(0, 0, 0, 5), disabled);
    QObject::connect(f.grid, &GridView::CellClicked, [&f](int r, int c) {
        f.events.push_back(QStringLiteral("clicked %1 %2").arg(r).arg(c));
    });
    f.Click(0, 4);  // a disabled header cell: reported, never current
    f.Click(3, 0);  // the header column, in the left pane
    f.Click(4, 4);  // the table
    EXPECT_EQ(f.events, (std::vector<QString>{"clicked 0 4", "clicked 3 0", "moved 3 0", "clicked 4 4", "moved 4 4"}));
}

TEST(GridLook, HeadingsShowTheirWholeTextAsATooltipAndDataCellsNone) {
    Fixture f;
    const QString name = QStringLiteral("[1]Auto Ac(TL) and St (Leak Width Mod.)");
    f.grid->SetValue(0, 2, name);
    f.grid->SetValue(3, 0, QStringLiteral("Front Wheelhouse Liner"));
    f.grid->SetValue(3, 2, QStringLiteral("42.5"));
    f.grid->SetValue(0, 3, QString());
    GridModel& model = f.grid->Model();
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(), name);
    EXPECT_EQ(model.data(model.index(3, 0), Qt::ToolTipRole).toString(), "Front Wheelhouse Liner");
    EXPECT_EQ(model.data(model.index(3, 2), Qt::ToolTipRole), QVariant()) << "numbers carry no tooltip";
    EXPECT_EQ(model.data(model.index(0, 3), Qt::ToolTipRole), QVariant()) << "an empty heading neither";
}

TEST(GridLook, ImageCellsDrawTheirRegisteredPictureAndNoText) {
    Fixture f;
    CellStyle image;
    image.control = CellControl::Image;
    image.readOnly = true;
    f.grid->SetStyleRange(CellRange::Cells(3, 4, 4, 4), image);
    f.grid->SetValue(3, 4, QStringLiteral("#BMP(\"CHECK\")"));
    f.grid->SetValue(4, 4, QStringLiteral("#BMP(\"NONE\")"));
    QPixmap red(8, 8);
    red.fill(Qt::red);
    f.grid->Model().SetImage(QStringLiteral("CHECK"), red);
    EXPECT_EQ(f.grid->Model().data(f.grid->Model().index(3, 4), Qt::DisplayRole), QVariant());
    EXPECT_EQ(f.grid->GetValue(3, 4), "#BMP(\"CHECK\")");
    QApplication::processEvents();
    const QImage shot = f.Image();
    const QPoint drawn = f.grid->VisualCellRect(3, 4).center();
    const QPoint missing = f.grid->VisualCellRect(4, 4).center();
    EXPECT_EQ(QColor(shot.pixel(drawn)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(missing)), QColor(Qt::red));
}

TEST(GridUserOptions, HeaderClicksSelectWholeRowsOnlyWhenAllowedAndHeaderBordersResizeColumns) {
    Fixture f;
    f.Click(2, 0);
    EXPECT_EQ(f.grid->GetSelectedRange(), CellRange::Cell(2, 0));
    f.grid->SetRowSelectionFromHeader(true);
    f.Click(3, 0);
    EXPECT_EQ(f.grid->GetSelectedRange(), CellRange::Cells(3, 0, 3, 5));
    EXPECT_EQ(f.events.back(), "moved 3 0");

    // Drag the border between "Weight" and the mark column 30 pixels to the right.
    QTableView* pane = f.grid->ViewShowingCell(0, 4);
    const QRect weight = pane->visualRect(f.grid->Model().index(0, 4));
    const QPoint grip(weight.right(), weight.center().y());
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(pane->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(30, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(30, 0), Qt::NoButton);
    EXPECT_EQ(f.grid->GetColWidth(4), 100);
    for (QTableView* view : f.grid->Panes()) {
        if (!view->isColumnHidden(4)) {
            EXPECT_EQ(view->columnWidth(4), 100);
        }
    }
    // A column frozen later shows the width it was given.
    f.grid->SetFrozenCols(4);
    EXPECT_EQ(f.grid->ViewShowingCell(1, 4)->columnWidth(4), 100);

    f.grid->SetUserColumnResize(false);
    send(QEvent::MouseButtonPress, grip + QPoint(30, 0), Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(60, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(60, 0), Qt::NoButton);
    EXPECT_EQ(f.grid->GetColWidth(4), 100);
}

TEST(GridLook, StyledGridScreenshot) {
    Fixture f(QSize(720, 140));
    QApplication::processEvents();
    const QImage image = f.Image();
    image.save(QStringLiteral("grid-styled.png"));
    // Right-aligned weights: the text of "0.50" sits in the right half of its cell.
    const QRect cell = f.grid->VisualCellRect(4, 4);
    int firstDark = -1;
    for (int x = cell.left() + 1; x < cell.right() && firstDark < 0; ++x)
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                firstDark = x;
                break;
            }
    EXPECT_GT(firstDark, cell.center().x());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
