// The manual TL/AC editor on the calculated sample, with a manual TL and a
// manual IL case made under Base: its rows, dragging, typing and pasting,
// smoothing and undo, Calculate through the real modeller and Apply, and the
// faults it must not have (writing into another case, storing non-numbers or
// rounded values, scaling a zero, half undos, a stale computed flag).

#include "WindowsWorld.h"

#include "engine/calc/CTRELVACalc.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Controls.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "servers/hbx/HbxDocument.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/LongOperation.h"
#include "shell/widgets/CDlgProgress.h"
#include "shell/ShellIds.h"
#include "shell/widgets/CColorButton.h"
#include "shell/widgets/CVmDataTipCtrl.h"
#include "windows/manual/CManualGraphView.h"
#include "windows/manual/CManualTableView.h"
#include "windows/manual/CManualTlAcDoc.h"
#include "windows/manual/CManualTlAcFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace wintest {
namespace {

// Records the project-changed hints a document sends, and who sent them.
class HintSpy : public framework::View {
public:
    void OnUpdate(framework::View* sender, long hint, void*) override
    {
        if (hint != shell::HINT_PROJECT_CHANGED) return;
        ++hints;
        lastSender = sender;
    }
    int hints = 0;
    framework::View* lastSender = nullptr;
};

class ManualEditor : public WindowTest {
protected:
    void TearDown() override
    {
        if (spyDoc) spyDoc->RemoveView(&spy);
        WindowTest::TearDown();
    }

    // A new manual case under Base (choice 0: TL, 1: IL) and its editor.
    CManualTlAcDoc* OpenEditor(int choice = 0)
    {
        framework::MainFrame* main = App().GetMainWnd();
        main->resize(1280, 800);
        main->show();
        auto* editor = dynamic_cast<CManualTlAcDoc*>(doc->AddManualProcess(Process(Case::Base), choice));
        if (editor) {
            editor->AddView(&spy);
            spyDoc = editor;
        }
        QApplication::processEvents();
        return editor;
    }
    static CManualTlAcFrame* Frame(CManualTlAcDoc* editor)
    {
        return dynamic_cast<CManualTlAcFrame*>(editor->FirstFrame());
    }
    static CManualGraphView* Graph(CManualTlAcDoc* editor, int row)
    {
        return dynamic_cast<CManualGraphView*>(Frame(editor)->GetGraph(row));
    }
    static CManualTableView* Table(CManualTlAcDoc* editor, int row)
    {
        return dynamic_cast<CManualTableView*>(Frame(editor)->GetTable(row));
    }
    // Shows a row the way its bar button does.
    static void ShowRow(CManualTlAcDoc* editor, int row)
    {
        const int buttons[] = {IDC_ROW_TL, IDC_ROW_AC, IDC_ROW_STTL, IDC_ROW_MANUAL_PANEL_DLF, IDC_ROW_MANUAL_SIP_DLF,
                               IDC_ROW_LEAK};
        Frame(editor)->RunCommand(buttons[row]);
        QApplication::processEvents();
    }
    int Bands() const { return project->GetBandCount(); }

    // The mouse on the plot of a graph view, as the user moves it.
    static void Mouse(CManualGraphView* view, QEvent::Type type, QPointF at)
    {
        QWidget* plot = view->Graph()->Plot();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, plot->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(plot, &event);
    }
    // The pixel of a value on the graph's single axis.
    static QPointF Pixel(CManualGraphView* view, double frequency, double value)
    {
        QCustomPlot* plot = view->Graph()->Plot();
        return {plot->xAxis->coordToPixel(frequency), plot->yAxis->coordToPixel(value)};
    }
    // The value one pixel of the graph's value axis spans around a value.
    static double PixelValue(CManualGraphView* view, double value)
    {
        QCustomPlot* plot = view->Graph()->Plot();
        return std::abs(plot->yAxis->pixelToCoord(plot->yAxis->coordToPixel(value) + 1.0) - value);
    }

    // Types a text into the editable column of a table row.
    static void Type(CManualTableView* table, int row, const QString& text)
    {
        table->Grid().SetValue(row, 5, text);
        emit table->Grid().CellEdited(row, 5);
    }

    std::vector<double> TlRow(const CProcess* p, int group) const
    {
        std::vector<double> v;
        for (int b = 0; b < Bands(); ++b) v.push_back(p->FindTL()->DataValue(b, group));
        return v;
    }
    static std::vector<double> Values(const CVmFuncElement* f)
    {
        return f ? f->GetValues() : std::vector<double>();
    }
    std::vector<double> Kind(CManualTlAcDoc* editor, int kind, int slot) const
    {
        std::vector<double> v;
        for (int b = 0; b < Bands(); ++b) v.push_back(editor->GetValue(kind, slot, b).value_or(-1e300));
        return v;
    }

    // A group and ST(In) plate whose plates are connected, a leak of a
    // group, chosen in the document the way the bar does.
    bool SelectConnectedPanel(CManualTlAcDoc* editor)
    {
        for (int g = 0; g < project->GetPartCount(); ++g) {
            editor->SelectPartsGroup(g);
            for (int p = 0; p < project->GetPlateCount(); ++p)
                if (project->GetPlate(p)->inputFlag && editor->IsPanelSubsystem(p)) {
                    editor->SelectPanel(p);
                    editor->RefreshData();
                    return true;
                }
        }
        return false;
    }
    bool SelectGroupWithLeakAndCavity(CManualTlAcDoc* editor)
    {
        for (int g = 0; g < project->GetPartCount(); ++g)
            for (int l = 0; l < project->GetLeakCount(); ++l) {
                bool onGroup = false;
                for (int p : project->GetPart(g)->plates) onGroup = onGroup || project->GetLeak(l)->plate == p;
                if (!onGroup || project->GetPart(g)->frontCavities.empty()) continue;
                editor->SelectPartsGroup(g);
                editor->SelectCavity(project->GetPart(g)->frontCavities.front());
                editor->SelectLeak(l);
                editor->RefreshData();
                if (editor->IsKindShown(MANUAL_AC) && editor->GetACAverage(1, 0)) return true;
            }
        return false;
    }

