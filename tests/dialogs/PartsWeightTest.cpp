// The parts and structure-borne parts weight editors and the input-power
// weight configuration in the program on the sample: folding of sharing
// groups, the left/right mirror, read-only on a calculated case, highlights,
// the workbook round trips, and the configuration's lists. Screenshots when
// TRELVA_SCREENSHOT_DIR names a folder.
#include "DialogsWorld.h"

#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgWeightConfig.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/CVmWinApp.h"
#include "platform/framework/Services.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/Model3DWindow.h"
#include "shell/WizardDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// The sample with an automatic case calculated on it (every other stand-alone
// group selected, four optimiser iterations), made once for the program.
fs::path CalculatedSedanCopy() {
    // Built once per test program by this static initialiser: the returned path is empty if the
    // sample copy, the calculation or the save fails, and every later call is then also empty.
    static const fs::path calculated = [] {
        const fs::path file = FreshSedanCopy();
        if (file.empty()) return fs::path();
        // The iteration limit is written before the document opens. It is removed again after the
        // close, so only this one calculation sees it.
        WriteSetting("MAX_ITN", 4u);
        App().OpenDocumentFile(QString::fromStdString(file.string()));
        CTRELVADoc* doc = App().GetMainDocument();
        CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
        // Only stand-alone groups (commonIndex -1) at even indices are selected. Groups 0, 2 and 4
        // take part when none of them shares, and group 1 never does.
        for (int g = 0; project && g < project->GetPartCount(); ++g)
            project->GetPart(g)->calcFlag = project->GetPart(g)->commonIndex == -1 && g % 2 == 0;
        // Short-circuit order: the process is calculated only when a project exists, and the file
        // is saved only when the calculation succeeded.
        const bool ok = project && doc->CalculateProcess(project->GetProcess(PROC_BASE)) && doc->DoFileSave();
        // Clears the flag after the save, before the close, whether or not the steps above
        // succeeded.
        if (doc) doc->SetModifiedFlag(false);
        App().CloseMainDocument();
        RemoveSettings();
        return ok ? file : fs::path();
    }();
    // A failed build stays failed, and callers receive an empty path rather than a copy.
    if (calculated.empty()) return {};
    // A running counter names the folders calculated1, calculated2 and so on, so each test edits
    // its own copy and never the shared calculated file.
    static int copies = 0;
    const fs::path copy = WorkDir() / ("calculated" + std::to_string(++copies));
    // The whole folder of the calculated file is copied recursively, so files lying beside it
    // travel with the copy.
    fs::copy(calculated.parent_path(), copy, fs::copy_options::recursive);
    return copy / calculated.filename();
}

// Fixture for the parts, structure-borne parts and configuration editors, working on the project
// and document that DialogTest opens.
class PartsWeightTest : public DialogTest {
protected:
    // Opens through the document with an optional process and returns the dialog's single
    // instance. A null process is passed on unchanged.
    CDlgPartsWeight& OpenParts(CProcess* process = nullptr) {
        doc->OpenPartsWeight(process);
        return *CDlgPartsWeight::Instance();
    }
    // Structure-borne counterpart of OpenParts: opens through the document, then returns the
    // single instance.
    CDlgStPartsWeight& OpenSt(CProcess* process = nullptr) {
        doc->OpenStPartsWeight(process);
        return *CDlgStPartsWeight::Instance();
    }
    // Scans data rows 1 to GetRowCount, since row 0 holds the headers, and returns the first row
    // whose column col equals text. With group set, column 1 must also hold that part's id, and p
    // must then be given. It returns 0 when no row matches.
    static int RowOf(grid::GridView& grid, int col, const QString& text, int group = -1, const CTRELVAProject* p = nullptr) {
        for (int r = 1; r <= grid.GetRowCount(); ++r)
            if (grid.GetValue(r, col) == text && (group < 0 || grid.GetValue(r, 1) == QString::fromStdString(p->GetPart(group)->id)))
                return r;
        return 0;
    }
    // Index lookups by part id and by subsystem name, the second restricted to cavities or to
    // plates.
    int Part(const char* id) const { return project->FindPartIndex(id); }
    int Cavity(const char* name) const { return project->FindSubsystemIndex(name, SUBSYSTEM_CAVITY); }
    int Plate(const std::string& name) const { return project->FindSubsystemIndex(name, SUBSYSTEM_PLATE); }
    // Gives a part active entries at further cavities, as a part between two
    // cavities of a left/right pair has them.
    void AddActiveEntries(int part, std::initializer_list<int> cavities) {
        for (int cavity : cavities) {
            // The three vectors run in parallel: the index is pushed before the new entry, so it
            // equals the position of the part and cavity appended just after.
            project->m_ActiveEntries.push_back(static_cast<int>(project->m_EntryParts.size()));
            project->m_EntryParts.push_back(part);
            project->m_EntryCavities.push_back(cavity);
        }
    }
    // The names lit in the 3D model window, or an empty set when that window is not a
    // CTRELVA3DModelDoc.
    std::set<std::string> Highlighted() {
        auto* model = dynamic_cast<CTRELVA3DModelDoc*>(App().Show3DModelWindow());
        return model ? model->Highlighted() : std::set<std::string>();
    }
    // A part whose connected input plates include a left/right pair: the
    // group and the left plate.
    std::pair<int, int> GroupWithMirroredPlates() {
        std::vector<int> plates, groups;
        // Fills two parallel vectors, so that plates[i] is connected to part groups[i].
        CProjectManager(project).GetPlateGroupPairs(plates, groups, 1);
        for (size_t i = 0; i < plates.size(); ++i) {
            std::string name = project->GetPlate(plates[i])->name;
            // GetSymmetricSubsystem rewrites name in place to its partner's name, as the
            // structure-borne test also relies on. After this line, name holds the right plate's
            // name.
            if (CGfxUtil::GetLeftRight(name) != CGfxUtil::kSideLeft || !CGfxUtil::GetSymmetricSubsystem(name)) continue;
            // Looks for the same group also paired with the partner plate, so the result has both
            // sides of the pair.
            for (size_t j = 0; j < plates.size(); ++j)
                if (groups[j] == groups[i] && project->GetPlate(plates[j])->name == name) return {groups[i], plates[i]};
        }
        // No group has both plates of a left/right pair.
        return {-1, -1};
    }
};