    HintSpy spy;
    CManualTlAcDoc* spyDoc = nullptr;
};

TEST_F(ManualEditor, TheFirstRowFollowsTheKindOfTheCaseAndTheLeakRowTheLeakOption)
{
    ASSERT_GT(project->GetLeakCount(), 0);
    struct Case {
        int choice;
        int exclude;
        QString caption;
        int rows;
    };
    for (const Case& c : {Case{0, 0, "TL", 6}, Case{1, 0, "IL", 6}, Case{0, 1, "TL", 5}}) {
        Process(WindowTest::Case::Base)->SetExcludeLeaks(c.exclude);
        CManualTlAcDoc* editor = OpenEditor(c.choice);
        ASSERT_NE(editor, nullptr);
        CManualTlAcFrame* frame = Frame(editor);
        SCOPED_TRACE(c.caption.toStdString() + " exclude " + std::to_string(c.exclude));
        EXPECT_EQ(frame->GetRowCount(), c.rows);
        EXPECT_EQ(framework::ControlText(frame->BarControl(IDC_ROW_TL)), c.caption);
        EXPECT_EQ(Graph(editor, 0)->GetKind(), c.choice == 1 ? MANUAL_IL : MANUAL_TL);
        EXPECT_EQ(frame->BarControl(IDC_MANUAL_LEAK)->isVisibleTo(frame), c.rows == 6);
        EXPECT_TRUE(frame->IsRowShown(0));
        EXPECT_FALSE(frame->GetRowWidget(1)->isVisibleTo(frame));
        ShowRow(editor, 1);
        EXPECT_TRUE(frame->GetRowWidget(1)->isVisibleTo(frame));
        EXPECT_FALSE(frame->GetRowWidget(0)->isVisibleTo(frame));
        editor->OnCloseDocument();
        spyDoc = nullptr;
    }
}

TEST_F(ManualEditor, ADraggedTlPointMovesTheCaseOnceAndUndoRestoresIt)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    const int group = editor->GetPartsGroup();
    const int band = 10;
    CManualGraphView* view = Graph(editor, 0);
    const std::vector<double> before = TlRow(manual, group);
    const double f = project->GetFrequency(band);
    const QPointF from = Pixel(view, f, before[band]);

    // A click without a move stores nothing.
    spy.hints = 0;
    Mouse(view, QEvent::MouseButtonPress, from);
    Mouse(view, QEvent::MouseButtonRelease, from);
    EXPECT_EQ(TlRow(manual, group), before);
    EXPECT_EQ(editor->GetUndoCount(MANUAL_TL), 0);
    EXPECT_EQ(spy.hints, 0);

    const QPointF to = Pixel(view, f, before[band] + 3.0);
    Mouse(view, QEvent::MouseButtonPress, from);
    Mouse(view, QEvent::MouseMove, (from + to) / 2);
    Mouse(view, QEvent::MouseMove, to);
    EXPECT_TRUE(view->GetTip()->isVisible());
    EXPECT_TRUE(view->GetTip()->Text().startsWith(QStringLiteral("%1Hz - ").arg(static_cast<int>(f))));
    if (const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR"); dir && *dir) {
        App().GetMainWnd()->grab().save(QString::fromLocal8Bit(dir) + "/manual-tl-drag-en.png");
        view->GetTip()->grab().save(QString::fromLocal8Bit(dir) + "/manual-tl-drag-tip-en.png");
    }
    Mouse(view, QEvent::MouseButtonRelease, to);

    const std::vector<double> after = TlRow(manual, group);
    EXPECT_NEAR(after[band], before[band] + 3.0, PixelValue(view, before[band] + 3.0));
    for (int b = 0; b < Bands(); ++b) {
        if (b != band) {
            EXPECT_EQ(after[b], before[b]) << "band " << b;
        }
    }
    EXPECT_EQ(editor->GetUndoCount(MANUAL_TL), 1);
    EXPECT_EQ(spy.hints, 1);
    EXPECT_EQ(spy.lastSender, view);
    EXPECT_FALSE(view->GetTip()->isVisible());

    view->OnCmdMsg(51201, nullptr);
    EXPECT_EQ(TlRow(manual, group), before);
    EXPECT_EQ(editor->GetUndoCount(MANUAL_TL), 0);
}

TEST_F(ManualEditor, ATypedOrPastedValueChangesOnlyItsBandAndNonNumbersAreNotStored)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    const int group = editor->GetPartsGroup();
    CManualTableView* table = Table(editor, 0);
    const std::vector<double> base = TlRow(Process(Case::Base), group);
    const std::vector<double> before = TlRow(manual, group);

    Type(table, 6, QStringLiteral("1.5"));
    std::vector<double> expected = before;
    expected[5] = base[5] + 1.5;
    EXPECT_EQ(TlRow(manual, group), expected);

    // Typed into the cell's editor, a number out of range closes the editor on Return or
    // Escape and is refused by the grid: the cell and the case keep their values, in the TL
    // table and in the AC table.
    for (CManualTableView* edited : {table, Table(editor, 1)}) {
        ASSERT_NE(edited, nullptr);
        for (const auto& [typed, key] : std::vector<std::pair<QString, Qt::Key>>{
                 {"1e400", Qt::Key_Return}, {"-1e400", Qt::Key_Return}, {"nan", Qt::Key_Return},
                 {"inf", Qt::Key_Return}, {"1e400", Qt::Key_Escape}}) {
            SCOPED_TRACE(typed.toStdString());
            const QString shown = edited->Grid().GetValue(4, 5);
            const QString stored = edited->Grid().GetValue(4, 3);
            EXPECT_TRUE(TypeInCellEditor(edited->Grid(), 4, 5, typed, key)) << "the editor stayed open";
            EXPECT_EQ(edited->Grid().GetValue(4, 5), shown);
            EXPECT_EQ(edited->Grid().GetValue(4, 3), stored);
            EXPECT_EQ(TlRow(manual, group), expected);
        }
    }

    table->Grid().SelectRange(grid::CellRange::Cells(8, 5, 8, 5));
    QApplication::clipboard()->setText(QStringLiteral("nan\n\n2\n"));
    table->OnCmdMsg(ID_EDIT_PASTE, nullptr);
    expected[9] = base[9] + 2.0;
    EXPECT_EQ(TlRow(manual, group), expected);
    // The refused rows show the value that stands again.
    EXPECT_EQ(table->Grid().GetValue(8, 5), QString::asprintf("%.1f", expected[7] - base[7]));
    EXPECT_EQ(table->Grid().GetValue(9, 5), QString::asprintf("%.1f", expected[8] - base[8]));
}

TEST_F(ManualEditor, AnAbsorptionTargetOverAZeroBandIsRefusedAndShownAsRefused)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    const int band = 4;
    CVmUnfixVecFunc* ac = manual->FindAC(project->GetCavity(editor->GetCavity())->name);
    ASSERT_NE(ac, nullptr);
    for (int plate : project->GetPart(editor->GetPartsGroup())->plates) {
        const int column = ac->GetIndex(project->GetPlate(plate)->name);
        if (column >= 0) ac->DataValue(band, column) = 0.0;
    }
    ShowRow(editor, 1);
    Forward();
    ASSERT_EQ(editor->GetACAverage(1, band), 0.0);
    const std::vector<double> acBefore = Values(ac);
    const std::vector<double> alphaBefore = Values(manual->FindAlpha());
    CManualTableView* table = Table(editor, 1);
    const QString shown = table->Grid().GetValue(band + 1, 5);

    Type(table, band + 1, QStringLiteral("0.30"));
    EXPECT_EQ(Values(ac), acBefore);
    EXPECT_EQ(Values(manual->FindAlpha()), alphaBefore);
    EXPECT_EQ(table->Grid().GetValue(band + 1, 5), shown);
    EXPECT_FALSE(editor->SetACAverage(1, band, 0.3));
    EXPECT_FALSE(editor->SetACAverage(1, band + 1, std::nan("")));
}

// A band whose ST(In)-panel TL cannot be formed (marked 0) or whose panel
// dissipation is 0 has nothing to scale: typing or dragging there stores
// nothing into the coupling or damping data.
TEST_F(ManualEditor, ABandMarkedZeroRefusesEdits)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SelectConnectedPanel(editor));
    CProcess* manual = editor->GetManualProcess();
    const std::string plate = project->GetPlate(editor->GetPanel())->name;
    const std::vector<int>& members = project->GetPart(editor->GetPartsGroup())->plates;
    const int band = 5;
    struct Case {
        int kind;
        int tableRow;
        CVmUnfixVecFunc* data;  // what a store would scale
        double typed;
    };
    for (const Case& c : {Case{MANUAL_STTL, 2, manual->FindSipPlateGCLF(plate), 3.0},
                          Case{MANUAL_PANEL, 3, manual->FindPlateIDLF(), 2.0}}) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(c.data, nullptr);
        ASSERT_NE(editor->GetValue(c.kind, PROC_CURRENT, band).value_or(0.0), 0.0);
        for (int m : members)
            if (m < c.data->GetSubsystemCount()) c.data->DataValue(band, m) = 0.0;
        // The curves are formed again when the selection is made.
        editor->SelectPartsGroup(editor->GetPartsGroup());
        editor->SelectPanel(editor->GetPanel());
        ASSERT_EQ(editor->GetValue(c.kind, PROC_CURRENT, band), 0.0);
        const std::vector<double> data = Values(c.data);

        EXPECT_FALSE(editor->SetValue(c.kind, band, 30.0));
        Type(Table(editor, c.tableRow), band + 1, QString::number(c.typed));
        EXPECT_EQ(Values(c.data), data);
        EXPECT_EQ(editor->GetValue(c.kind, PROC_CURRENT, band), 0.0);
    }
}

// A parts group without an absorbing entry has no cavity: choosing it in the
// bar leaves no cavity selected (not the previous group's), and the
// absorption row shows and stores nothing.
// Every group of the list can be told apart: the sample's two "Door Glass"
// groups carry their ids; a name no other group has stays as it is.
TEST_F(ManualEditor, TheGroupListTellsSameNamedGroupsApart)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QComboBox* groups = Frame(editor)->BarCombo(IDC_MANUAL_PARTS_GROUP);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->count(), project->GetPartCount());
    QStringList texts;
    for (int i = 0; i < groups->count(); ++i) texts << groups->itemText(i);
    EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(", ").toStdString();
    for (const char* name : {"P04 Door Glass", "P14 Door Glass", "A-Pillar Trim"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name;
}

TEST_F(ManualEditor, AGroupWithoutAnAbsorbingEntrySelectsNoCavity)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_GE(editor->GetCavity(), 0);
    // The last group loses its absorbing entries.
    const int group = project->GetPartCount() - 1;
    ASSERT_NE(group, editor->GetPartsGroup());
    std::erase_if(project->m_ActiveEntries, [&](int e) { return project->m_EntryParts[static_cast<std::size_t>(e)] == group; });
    CManualTlAcFrame* frame = Frame(editor);
    QComboBox* groups = frame->BarCombo(IDC_MANUAL_PARTS_GROUP);
    ASSERT_NE(groups, nullptr);
    const int index = groups->findData(group);
    ASSERT_GE(index, 0);
    groups->setCurrentIndex(index);
    emit groups->activated(index);

    EXPECT_EQ(editor->GetPartsGroup(), group);
    EXPECT_EQ(editor->GetCavity(), -1);
    EXPECT_EQ(frame->BarCombo(IDC_MANUAL_CAVITY)->count(), 0);
    EXPECT_FALSE(editor->IsKindShown(MANUAL_AC));
    EXPECT_FALSE(editor->GetACAverage(PROC_CURRENT, 0));
    EXPECT_FALSE(editor->SetValue(MANUAL_AC, 0, 0.5));
    CManualTableView* table = Table(editor, 1);
    EXPECT_EQ(table->Grid().GetValue(1, 3), "");
    Type(table, 1, QStringLiteral("0.1"));
    EXPECT_EQ(editor->GetUndoCount(MANUAL_AC), 0);
}

// Without its selection a row draws a fallback line: no process's curve, so
// no legend, and well inside the plot (on the logarithmic axes too).
TEST_F(ManualEditor, AFallbackLineStandsInsideThePlotWithoutALegend)
{
    Process(Case::Base)->SetExcludeLeaks(0);
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectLeak(-1);
    for (int p = 0; p < project->GetPlateCount(); ++p)
        if (project->GetPlate(p)->inputFlag && !editor->IsPanelSubsystem(p)) editor->SelectPanel(p);
    ASSERT_FALSE(editor->IsKindShown(MANUAL_STTL));
    editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    struct Case {
        int row;
        double line;
        bool log;
    };
    for (const Case& c : {Case{5, 1e-20, true}, Case{2, 0.0, false}}) {
        SCOPED_TRACE(c.row);
        CManualGraphView* view = Graph(editor, c.row);
        const graph::PropertyStore& store = view->Graph()->Properties();
        EXPECT_EQ(store.GetInt(graph::prop::SubsetCount), 1);
        EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 0), "");
        float y = 0;
        ASSERT_TRUE(store.GetFloatCell(graph::prop::YData, 0, 0, y));
        EXPECT_EQ(y, static_cast<float>(c.line));
        const QCPRange range = view->Graph()->Plot()->yAxis->range();
        const auto at = [&](double v) { return c.log ? std::log10(v) : v; };
        const double room = 0.1 * (at(range.upper) - at(range.lower));
        EXPECT_GT(at(y) - at(range.lower), room) << range.lower << ".." << range.upper;
        EXPECT_GT(at(range.upper) - at(y), room) << range.lower << ".." << range.upper;
    }
}