TEST_F(PartsWeightTest, SharingGroupFoldsIntoItsLeadersRows) {
    // The rear door trim shares the front door trim's parts: its cabin row
    // becomes a row of its own inside the front trim's rows.
    const int front = Part("P03"), rear = Part("P13");
    ASSERT_GE(front, 0);
    ASSERT_GE(rear, 0);
    project->GetPart(rear)->commonIndex = front;
    AddActiveEntries(rear, {Cavity("Front Cabin-C")});
    CDlgPartsWeight& dlg = OpenParts();
    grid::GridView& grid = dlg.Grid();
    // The member has no rows of its own under its id. Its rows appear under the leader's id in
    // column 1.
    EXPECT_EQ(RowOf(grid, 1, "P13"), 0);
    const int row = RowOf(grid, 4, "Front Cabin-C", front, project);
    const int own = RowOf(grid, 4, "Rear Cabin-C", front, project);
    ASSERT_GT(row, 0);
    ASSERT_GT(own, 0);
    EXPECT_EQ(grid.GetCoveredRange(row, 3), grid.GetCoveredRange(own, 3)) << "one TL cell for the part";
    // Column 0 holds a 1-based index into Rows(), and the folded entry lists the leader first,
    // then the member.
    const COMMONPART& folded = dlg.Rows()[static_cast<size_t>(grid.GetValue(row, 0).toInt() - 1)];
    EXPECT_EQ(folded.members, (std::vector<int>{front, rear}));

    // TL 3 and a front-cabin weight of 2.5 go onto the shared rows. The -1 typed on the rear's own
    // row is expected to read back as 0.00.
    Type(grid, row, 3, "3");
    Type(grid, row, 5, "2.5");
    Type(grid, own, 5, "-1");
    EXPECT_EQ(grid.GetValue(own, 5), "0.00");
    // OK writes the shared values to both members, keeps the rear's own cavity at 0 and raises the
    // stage to 50.
    dlg.RunCommand(IDOK);
    for (int part : {front, rear}) {
        EXPECT_EQ(project->GetPartsWeightValue(4, part), 3.0) << part;
        EXPECT_EQ(project->GetPartCavityWeightValue(4, part, Cavity("Front Cabin-C")), 2.5) << part;
    }
    EXPECT_EQ(project->GetPartCavityWeightValue(4, rear, Cavity("Rear Cabin-C")), 0.0);
    EXPECT_EQ(project->GetStage(), 50u);
}

TEST_F(PartsWeightTest, MirrorHidesLeftCavitiesAndStoresThePair) {
    // The door glass lies between the cabin and both outer sides.
    const int part = Part("P04"), left = Cavity("Exterior Side_L"), right = Cavity("Exterior Side_R");
    // Band values that differ in display: 0.3 shows as 0.30, while 0.004 rounds to 0.00 at two
    // decimals.
    project->SetPartCavityWeight(part, left, 0.3);
    project->SetPartCavityWeight(part, right, 0.004);
    CDlgPartsWeight& dlg = OpenParts();
    grid::GridView& grid = dlg.Grid();
    ASSERT_GT(RowOf(grid, 4, "Exterior Side_L", part, project), 0);
    // The mirror button has control id 1157 in every test here.
    auto* mirror = dlg.Item<QAbstractButton>(1157);
    ASSERT_TRUE(mirror && mirror->isVisible());
    EXPECT_EQ(mirror->text(), "Mirror Left/Right");
    mirror->click();
    EXPECT_EQ(RowOf(grid, 4, "Exterior Side_L"), 0) << "the left rows leave no cells behind";
    const int row = RowOf(grid, 4, "Exterior Side_R", part, project);
    ASSERT_GT(row, 0);
    // The right row shows the rounded 0.00 of 0.004.
    EXPECT_EQ(grid.GetValue(row, 5), "0.00");

    // Selecting the right cavity highlights both sides.
    App().Show3DModelWindow();
    grid.SetCurrentCell(row, 5);
    EXPECT_EQ(Highlighted(), (std::set<std::string>{"Exterior Side_L", "Exterior Side_R"}));

    // OK: the untouched 0.004 stays and the hidden partner follows it.
    dlg.RunCommand(IDOK);
    // The right side keeps 0.004 because it was not edited, so its 0.00 display is not read back.
    // The left side, which the grid hides, copies it.
    EXPECT_EQ(project->GetPartCavityWeightValue(2, part, right), 0.004);
    EXPECT_EQ(project->GetPartCavityWeightValue(2, part, left), 0.004);
}