// Every graph names its quantity and unit on the value axis, in the language
// in force, also after a switch with the editor open.
TEST_F(ManualEditor, EveryGraphNamesItsQuantityAndFollowsALanguageSwitch)
{
    Process(Case::Base)->SetExcludeLeaks(0);
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    struct Row {
        int row;
        int kind;
        const char* english;
        int stringId;  // 0: the same text in every language
    };
    const std::vector<Row> rows = {{0, MANUAL_TL, "dB", 0},
                                   {1, MANUAL_AC, "Absorption Coefficient [-]", IDS_AXIS_ABSORPTION},
                                   {2, MANUAL_STTL, "dB", 0},
                                   {3, MANUAL_PANEL, "Loss Factor [-]", IDS_AXIS_LOSS_FACTOR},
                                   {4, MANUAL_SIP, "Loss Factor [-]", IDS_AXIS_LOSS_FACTOR},
                                   {5, MANUAL_LEAK, "Leak Width [m]", IDS_AXIS_LEAK_WIDTH}};
    for (int language : {9, 17, 9}) {
        ASSERT_TRUE(App().SetLanguage(language));
        QApplication::processEvents();
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.row) + " in " + std::to_string(language));
            CManualGraphView* view = Graph(editor, r.row);
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(view->GetKind(), r.kind);
            const QString expected =
                r.stringId ? framework::LoadString(r.stringId) : QString::fromUtf8(r.english);
            if (language == 9) {
                EXPECT_EQ(expected.toStdString(), r.english);
            }
            EXPECT_EQ(view->Graph()->Properties().GetTextOnAxis(graph::prop::YAxisLabel, 0).toStdString(),
                      expected.toStdString());
        }
    }
    // The IL case's first graph.
    editor->OnCloseDocument();
    spyDoc = nullptr;
    CManualTlAcDoc* il = OpenEditor(1);
    ASSERT_NE(il, nullptr);
    ASSERT_EQ(Graph(il, 0)->GetKind(), MANUAL_IL);
    EXPECT_EQ(Graph(il, 0)->Graph()->Properties().GetTextOnAxis(graph::prop::YAxisLabel, 0).toStdString(),
              "Insertion Loss [dB]");
}

TEST_F(ManualEditor, MovingAverageSmoothsEachKindInItsDomain)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SelectGroupWithLeakAndCavity(editor));
    struct Case {
        int kind;
        bool log;
        double dead;  // a change smaller than this is not made
    };
    for (const Case& c : {Case{MANUAL_AC, false, 0.0}, Case{MANUAL_IL, false, 0.01}, Case{MANUAL_LEAK, true, 0.0},
                          Case{MANUAL_PANEL, true, 0.0}, Case{MANUAL_SIP, true, 0.0}}) {
        SCOPED_TRACE(c.kind);
        if (c.kind == MANUAL_SIP) {
            ASSERT_TRUE(SelectConnectedPanel(editor));
        }
        const std::vector<double> before = Kind(editor, c.kind, 1);
        std::vector<double> expected = before;
        for (double& v : expected) v = c.log ? std::log10(std::max(v, 1e-20)) : v;
        CGfxCalc::MovingAverage(expected.data(), Bands(), 3);
        editor->ApplyMovingAverage(c.kind);
        const std::vector<double> after = Kind(editor, c.kind, 1);
        bool changes = false;
        for (int b = 0; b < Bands(); ++b) {
            const double got = c.log ? std::log10(std::max(after[b], 1e-20)) : after[b];
            const double start = c.log ? std::log10(std::max(before[b], 1e-20)) : before[b];
            const double want = std::abs(expected[b] - start) < c.dead ? start : expected[b];
            EXPECT_NEAR(got, want, 1e-9) << "band " << b;
            changes = changes || std::abs(want - start) > 1e-12 * std::abs(start);
        }
        // A curve the average leaves as it is (the sample's widths are flat
        // over the bands) keeps no snapshot.
        EXPECT_EQ(editor->GetUndoCount(c.kind), changes ? 1 : 0);
    }
}

TEST_F(ManualEditor, UndoOfTheDampingKindsRestoresTheCurveAndTheDataBehindIt)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SelectConnectedPanel(editor));
    CProcess* manual = editor->GetManualProcess();
    const std::string plate = project->GetPlate(editor->GetPanel())->name;
    for (int kind : {MANUAL_STTL, MANUAL_PANEL, MANUAL_SIP}) {
        SCOPED_TRACE(kind);
        const std::vector<double> curve = Kind(editor, kind, 1);
        const std::vector<double> coupling = Values(manual->FindSipPlateGCLF(plate));
        const std::vector<double> idlf = Values(manual->FindPlateIDLF());
        // A band where the curve has a value to scale.
        int band = 0;
        while (band + 1 < Bands() && !(kind == MANUAL_STTL ? curve[band] != 0.0 : curve[band] > 0.0)) ++band;
        editor->PushUndo(kind);
        ASSERT_TRUE(editor->SetValue(kind, band, kind == MANUAL_STTL ? curve[band] + 4.0 : curve[band] * 2.0));
        EXPECT_NE(Kind(editor, kind, 1), curve);
        editor->Undo(kind);
        EXPECT_EQ(Kind(editor, kind, 1), curve);
        EXPECT_EQ(Values(manual->FindSipPlateGCLF(plate)), coupling);
        EXPECT_EQ(Values(manual->FindPlateIDLF()), idlf);
    }
}

TEST_F(ManualEditor, TheEditorNeverWritesIntoACaseMadeCurrentElsewhere)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    const int group = editor->GetPartsGroup();
    MakeCurrent(Case::Base);
    const std::vector<double> base = TlRow(Process(Case::Base), group);
    EXPECT_FALSE(editor->IsEditable());
    EXPECT_FALSE(editor->SetValue(MANUAL_TL, 3, base[3] + 5.0));
    CManualGraphView* view = Graph(editor, 0);
    const double f = project->GetFrequency(3);
    Mouse(view, QEvent::MouseButtonPress, Pixel(view, f, base[3]));
    Mouse(view, QEvent::MouseMove, Pixel(view, f, base[3] + 5.0));
    Mouse(view, QEvent::MouseButtonRelease, Pixel(view, f, base[3] + 5.0));
    editor->ApplyMovingAverage(MANUAL_TL);
    EXPECT_EQ(editor->Calculate(), 0);
    EXPECT_EQ(TlRow(Process(Case::Base), group), base);
    Frame(editor)->UpdateBar();
    EXPECT_FALSE(Frame(editor)->BarControl(IDC_MANUAL_CALCULATE)->isEnabled());
    EXPECT_FALSE(Frame(editor)->BarControl(IDC_MANUAL_APPLY)->isEnabled());
}

// Leaving the program while the editor's calculation runs asks whether to
// cancel it; Yes cancels it as its progress window's Cancel does and the
// program leaves once the calculation has wound down.
TEST_F(ManualEditor, LeavingDuringItsCalculationCancelsItAndThenLeaves)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    // The program's documents go with it: the spy leaves first.
    editor->RemoveView(&spy);
    spyDoc = nullptr;
    editor->SetValue(MANUAL_TL, 2, TlRow(Process(Case::Base), editor->GetPartsGroup())[2] + 1.0);
    doc->SetModifiedFlag(false);
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDYES};
    bool left = false;
    const int ok = shelltest::WhileRunning([&] { return editor->Calculate(); }, [&] {
        if (left || !shell::LongOperation::IsRunning() || !CDlgProgress::GetProgress()) return;
        left = true;
        App().GetMainWnd()->close();
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !App().GetMainDocument(); }, 10000)) << "the program stayed";
    const std::vector<QString> expected = {framework::MessageText(IDS_CANCEL_AND_EXIT), framework::MessageText(2149),
                                           framework::MessageText(2151)};
    EXPECT_EQ(Shown(), expected);
    doc = nullptr;
    project = nullptr;
    shelltest::RestartProgram();
}

TEST_F(ManualEditor, EveryEditMarksTheProjectModified)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    const std::vector<double> base = TlRow(Process(Case::Base), editor->GetPartsGroup());
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"drag", [&] { editor->SetValue(MANUAL_TL, 2, base[2] + 1.0); }},
        {"typing", [&] { Type(Table(editor, 0), 3, QStringLiteral("2.0")); }},
        {"smoothing", [&] { editor->ApplyMovingAverage(MANUAL_TL); }},
        {"undo", [&] { editor->Undo(MANUAL_TL); }},
    };
    for (const auto& [name, edit] : edits) {
        doc->SetModifiedFlag(false);
        edit();
        EXPECT_TRUE(doc->IsModified()) << name;
    }
}

// The levels the modeller solves for the case's saved models, against the
// case's SPL.
void ExpectModellerSolvesTheCase(const CTRELVAProject& project, const CProcess& process)
{
    const std::string cavity = project.GetTargetCavityName();
    const CHBXProjectGroup* hbxGroup = project.GetHbxProjectGroup();
    const CIPConfigGroup* configs = project.GetIPConfigGroup();
    int compared = 0;
    for (int h = 0; h < hbxGroup->GetChildCount(); ++h) {
        const auto* hbxProject = static_cast<const CHBXProject*>(hbxGroup->GetChildAt(h));
        hbx::HbxDocument model;
        model.open(GetTrelvaFilePath(hbxProject->GetFilePath()));
        int index = -1;
        for (int m = 0; m < model.modelCount(); ++m)
            if (model.model(m).name == process.GetName()) index = m;
        ASSERT_GE(index, 1) << "no model " << process.GetName();
        double volume = 0.0;
        for (const hbx::Cavity& k : model.model(index).cavities)
            if (k.name == cavity) volume = k.volume;
        const int entry = model.network(index).cavityEntry(cavity);
        ASSERT_GE(entry, 0);
        for (int c = 0; c < configs->GetChildCount(); ++c) {
            const std::string ip = configs->GetChildAt(c)->GetName();
            const CVmFunc* spl = process.FindSPL(ip, GetSeatLocationKeyName(*hbxProject), cavity);
            if (!spl) continue;
            const hbx::SolveResult solved = model.solve(index, ip);
            for (int b = 0; b < project.GetBandCount(); ++b) {
                const auto k = static_cast<std::size_t>(b);
                const auto e = static_cast<std::size_t>(entry);
                EXPECT_NEAR(spl->DataValue(b),
                            hbx::soundPressureLevel(model.band(index, b).modalDensity[e], solved.modalEnergy[k][e], volume),
                            0.01)
                    << ip << " band " << b;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(ManualEditor, CalculateSolvesTheCaseThroughTheModellerAndApplyMarksItCalculated)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CManualTlAcFrame* frame = Frame(editor);
    CProcess* manual = editor->GetManualProcess();
    const int group = editor->GetPartsGroup();
    const std::vector<double> base = TlRow(Process(Case::Base), group);
    for (int b = 0; b < Bands(); ++b) ASSERT_TRUE(editor->SetValue(MANUAL_TL, b, base[b] + 4.0));
    auto* calculate = qobject_cast<CColorButton*>(frame->BarControl(IDC_MANUAL_CALCULATE));
    auto* apply = qobject_cast<CColorButton*>(frame->BarControl(IDC_MANUAL_APPLY));
    ASSERT_TRUE(calculate && apply);
    frame->UpdateBar();
    EXPECT_EQ(calculate->FaceColor(), QColor(204, 153, 255));
    EXPECT_EQ(apply->FaceColor(), QColor(200, 200, 200));
    EXPECT_FALSE(apply->isEnabled());
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    const bool shots = dir && *dir;
    if (shots) frame->GetBar()->grab().save(QString::fromLocal8Bit(dir) + "/manual-bar-before-en.png");

    frame->RunCommand(IDC_MANUAL_CALCULATE);
    EXPECT_TRUE(editor->IsComputed());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Shown().back(), framework::MessageText(2152));
    frame->UpdateBar();
    EXPECT_EQ(calculate->FaceColor(), QColor(158, 160, 238));
    EXPECT_EQ(apply->FaceColor(), QColor(204, 153, 255));
    EXPECT_TRUE(apply->isEnabled());
    if (shots) frame->GetBar()->grab().save(QString::fromLocal8Bit(dir) + "/manual-bar-after-en.png");
    ExpectModellerSolvesTheCase(*project, *manual);

    // An edit afterwards makes the results stale again.
    const double tl = manual->FindTL()->DataValue(0, group);
    ASSERT_TRUE(editor->SetValue(MANUAL_TL, 0, tl + 1.0));
    frame->UpdateBar();
    EXPECT_FALSE(editor->IsComputed());
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_TRUE(editor->SetValue(MANUAL_TL, 0, tl));

    // Without Apply, closing asks 2167; Yes marks the case calculated and saves.
    frame->RunCommand(IDC_MANUAL_CALCULATE);
    ASSERT_TRUE(editor->IsComputed());
    Scripted().messages.answers.push_back(IDYES);
    spyDoc->RemoveView(&spy);
    spyDoc = nullptr;
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(Shown().back(), framework::MessageText(2167));
    EXPECT_TRUE(manual->IsCalculated());
    EXPECT_FALSE(doc->IsModified());

    // Reopened, the calculated case takes no edits.
    project->SetCurrentProcessId(static_cast<unsigned>(manual->GetNumber()));
    auto* again = dynamic_cast<CManualTlAcDoc*>(App().OpenSingletonWindow(IDR_MANUALTLAC));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsEditable());
    EXPECT_FALSE(again->SetValue(MANUAL_TL, 1, base[1]));
}

// Runs a step once while the editor's calculation pumps events; whether it ran.
bool DuringCalculation(CManualTlAcDoc* editor, std::function<void()> step)
{
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer(editor->FirstFrame());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (!editor->IsBusy() || *ran) return;
        *ran = true;
        step();
        timer->stop();
    });
    timer->start();
    dynamic_cast<CManualTlAcFrame*>(editor->FirstFrame())->RunCommand(IDC_MANUAL_CALCULATE);
    timer->stop();
    return *ran;
}