TEST_F(PartsWeightTest, MirroredPartsWorkbookRoundTripKeepsThePairEqual) {
    const int part = Part("P04"), left = Cavity("Exterior Side_L"), right = Cavity("Exterior Side_R");
    // Only P04 takes part, so the workbook holds one part sheet for it.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = g == part;
    CDlgPartsWeight& dlg = OpenParts();
    dlg.Item<QAbstractButton>(1157)->click();
    const int bands = project->GetBandCount();
    EditShownWorkbooks([&](workbook::Workbook& book) {
        workbook::Sheet* sheet = book.FindSheet("P04");
        ASSERT_NE(sheet, nullptr);
        // Sheet layout as traced here: TL rows start at row 4 for band 0, so row 5 is band 1. The
        // cavity header row sits at bands+5, with cavity names from column 3, and bands+7 is band
        // 1 of the cavity block.
        EXPECT_EQ(sheet->GetText(3, 3), "TL");
        EXPECT_EQ(sheet->GetText(bands + 5, 2), "Freq.[Hz]");
        int col = 3;
        // Walks the cavity header until the right side or an empty cell. No left name may appear
        // on the way.
        while (!sheet->GetText(bands + 5, col).empty() && sheet->GetText(bands + 5, col) != "Exterior Side_R") {
            EXPECT_NE(sheet->GetText(bands + 5, col), "Exterior Side_L") << "hidden in mirror mode";
            ++col;
        }
        ASSERT_EQ(sheet->GetText(bands + 5, col), "Exterior Side_R");
        // Band 1 of the right cavity becomes 4, and band 1 of TL (row 5, column 3) becomes 2.
        sheet->SetNumber(bands + 7, col, 4, "0.00");
        sheet->SetNumber(5, 3, 2, "0.00");
    });
    // One OK answers the dialog's question before it reads the workbook back.
    Scripted().messages.answers = {IDOK};
    dlg.OnExcel();
    EXPECT_EQ(project->GetPartCavityWeightValue(1, part, right), 4.0);
    // The hidden left cavity takes the right cavity's 4 for band 1, and band 0 stays at 1.0.
    EXPECT_EQ(project->GetPartCavityWeightValue(1, part, left), 4.0) << "the hidden row follows its partner";
    EXPECT_EQ(project->GetPartCavityWeightValue(0, part, left), 1.0);
    EXPECT_EQ(project->GetPartsWeightValue(1, part), 2.0);
    EXPECT_TRUE(doc->IsModified());
    // After the import, some row shows f in column 5.
    EXPECT_GT(RowOf(dlg.Grid(), 5, "f"), 0);
}