TEST_F(ManualEditor, EditsAndClosingAreRefusedWhileACalculationRuns)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    const int group = editor->GetPartsGroup();
    QPointer<CManualTlAcFrame> frame = Frame(editor);
    std::vector<double> during;
    std::vector<double> before;
    const bool ran = DuringCalculation(editor, [&] {
        before = TlRow(manual, group);
        EXPECT_FALSE(editor->IsEditable());
        EXPECT_FALSE(editor->SetValue(MANUAL_TL, 2, before[2] + 5.0));
        Type(Table(editor, 0), 4, QStringLiteral("9.0"));
        editor->ApplyMovingAverage(MANUAL_TL);
        editor->Undo(MANUAL_TL);
        during = TlRow(manual, group);
        EXPECT_FALSE(frame->close());
    });
    ASSERT_TRUE(ran) << "the calculation pumped no events";
    QApplication::processEvents();
    ASSERT_FALSE(frame.isNull()) << "the window stayed open";
    EXPECT_EQ(during, before);
    EXPECT_EQ(editor->GetUndoCount(MANUAL_TL), 0);
    EXPECT_TRUE(editor->IsComputed());
}

// A save that fails after Calculate or Apply: no 2152, the results do not
// count, the case stays uncalculated and the window open.
TEST_F(ManualEditor, AFailedSaveNeitherReportsSuccessNorClosesTheWindow)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    QPointer<CManualTlAcFrame> frame = Frame(editor);
    // A directory where the project file was makes every save fail.
    const std::filesystem::path file = doc->GetPathName().toStdString();
    const std::filesystem::path kept = file.string() + ".kept";
    const auto blockSaves = [&] {
        std::filesystem::rename(file, kept);
        std::filesystem::create_directory(file);
    };
    const auto allowSaves = [&] {
        std::filesystem::remove(file);
        std::filesystem::rename(kept, file);
    };
    const QString done = framework::MessageText(2152);

    ASSERT_TRUE(DuringCalculation(editor, blockSaves));
    const std::vector<QString> shown = Shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), done), 0);
    EXPECT_FALSE(editor->IsComputed());
    frame->UpdateBar();
    EXPECT_FALSE(frame->BarControl(IDC_MANUAL_APPLY)->isEnabled());

    allowSaves();
    frame->RunCommand(IDC_MANUAL_CALCULATE);
    ASSERT_TRUE(editor->IsComputed());
    blockSaves();
    frame->RunCommand(IDC_MANUAL_APPLY);
    QApplication::processEvents();
    ASSERT_FALSE(frame.isNull()) << "the window stayed open";
    EXPECT_FALSE(manual->IsCalculated());
    EXPECT_TRUE(editor->IsEditable());
    allowSaves();
}

// A save the user cancels at its question (another program wrote the file
// since it was opened), after Calculate and after Apply: the results count,
// Apply marks the case calculated and closes the window, the project stays
// marked modified and the file as the other program left it, and the user
// reads that the project was not saved.
TEST_F(ManualEditor, CancelAtTheSaveQuestionKeepsTheCalculationAndTheApplyInTheOpenProject)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    CProcess* manual = editor->GetManualProcess();
    QPointer<CManualTlAcFrame> frame = Frame(editor);
    const std::string file = doc->GetPathName().toStdString();
    const auto anotherProgramWrites = [&] {
        std::ofstream(file, std::ios::binary | std::ios::app) << "another program";
        Scripted().messages.answers = {IDCANCEL};
    };
    const QString notSaved = framework::MessageText(IDS_DONE_NOT_SAVED);
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(DuringCalculation(editor, anotherProgramWrites));
    EXPECT_EQ(Shown().back(), notSaved);
    EXPECT_TRUE(editor->IsComputed());
    EXPECT_TRUE(doc->IsModified());

    anotherProgramWrites();
    spyDoc->RemoveView(&spy);
    spyDoc = nullptr;
    frame->RunCommand(IDC_MANUAL_APPLY);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 2000)) << "the applied case's window closes";
    EXPECT_EQ(Shown().back(), notSaved);
    EXPECT_TRUE(manual->IsCalculated());
    EXPECT_TRUE(doc->IsModified());
}

// One edit of each kind, typed as the user types it, read back from the
// project file after a save and a reopen: the absorption and the IL of the
// group towards the cavity, the widths of the chosen leak (by its own column
// when another leak on its plate bears the same name), and the damping of a
// plate; a ratio to a Base of 0 is refused, not stored as 0.
TEST_F(ManualEditor, EachKindOfEditIsKeptInTheProjectFile)
{
    ASSERT_GT(project->GetLeakCount(), 1);
    // Leak 1 moves onto leak 0's plate under leak 0's name, in every case's widths too.
    TAG_LEAK& twin = *project->GetLeak(1);
    twin.plate = project->GetLeak(0)->plate;
    twin.name = project->GetLeak(0)->name;
    const std::string shared = GetLeakDisplayName(twin, project);
    for (const Case which : {Case::Base, Case::Calculated, Case::Target})
        if (CVmUnfixVecFunc* widths = Process(which)->FindLeakWidth()) widths->SetSubsystem(1, shared);
    Process(Case::Base)->SetExcludeLeaks(0);

    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SelectGroupWithLeakAndCavity(editor));
    editor->SelectLeak(1);
    CProcess* manual = editor->GetManualProcess();
    const int number = manual->GetNumber();
    const int group = editor->GetPartsGroup();
    const std::string cavity = project->GetCavity(editor->GetCavity())->name;
    std::vector<int> inputs;
    for (int p = 0; p < project->GetPlateCount(); ++p)
        if (project->GetPlate(p)->inputFlag) inputs.push_back(p);
    ASSERT_FALSE(inputs.empty());
    const int plate = inputs.front();
    editor->SelectPanel(plate);
    editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);

    // The Base damping of the plate is 0 in one band: no ratio names a value there.
    const int zeroBand = 7;
    const double caseDamping = manual->FindPlateIDLF()->DataValue(zeroBand, plate);
    ASSERT_GT(caseDamping, 0.0);
    Process(Case::Base)->FindPlateIDLF()->DataValue(zeroBand, plate) = 0.0;
    const double leakZero = manual->FindLeakWidth()->DataValue(zeroBand + 1, 1);
    Process(Case::Base)->FindLeakWidth()->DataValue(zeroBand + 1, 1) = 0.0;
    editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);

    struct Edit {
        int kind;
        int tableRow;
        int band;
        QString typed;
    };
    const std::vector<Edit> edits = {{MANUAL_AC, 1, 3, "0.1"},       {MANUAL_IL, -1, 4, "2.5"},
                                     {MANUAL_LEAK, 5, 5, "0.5"},     {MANUAL_LEAK, 5, zeroBand + 1, "2"},
                                     {MANUAL_SIP, 4, 6, "3"},        {MANUAL_SIP, 4, zeroBand, "2"}};
    const double baseAc = *editor->GetValue(MANUAL_AC, PROC_BASE, 3);
    const double baseWidth = Process(Case::Base)->FindLeakWidth()->DataValue(5, 1);
    const double otherWidth = manual->FindLeakWidth()->DataValue(5, 0);
    const double baseDamping = Process(Case::Base)->FindPlateIDLF()->DataValue(6, plate);
    const double baseIl = *editor->GetValue(MANUAL_IL, PROC_BASE, 4);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.kind);
        if (e.kind == MANUAL_IL) {
            // The IL case edits the IL row; this TL case takes it through the document.
            ASSERT_TRUE(editor->SetValue(MANUAL_IL, e.band, baseIl + e.typed.toDouble()));
            continue;
        }
        ShowRow(editor, e.tableRow);
        Type(Table(editor, e.tableRow), e.band + 1, e.typed);
    }
    ASSERT_TRUE(doc->DoFileSave());
    const std::filesystem::path file = doc->GetPathName().toStdString();
    spyDoc->RemoveView(&spy);
    spyDoc = nullptr;
    App().CloseMainDocument();
    doc = Open(file);
    ASSERT_NE(doc, nullptr);
    project = doc->GetProject();
    const CProcess* saved = project->FindProcessById(static_cast<unsigned>(number));
    ASSERT_NE(saved, nullptr);

    // Absorption: the area-weighted mean of the group's plates facing the cavity.
    const CVmUnfixVecFunc* ac = saved->FindAC(cavity);
    const CVmUnfixVecFunc* il = saved->FindIL(cavity);
    ASSERT_TRUE(ac && il);
    double acSum = 0, ilSum = 0, area = 0;
    for (int p : project->GetPart(group)->plates) {
        const int column = ac->GetIndex(project->GetPlate(p)->name);
        if (column < 0) continue;
        const double a = project->GetPlate(p)->area;
        acSum += a * ac->DataValue(3, column);
        ilSum += a * std::pow(10.0, -il->DataValue(4, il->GetIndex(project->GetPlate(p)->name)) / 10.0);
        area += a;
    }
    ASSERT_GT(area, 0.0);
    EXPECT_NEAR(acSum / area, baseAc + 0.1, 1e-9);
    EXPECT_NEAR(-10.0 * std::log10(ilSum / area), baseIl + 2.5, 1e-9);
    // The chosen leak's own column; its namesake keeps its widths.
    const CVmUnfixVecFunc* widths = saved->FindLeakWidth();
    EXPECT_NEAR(widths->DataValue(5, 1), baseWidth * 0.5, 1e-15);
    EXPECT_EQ(widths->DataValue(5, 0), otherWidth);
    EXPECT_EQ(widths->DataValue(zeroBand + 1, 1), leakZero) << "a ratio to a Base of 0 was stored";
    const CVmUnfixVecFunc* idlf = saved->FindPlateIDLF();
    EXPECT_NEAR(idlf->DataValue(6, plate), baseDamping * 3.0, 1e-15);
    EXPECT_EQ(idlf->DataValue(zeroBand, plate), caseDamping) << "a ratio to a Base of 0 was stored";
}