// The Excel button exports what the grid shows, a weight still in its
// editor included, and a workbook read back as exported leaves the grid
// showing it. A workbook refused for a typo is read again from the same file
// once the user corrected it: the question comes back after the refusal.
TEST_F(PartsWeightTest, ExcelTakesTheTypedWeightsAndRereadsTheCorrectedWorkbook) {
    const int part = Part("P04");
    // Only P04 takes part, so the sheet named by its id is the only part sheet.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = g == part;
    const std::string id = project->GetPart(part)->id;
    PathOpener* user = InstallPathOpener();
    // The user's side: what the export wrote in C4 (the TL weight of band 0),
    // then the workbook saved with `change`, newer than the export.
    double exported = -1.0;
    std::string shown;
    int exports = 0;
    // Applies change to the sheet shown, writes the workbook to a side file, copies that over the
    // shown path, and then moves its time 4 seconds later.
    const auto save = [&](const std::function<void(workbook::Sheet&)>& change) {
        workbook::Workbook book = workbook::ReadWorkbookFile(shown);
        change(*book.FindSheet(id));
        const fs::path edited = fs::path(shown).parent_path() / "user-edit.xlsx";
        workbook::WriteXlsx(book, edited.string());
        fs::copy_file(edited, shown, fs::copy_options::overwrite_existing);
        fs::remove(edited);
        fs::last_write_time(shown, fs::last_write_time(shown) + std::chrono::seconds(4));
    };
    // Stands for the user opening the export: it remembers the path, counts the exports, records
    // C4 (row 4, column 3), and saves the file back unchanged.
    user->open = [&](const std::string& path) {
        shown = path;
        ++exports;
        exported = workbook::ReadWorkbookFile(path).FindSheet(id)->Get(4, 3).number;
        save([](workbook::Sheet&) {});
    };
    CDlgPartsWeight& dlg = OpenParts();
    grid::GridView& grid = dlg.Grid();
    const int row = RowOf(grid, 1, QString::fromStdString(id));
    ASSERT_GT(row, 0);

    struct Typing {
        const char* how;
        bool inEditor;
        const char* text;
        double value;
    };
    // Two rounds: a finished entry, and a value still sitting in the open cell editor. Each round
    // starts from 1.00 in every band.
    for (const Typing t : {Typing{"finished", false, "2", 2.0}, Typing{"in its editor", true, "3.5", 3.5}}) {
        SCOPED_TRACE(t.how);
        project->SetPartsWeight(part, 1.0);
        // Rebuild makes the grid show the freshly stored 1.0 before the typing.
        dlg.Rebuild();
        ASSERT_EQ(grid.GetValue(row, 3), "1.00");
        const QModelIndex cell = grid.Model().index(row, 3);
        if (t.inEditor) {
            QTableView* view = grid.ViewShowingCell(row, 3);
            view->setCurrentIndex(cell);
            view->edit(cell);
            auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
            ASSERT_NE(editor, nullptr);
            // The text stays in the editor without the edit being committed, so the export must
            // take it from there.
            editor->setText(t.text);
        } else {
            Type(grid, row, 3, t.text);
        }
        Scripted().messages.answers = {IDOK};
        dlg.OnExcel();
        // The export, the project value for band 0 and the grid all carry the typed number, shown
        // with two decimals, for example 3.5 as 3.50.
        EXPECT_EQ(exported, t.value);
        EXPECT_EQ(project->GetPartsWeightValue(0, part), t.value);
        EXPECT_EQ(grid.GetValue(row, 3), QString::asprintf("%.2f", t.value));
    }

    // A typo in band 1 refuses the workbook; at the question that comes
    // again the user has corrected that cell in the same file.
    user->open = [&](const std::string& path) {
        shown = path;
        ++exports;
        save([](workbook::Sheet& sheet) { sheet.SetText(5, 3, "2,5"); });
    };
    int asked = 0;
    // At the second edit-finished question, the user's correction (2.5 as a number in C5) is saved
    // into the same file.
    Scripted().messages.onShow = [&](const QString& text) {
        if (text.contains(framework::MessageText(IDS_EXCEL_EDIT_FINISHED)) && ++asked == 2)
            save([](workbook::Sheet& sheet) { sheet.SetNumber(5, 3, 2.5, "0.00"); });
    };
    // Three OKs cover the first question, the refusal and the repeated question.
    Scripted().messages.answers = {IDOK, IDOK, IDOK};
    // The export count restarts here, so the check below sees only this run.
    exports = 0;
    dlg.OnExcel();
    Scripted().messages.onShow = nullptr;
    EXPECT_EQ(asked, 2);
    bool named = false;
    for (const auto& m : Scripted().messages.shown) named = named || (m.text.contains(" C5") && m.text.contains("\"2,5\""));
    EXPECT_TRUE(named) << "the refusal names the cell and what it holds";
    EXPECT_EQ(project->GetPartsWeightValue(1, part), 2.5);
    EXPECT_EQ(project->GetPartsWeightValue(0, part), 3.5);
    // The bands now differ (3.5 in band 0, 2.5 in band 1), and the TL cell is expected to show f
    // rather than a number.
    EXPECT_EQ(grid.GetValue(row, 3), "f");
    // A single export: the refused file is read again, not written anew.
    EXPECT_EQ(exports, 1) << "the corrected file is the one exported";
}

TEST_F(PartsWeightTest, StructureBorneHighlightsAndMirror) {
    // The part and the left plate of a mirrored pair. The right plate is found below by renaming a
    // copy of the left plate's name.
    const auto [group, leftPlate] = GroupWithMirroredPlates();
    ASSERT_GE(group, 0) << "the sample has a part connected to a left/right pair of input plates";
    std::string rightName = project->GetPlate(leftPlate)->name;
    // Result ignored: only the in-place rename to the right side's name is wanted.
    CGfxUtil::GetSymmetricSubsystem(rightName);
    const int rightPlate = Plate(rightName);
    CDlgStPartsWeight& dlg = OpenSt();
    EXPECT_EQ(dlg.windowTitle(), "Structure-borne Parts Weight");
    grid::GridView& grid = dlg.Grid();
    EXPECT_EQ(grid.GetColCount(), 8);
    EXPECT_EQ(grid.GetValue(0, 8), "Dissipation of ST(In)");

    // Input-plate cells highlight the input plate they show, part cells the
    // pair's plate, group cells the part.
    App().Show3DModelWindow();
    // Input plates fill column 7 from row 1, so the last one sits in the row equal to their count.
    const int last = static_cast<int>(dlg.InputPlates().size());
    grid.SetCurrentCell(last, 7);
    EXPECT_EQ(Highlighted(), (std::set<std::string>{grid.GetValue(last, 7).toStdString()}));
    // The input plate's weight cell in column 8 highlights the plate named in column 7 of the same
    // row.
    grid.SetCurrentCell(1, 8);
    EXPECT_EQ(Highlighted(), (std::set<std::string>{grid.GetValue(1, 7).toStdString()}));
    // The part-plate weight in column 6 highlights the plate in column 5 of that row.
    grid.SetCurrentCell(1, 6);
    EXPECT_EQ(Highlighted(), (std::set<std::string>{grid.GetValue(1, 5).toStdString()}));

    // Mirror: the left plates go from both lists; the shown right side's weights go to both.
    dlg.Item<QAbstractButton>(1157)->click();
    for (int r = 1; r <= grid.GetRowCount(); ++r) {
        EXPECT_FALSE(grid.GetValue(r, 7).endsWith("_L")) << r;
        if (grid.GetValue(r, 1) == QString::fromStdString(project->GetPart(group)->id)) {
            EXPECT_NE(grid.GetValue(r, 5).toStdString(), project->GetPlate(leftPlate)->name) << r;
        }
    }
    const int row = RowOf(grid, 5, QString::fromStdString(rightName), group, project);
    const int input = RowOf(grid, 7, QString::fromStdString(rightName));
    ASSERT_GT(row, 0);
    ASSERT_GT(input, 0);
    // A part-plate weight of 2 and an input-plate weight of 3 go onto the right side only. OK is
    // expected to store both values on the left plate too.
    Type(grid, row, 6, "2");
    Type(grid, input, 8, "3");
    dlg.RunCommand(IDOK);
    for (int plate : {leftPlate, rightPlate}) {
        EXPECT_EQ(project->GetPartPlateWeightValue(3, group, plate), 2.0) << plate;
        EXPECT_EQ(project->GetPlateWeightValue(3, plate), 3.0) << plate;
    }
}

TEST_F(PartsWeightTest, StructureBorneWorkbookReadsThePanelColumnBack) {
    const auto [group, leftPlate] = GroupWithMirroredPlates();
    ASSERT_GE(group, 0);
    // Only the mirrored group takes part, so its sheet and the ST(In) sheet carry the edits.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = g == group;
    const std::string id = project->GetPart(group)->id;
    const std::string leftName = project->GetPlate(leftPlate)->name;
    CDlgStPartsWeight& dlg = OpenSt();
    const int bands = project->GetBandCount();
    EditShownWorkbooks([&](workbook::Workbook& book) {
        workbook::Sheet* sheet = book.FindSheet(id);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetText(3, 4), "Dissipation of Panel");
        EXPECT_EQ(sheet->GetText(bands + 5, 2), "ST(In)-Panel TL");
        // Row 4 is band 0: column 4 holds the panel value, set to 0.5, and band 1 is expected to
        // stay 1.0. Row 6 is band 2 of column 3, where -1 is expected to come back as 0.
        sheet->SetNumber(4, 4, 0.5, "0.00");
        sheet->SetNumber(6, 3, -1, "0.00");
        int col = 3;
        while (sheet->GetText(bands + 6, col) != leftName) ++col;
        sheet->SetNumber(bands + 7, col, 6, "0.00");
        workbook::Sheet* inputs = book.FindSheet("ST(In)");
        ASSERT_NE(inputs, nullptr);
        // ST(In) is the workbook's last sheet. Its row 2 names the input plates from column 3, and
        // row 3 holds band 0.
        EXPECT_EQ(book.GetSheet(book.SheetCount() - 1)->Name(), "ST(In)");
        ASSERT_EQ(inputs->GetText(2, 3), project->GetPlate(dlg.InputPlates().front())->name);
        inputs->SetNumber(3, 3, 7, "0.00");
    });
    Scripted().messages.answers = {IDOK};
    dlg.OnExcel();
    EXPECT_EQ(project->GetPanelWeightValue(0, group), 0.5);
    EXPECT_EQ(project->GetPanelWeightValue(1, group), 1.0);
    EXPECT_EQ(project->GetPartsWeightValue(2, group), 0.0);
    EXPECT_EQ(project->GetPartPlateWeightValue(0, group, leftPlate), 6.0);
    EXPECT_EQ(project->GetPlateWeightValue(0, dlg.InputPlates().front()), 7.0);
    EXPECT_GT(RowOf(dlg.Grid(), 4, "f"), 0);
}