// After Calculate the ST(In)-panel TL curve is the solved case's, so the next
// edit of it lands where it is typed; a moving average that changes no value
// keeps the calculation valid and stores nothing.
TEST_F(ManualEditor, AfterCalculateTheStInCurveIsTheSolvedCasesAndANeutralAverageKeepsItValid)
{
    CManualTlAcDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SelectConnectedPanel(editor));
    CProcess* manual = editor->GetManualProcess();
    const int group = editor->GetPartsGroup(), plate = editor->GetPanel();
    // A flat TL row: a moving average leaves it as it is.
    for (int b = 0; b < Bands(); ++b) ASSERT_TRUE(editor->SetValue(MANUAL_TL, b, 40.0));
    const int band = 8;
    const double before = editor->GetValue(MANUAL_STTL, PROC_CURRENT, band).value_or(0.0);
    ASSERT_NE(before, 0.0);
    ASSERT_TRUE(editor->SetValue(MANUAL_STTL, band, before + 6.0));
    // The damping of one of the group's plates changed (as a modification
    // import changes it): the solve takes it into the plate's total damping.
    CVmUnfixVecFunc* idlf = manual->FindPlateIDLF();
    const int member = project->GetPart(group)->plates.front();
    for (int b = 0; b < Bands(); ++b) idlf->DataValue(b, member) *= 3.0;
    Frame(editor)->RunCommand(IDC_MANUAL_CALCULATE);
    ASSERT_TRUE(editor->IsComputed());

    CTRELVACalc engine(project);
    std::vector<double> solved;
    engine.CalcStTl(solved, manual, group, plate);
    for (int b = 0; b < Bands(); ++b)
        EXPECT_DOUBLE_EQ(editor->GetValue(MANUAL_STTL, PROC_CURRENT, b).value_or(-1.0), solved[b]) << b;

    doc->SetModifiedFlag(false);
    editor->ApplyMovingAverage(MANUAL_TL);
    EXPECT_TRUE(editor->IsComputed());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(editor->GetUndoCount(MANUAL_TL), 0);

    // The next edit scales the coupling from the solved value.
    ASSERT_TRUE(editor->SetValue(MANUAL_STTL, band + 1, solved[band + 1] - 4.0));
    engine.CalcStTl(solved, manual, group, plate);
    EXPECT_NEAR(solved[band + 1], editor->GetValue(MANUAL_STTL, PROC_CURRENT, band + 1).value_or(0.0), 1e-9);
}

TEST_F(ManualEditor, ADampingThatWouldCreateEnergyIsLimitedAndToldInTheUsersLanguage)
{
    // Front Carpet's panel damping cut to a twentieth at 125 Hz: its plates
    // would give out more power through their couplings than they take in.
    // Calculate limits their damping at the edge, the editor then shows the
    // damping used, and one message in the user's language says which
    // values, where, and what to do, before the calculation's success.
    int carpet = -1;
    for (int g = 0; g < project->GetPartCount() && carpet < 0; ++g)
        if (project->GetPart(g)->name == "Front Carpet") carpet = g;
    ASSERT_GE(carpet, 0);
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    const int band = 1;
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        CManualTlAcDoc* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        // Chosen in the parts-group list, as the user chooses it.
        auto* groups = qobject_cast<QComboBox*>(Frame(editor)->BarControl(IDC_MANUAL_PARTS_GROUP));
        ASSERT_NE(groups, nullptr);
        groups->setCurrentIndex(groups->findData(carpet));
        emit groups->activated(groups->currentIndex());
        ASSERT_EQ(editor->GetPartsGroup(), carpet);
        ShowRow(editor, 3);
        const double before = editor->GetValue(MANUAL_PANEL, 1, band).value_or(0.0);
        ASSERT_GT(before, 0.0);
        ASSERT_TRUE(editor->SetValue(MANUAL_PANEL, band, before * 0.05));
        const std::size_t shownBefore = Shown().size();
        Frame(editor)->RunCommand(IDC_MANUAL_CALCULATE);
        EXPECT_TRUE(editor->IsComputed());
        const std::vector<QString> shown = Shown();
        ASSERT_EQ(shown.size(), shownBefore + 2);
        const QString& message = shown[shownBefore];
        EXPECT_TRUE(message.contains(QString::fromStdString(editor->GetManualProcess()->GetName()))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("125 Hz"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Tunnel"))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(framework::MessageText(IDS_EDGE_WHAT_TO_DO))) << message.toStdString();
        const QString damping = framework::MessageText(IDS_EDGE_DAMPING, {"125", "Tunnel", "x", "y"});
        EXPECT_TRUE(message.contains(damping.left(damping.indexOf(QLatin1Char('x'))))) << message.toStdString();
        EXPECT_EQ(shown.back(), framework::MessageText(2152));
        // The damping used, above the twentieth asked.
        EXPECT_GT(editor->GetValue(MANUAL_PANEL, 1, band).value_or(0.0), before * 0.05);
        if (dir && *dir) {
            QApplication::processEvents();
            App().GetMainWnd()->grab().save(QString::fromLocal8Bit(dir) + "/manual-edge-editor-" + tag + ".png");
            const auto box = framework::MakeMessageWindow(message, framework::MB_OK, App().GetMainWnd(), {});
            box->show();
            QApplication::processEvents();
            box->grab().save(QString::fromLocal8Bit(dir) + "/manual-edge-message-" + tag + ".png");
        }
        Scripted().messages.answers.push_back(IDNO);
        spyDoc->RemoveView(&spy);
        spyDoc = nullptr;
        editor->OnCloseDocument();
    }
    App().SetLanguage(9);
}

TEST_F(ManualEditor, Screenshots)
{
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
    const QString folder = QString::fromLocal8Bit(dir);
    framework::MainFrame* main = App().GetMainWnd();
    // The cases include the leaks: the editor has its leak row.
    Process(Case::Base)->SetExcludeLeaks(0);
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        CManualTlAcDoc* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        const auto save = [&](const QString& name) {
            QApplication::processEvents();
            main->grab().save(folder + "/manual-" + name + "-" + tag + ".png");
        };
        ShowRow(editor, 0);
        save("tl");
        ShowRow(editor, 1);
        save("ac");
        ShowRow(editor, 5);
        save("leak-first-group");
        SelectGroupWithLeakAndCavity(editor);
        editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        save("leak");
        ShowRow(editor, 2);
        // A plate not connected to the group's plates.
        for (int p = 0; p < project->GetPlateCount(); ++p)
            if (project->GetPlate(p)->inputFlag && !editor->IsPanelSubsystem(p)) editor->SelectPanel(p);
        editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        save("sttl-unconnected");
        SelectConnectedPanel(editor);
        editor->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        save("sttl");
        ShowRow(editor, 3);
        save("panel");
        ShowRow(editor, 4);
        save("sip");
        spyDoc->RemoveView(&spy);
        spyDoc = nullptr;
        editor->OnCloseDocument();
    }
    App().SetLanguage(9);
}

}  // namespace
}  // namespace wintest