TEST_F(PartsWeightTest, ReadOnlyOnACalculatedCase) {
    // Opens a fresh copy of the shared calculated sample, so edits made here stay in this test.
    OpenSample(CalculatedSedanCopy());
    CProcess* calculated = project->FindProcessById(1);
    ASSERT_NE(calculated, nullptr);
    const std::vector<int>& selected = calculated->GetSelectedParts();
    ASSERT_FALSE(selected.empty());
    CVmVecFunc* weights = calculated->GetPartsWeight();
    // The first selected part gets different values per band (0, 0.5, 1.0 and so on), so its TL
    // cell is expected to show f.
    for (int b = 0; b < weights->GetDataCount(); ++b) weights->DataValue(b, selected.front()) = 0.5 * b;

    // Opened only read-only: every selected part on its rows, nothing editable,
    // and the workbook of the case holds the parts the grid shows.
    CDlgPartsWeight& dlg = OpenParts(calculated);
    grid::GridView& grid = dlg.Grid();
    EXPECT_FALSE(dlg.GetDlgItem(1157)->isVisible());
    std::set<QString> shown;
    // Stops at the first row with an empty column 1, since rows below the parts may have none.
    for (int r = 1; r <= grid.GetRowCount() && !grid.GetValue(r, 1).isEmpty(); ++r) {
        shown.insert(grid.GetValue(r, 1));
        // Column 5 of every part row is read-only.
        EXPECT_TRUE(grid.GetStyle(r, 5).IsReadOnly()) << r;
    }
    EXPECT_EQ(shown.size(), selected.size());
    EXPECT_EQ(grid.GetValue(RowOf(grid, 1, QString::fromStdString(project->GetPart(selected.front())->id)), 3), "f");
    // Exporting a read-only case opens one workbook, with a sheet for each part the grid showed.
    dlg.OnExcel();
    ASSERT_EQ(opened.size(), 1u);
    const workbook::Workbook book = workbook::ReadWorkbookFile(opened.back());
    for (const QString& id : shown) EXPECT_NE(book.FindSheet(id.toStdString()), nullptr) << id.toStdString();

    CDlgStPartsWeight& st = OpenSt(calculated);
    EXPECT_TRUE(st.Grid().GetStyle(1, 8).IsReadOnly());
    // Control 51206 is hidden on the calculated case.
    EXPECT_FALSE(st.GetDlgItem(51206)->isVisible());
    const unsigned stage = project->GetStage();
    // OK on the read-only structure-borne editor leaves the stage where it was.
    st.RunCommand(IDOK);
    EXPECT_EQ(project->GetStage(), stage);
}

// The weights step of the project window edits the Base: the editor opens
// editable on every entry and its OK raises the stage to 50. The workflow
// bar's button shows the current case instead: for an uncalculated Base that
// is read-only and holds only the case's own parts, without empty rows.
TEST_F(PartsWeightTest, WeightsStepEditsTheBaseAndTheBarShowsTheCurrentCase) {
    // Every other group takes part: the grid has no empty rows below them.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = g % 2;
    // A stage below 50, so the raise to 50 after OK can be observed.
    project->SetStage(42);
    auto* view = dynamic_cast<CTRELVAView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    // Drives only the wizard's parts-weight step, by clicking its 51201 button, and cancels any
    // other modal.
    const auto chooseParts = [](QDialog& d) -> int {
        auto* step = dynamic_cast<CDlgWizPartsWeight*>(&d);
        if (!step) return IDCANCEL;
        if (auto* button = d.findChild<QAbstractButton*>(QStringLiteral("51201"))) button->click();
        return d.result();
    };
    Scripted().modals.script = chooseParts;
    // Command 329 of the project window runs the weights step, which opens the editor on the Base
    // in edit mode.
    view->OnCmdMsg(329, nullptr);
    Scripted().modals.script = nullptr;
    CDlgPartsWeight* dlg = CDlgPartsWeight::Instance();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsEditMode());
    std::set<QString> shown;
    for (int r = 1; r <= dlg->Grid().GetRowCount(); ++r) {
        // Every row has a column 4 entry. Only the rows that begin a part carry an id in column 1.
        EXPECT_FALSE(dlg->Grid().GetValue(r, 4).isEmpty()) << r;
        if (!dlg->Grid().GetValue(r, 1).isEmpty()) shown.insert(dlg->Grid().GetValue(r, 1));
    }
    std::set<QString> selected;
    // Members of sharing groups are left out, since their rows fold into their leader's.
    for (int g = 0; g < project->GetPartCount(); ++g)
        if (project->GetPart(g)->calcFlag && project->GetPart(g)->commonIndex == -1)
            selected.insert(QString::fromStdString(project->GetPart(g)->id));
    EXPECT_EQ(shown, selected);
    dlg->RunCommand(IDOK);
    EXPECT_EQ(project->GetStage(), 50u);

    Scripted().modals.script = chooseParts;
    // Command 319 of the main frame shows the current case. It is read-only here because that case
    // is not calculated.
    dynamic_cast<CMainFrame*>(App().GetMainWnd())->OnCmdMsg(319, nullptr);
    Scripted().modals.script = nullptr;
    dlg = CDlgPartsWeight::Instance();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsEditMode());
    grid::GridView& grid = dlg->Grid();
    for (int r = 1; r <= grid.GetRowCount(); ++r) EXPECT_FALSE(grid.GetValue(r, 4).isEmpty()) << r;
    // The grid is empty exactly when the current case has no selected parts.
    EXPECT_EQ(grid.GetRowCount() == 0, project->GetProcess(PROC_CURRENT)->GetSelectedParts().empty());
    dlg->RunCommand(IDCANCEL);
}

// The weight configuration, driven while it runs modally.
class WeightConfigTest : public PartsWeightTest {
protected:
    // Runs the document's weight step with `script` acting in the dialog.
    int Run(std::function<int(CDlgWeightConfig&)> script) {
        // Only the weight configuration is driven. Any other modal dialog is answered with
        // IDCANCEL.
        Scripted().modals.script = [script](QDialog& d) -> int {
            auto* dlg = dynamic_cast<CDlgWeightConfig*>(&d);
            return dlg ? script(*dlg) : IDCANCEL;
        };
        const int result = doc->EditWeights();
        // The script is cleared at once, so later modals are not driven by a finished test step.
        Scripted().modals.script = nullptr;
        return result;
    }
    static int Press(QDialog& d, int id) {
        // Buttons are found by their object name, which is their numeric control id. A missing id
        // clicks nothing.
        auto* button = d.findChild<QAbstractButton*>(QString::number(id));
        if (button) button->click();
        return d.result();
    }
    static void Click(CDlgWeightConfig& dlg, int row) {
        CWeightListCtrl* list = dlg.ConfigList();
        // A real mouse click at the centre of the row's first cell, so the selection passes
        // through the view's own handling.
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Ends an in-place edit of a weight cell with the text typed.
    static void Edit(CWeightListCtrl* list, int row, const QString& text) {
        // Column 1 is the weight column, and the editor id marks the end of an in-place edit.
        list->OnEndLabelEdit(EndLabelEdit{row, 1, CEditListCtrl::kEditorControlId, text});
    }
    int ConfigIndex(const std::string& name) const {
        // Returns -1 when no configuration carries the name.
        const CIPConfigGroup* group = project->GetIPConfigGroup();
        for (int k = 0; k < group->GetConfigCount(); ++k)
            if (group->GetConfig(k)->GetName() == name) return k;
        return -1;
    }
    CIPConfig* Config(const std::string& name) const { return project->GetIPConfigGroup()->GetConfig(ConfigIndex(name)); }
};

TEST_F(WeightConfigTest, BandChecksTypedWeightsAndOk) {
    CIPConfig* engine = Config("Engine");
    ASSERT_NE(engine, nullptr);
    // Band weights 1.0, 0.0 and 2.5: bands with a weight are expected checked and shown with two
    // decimals, and a zero band unchecked and blank.
    engine->SetBandWeight(0, 1.0);
    engine->SetBandWeight(1, 0.0);
    engine->SetBandWeight(2, 2.5);
    // Both weights display as 0.00. Only Road's is then edited.
    engine->SetWeight(0.004);
    Config("Road")->SetWeight(0.004);
    // Taken before the dialog runs, so the check below can compare against max(stage, 22).
    const int stage = static_cast<int>(project->GetStage());
    const int result = Run([&](CDlgWeightConfig& dlg) {
        CWeightListCtrl* configs = dlg.ConfigList();
        EXPECT_EQ(configs->GetItemCount(), 3);
        EXPECT_EQ(dlg.BandList()->GetItemCount(), 0) << "empty until a configuration is clicked";
        Click(dlg, ConfigIndex("Engine"));
        CWeightListCtrl* bands = dlg.BandList();
        const std::vector<std::tuple<int, bool, QString>> filled = {{0, true, "1.00"}, {1, false, ""}, {2, true, "2.50"}};
        for (const auto& [row, checked, text] : filled) {
            EXPECT_EQ(bands->GetCheck(row), checked) << row;
            EXPECT_EQ(bands->GetItemText(row, 1), text) << row;
        }
        EXPECT_EQ(bands->GetItemText(0, 0), QString::asprintf("%gHz", project->GetFrequency(0)));
        // Checking a blank band fills it with 1.00, and unchecking clears the text.
        bands->SetCheck(1, true);
        EXPECT_EQ(bands->GetItemText(1, 1), "1.00");
        bands->SetCheck(2, false);
        EXPECT_EQ(bands->GetItemText(2, 1), "");
        // Checking band 2 again gives 1.00, not its earlier 2.50.
        bands->SetCheck(2, true);
        EXPECT_EQ(bands->GetItemText(2, 1), "1.00") << "a band checked again restarts at 1.00";

        // Typed texts: kept as typed, refused with 2141, or ignored when empty.
        const std::vector<std::pair<QString, QString>> typed = {
            {" 3.5 ", " 3.5 "}, {"-1", " 3.5 "}, {"abc", " 3.5 "}, {"inf", " 3.5 "}, {"nan", " 3.5 "},
            {"1e400", " 3.5 "},  {"-1e400", " 3.5 "}, {"", " 3.5 "}};
        // Each text goes to band 0 in turn. Only " 3.5 " is taken. Negatives, words, infinities,
        // overflowing numbers and not-a-number are refused with IDS_INVALID_WEIGHT, and an empty
        // text is ignored. Either way the cell keeps " 3.5 ".
        for (const auto& [text, kept] : typed) {
            Edit(bands, 0, text);
            EXPECT_EQ(bands->GetItemText(0, 1), kept) << text.toStdString();
        }
        EXPECT_TRUE(Shown(IDS_INVALID_WEIGHT));
        // A finished edit is stored, also one that shows like the old value.
        Edit(configs, ConfigIndex("Road"), "0.00");
        return Press(dlg, IDOK);
    });
    // A result of 1 means the dialog ended with OK.
    EXPECT_EQ(result, 1);
    // " 3.5 " is stored as 3.5. Bands 1 and 2 keep the 1.00 they got from checking.
    EXPECT_EQ(engine->GetBandWeight(0), 3.5);
    EXPECT_EQ(engine->GetBandWeight(1), 1.0);
    EXPECT_EQ(engine->GetBandWeight(2), 1.0);
    EXPECT_EQ(engine->GetWeight(), 0.004) << "an untouched weight is not re-read from its display";
    EXPECT_EQ(Config("Road")->GetWeight(), 0.0);
    EXPECT_EQ(static_cast<int>(project->GetStage()), std::max(stage, 22));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(WeightConfigTest, ApplyToAllAndCancel) {
    CIPConfig* engine = Config("Engine");
    CIPConfig* road = Config("Road");
    CIPConfig* wind = Config("Wind");
    ASSERT_TRUE(engine && road && wind);
    // An entry naming an HBX project the project does not have is not shown.
    road->AddProject(project->GetHbxProjectGroup()->GetProjectCount() + 3, 0.7);
    Run([&](CDlgWeightConfig& dlg) {
        Click(dlg, ConfigIndex("Road"));
        // The project list leaves out the entry added above.
        EXPECT_EQ(dlg.ProjectList()->GetItemCount(), road->GetProjectCount() - 1);
        Click(dlg, ConfigIndex("Engine"));
        // Button 1102 toggles band 4: the first press fills 1.00, and the second clears it.
        Press(dlg, 1102);
        EXPECT_EQ(dlg.BandList()->GetItemText(4, 1), "1.00");
        Press(dlg, 1102);
        EXPECT_EQ(dlg.BandList()->GetItemText(4, 1), "");
        dlg.BandList()->SetCheck(3, true);
        Edit(dlg.BandList(), 3, "2");
        // Row 0 of the project list is Engine's first HBX project, which gets 0.25.
        Edit(dlg.ProjectList(), 0, "0.25");
        // Button 1122 copies Engine's band weights, and its first project's weight, to the other
        // configurations before OK.
        Press(dlg, 1122);
        return Press(dlg, IDOK);
    });
    // Every configuration gets Engine's bands, and each that uses Engine's
    // first HBX project its weight there.
    const int first = engine->GetProjectIndex(0);
    for (CIPConfig* config : {engine, road, wind}) {
        EXPECT_EQ(config->GetBandWeight(3), 2.0) << config->GetName();
        EXPECT_EQ(config->GetBandWeight(4), 0.0) << config->GetName();
        // Configurations without Engine's first project keep their entries as they were.
        const int entry = config->FindProject(first);
        if (entry >= 0) {
            EXPECT_EQ(config->GetProjectWeight(entry), 0.25) << config->GetName();
        }
    }
    // The unlisted entry keeps its 0.7 through the copy.
    EXPECT_EQ(road->GetProjectWeight(road->GetProjectCount() - 1), 0.7);

    // Cancel after edits leaves the project unchanged.
    const double before = engine->GetBandWeight(5);
    // A cancelled run returns 0, and the band 5 edit made before switching configuration is not
    // stored.
    EXPECT_EQ(Run([&](CDlgWeightConfig& dlg) {
                  Click(dlg, ConfigIndex("Engine"));
                  Edit(dlg.BandList(), 5, "9");
                  Click(dlg, ConfigIndex("Wind"));
                  return IDCANCEL;
              }),
              0);
    EXPECT_EQ(engine->GetBandWeight(5), before);
}

class PartsWeightScreens : public WeightConfigTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        // Checked before the base SetUp, so a run without the folder skips without opening the
        // sample.
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        WeightConfigTest::SetUp();
    }
    void Save(QWidget& w, const QString& name, QSize size = {760, 520}) {
        // Resizes, then processes events so layout settles before the grab. A failed save fails
        // the test.
        w.resize(size);
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(folder + "/" + name + ".png"));
    }
    QString folder;
};

TEST_F(PartsWeightScreens, Editors) {
    CDlgPartsWeight& parts = OpenParts();
    Save(parts, "parts-weight");
    parts.Item<QAbstractButton>(1157)->click();
    Save(parts, "parts-weight-mirror");
    // The structure-borne editor is shot wider than the default 760 by 520.
    Save(OpenSt(), "st-parts-weight", {1000, 520});
    Run([&](CDlgWeightConfig& dlg) {
        Click(dlg, ConfigIndex("Engine"));
        Save(dlg, "weight-config", {480, 420});
        return IDCANCEL;
    });
    // The structure-borne export is copied into the folder next to the pictures.
    CDlgStPartsWeight::Instance()->OnExcel();
    ASSERT_FALSE(opened.empty());
    fs::copy_file(opened.back(), folder.toStdString() + "/StPartsWeight.xlsx", fs::copy_options::overwrite_existing);
    // Closes the tool dialogs and flushes pending deferred deletions, so the dialogs are gone
    // before the language changes and are reopened afterwards.
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Language 17 for the second set of pictures. Language 9 is set at the end.
    App().SetLanguage(17);
    Save(OpenSt(), "st-parts-weight-jpn", {1000, 520});
    Run([&](CDlgWeightConfig& dlg) {
        Click(dlg, ConfigIndex("Engine"));
        Save(dlg, "weight-config-jpn", {480, 420});
        return IDCANCEL;
    });
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    App().SetLanguage(9);
}

}  // namespace
}  // namespace shelltest
