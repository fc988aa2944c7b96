// The leak and target-cavity weight editors in the program on the sample:
// marks, typed weights, OK, the workbook round trip, and the editors' life
// with the project. Screenshots when TRELVA_SCREENSHOT_DIR names a folder.
#include "DialogsWorld.h"

#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/ToolDialog.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/CVmWinApp.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <limits>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// Every parts group takes part, so every leak has its row.
class WeightEditorTest : public DialogTest {
protected:
    // Opens the leak editor through the document for `process` and returns the single instance the
    // class keeps; a Base process gives the read-only editor the screenshot test names.
    CDlgLeakWeight& OpenLeak(CProcess* process = nullptr) {
        doc->OpenLeakWeight(process);
        return *CDlgLeakWeight::Instance();
    }
    // Scans data rows 1 to GetRowCount inclusive and returns the first whose cell in `col` shows
    // exactly `text`, or 0 when none does, which callers reject with ASSERT_GT.
    int RowOf(grid::GridView& grid, int col, const QString& text) {
        for (int r = 1; r <= grid.GetRowCount(); ++r)
            if (grid.GetValue(r, col) == text) return r;
        return 0;
    }
    // Flips the mark through the model's setData with CheckStateRole, so the editor's reaction to
    // a changed mark, such as marking the mirrored partner, runs as it would for a click.
    static void Toggle(grid::GridView& grid, int row, int col) {
        const bool checked = grid.Model().IsChecked(row, col);
        grid.Model().setData(grid.Model().index(row, col), checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // The rows of a left door seal that has a mark and of its mirrored partner.
    static void DoorSealMarkRows(CDlgLeakWeight& dlg, int& left, int& partner) {
        grid::GridView& grid = dlg.Grid();
        left = partner = 0;
        // Stops at the first row whose column 3 ends in the left seal's tag and whose column 5
        // holds a check box.
        for (int r = 1; r <= grid.GetRowCount() && !left; ++r)
            if (grid.GetValue(r, 3).endsWith("<Door Seal Upper_L>") && grid.GetStyle(r, 5).IsCheckBox()) left = r;
        // An ASSERT inside a void helper returns only from the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_GT(left, 0);
        // The partner is found from the leak the left row holds, not from its position in the
        // grid.
        partner = dlg.FindPartnerRow(dlg.GetRowLeakData(left));
        ASSERT_GT(partner, 0);
    }
    // The two leaks named "Door Seal Upper_L" (front and rear left door) and their groups.
    void DoorSealLeaks(int& first, int& second, int& firstGroup, int& secondGroup) {
        std::vector<int> leaks, groups;
        // Fills two parallel vectors, so index i pairs leaks[i] with groups[i].
        CProjectManager(project).GetLeakGroupPairs(leaks, groups);
        std::vector<size_t> found;
        for (size_t i = 0; i < leaks.size(); ++i)
            if (project->GetLeak(leaks[i])->name == "Door Seal Upper_L") found.push_back(i);
        ASSERT_EQ(found.size(), 2u);
        first = leaks[found[0]], second = leaks[found[1]];
        firstGroup = groups[found[0]], secondGroup = groups[found[1]];
        // A lookup by name returns the first pair's leak, so `second` is a different leak with the
        // same name; the round-trip test relies on that.
        ASSERT_EQ(first, project->FindLeakIndex("Door Seal Upper_L"));
    }
};

TEST_F(WeightEditorTest, LeakMarksTypedWeightsAndOk) {
    // The stage starts below 50, and OK must raise it to exactly 50.
    ASSERT_LT(project->GetStage(), 50u);
    CDlgLeakWeight& dlg = OpenLeak();
    grid::GridView& grid = dlg.Grid();
    ASSERT_GT(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColCount(), 5);

    // Mirrored door seals carry marks that follow each other.
    int left = 0, partner = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealMarkRows(dlg, left, partner));
    EXPECT_TRUE(grid.GetValue(partner, 3).endsWith("<Door Seal Upper_R>"));
    // Checking the left seal shows "X" on both rows. Unchecking it shows " " on the partner, a
    // blank rather than an empty string.
    Toggle(grid, left, 5);
    EXPECT_EQ(grid.GetValue(left, 5), "X");
    EXPECT_EQ(grid.GetValue(partner, 5), "X");
    Toggle(grid, left, 5);
    EXPECT_EQ(grid.GetValue(partner, 5), " ");

    // Check All marks every check box and only those.
    auto* all = dlg.Item<QAbstractButton>(1157);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), "Check All");
    all->click();
    for (int r = 1; r <= grid.GetRowCount(); ++r)
        EXPECT_EQ(grid.GetValue(r, 5), grid.GetStyle(r, 5).IsCheckBox() ? QString("X") : QString()) << r;
    all->click();

    // Typed weights are normalised; "f" is kept.
    const int row = left;
    // Negative, non-numeric, NaN, infinite and out-of-range input all show "0.00", and 0.5 shows
    // two decimals. "f" is kept: it is what the grid shows for a weight that differs by band.
    const std::vector<std::pair<QString, QString>> typed = {
        {"-3", "0.00"}, {"abc", "0.00"}, {"nan", "0.00"}, {"inf", "0.00"}, {"1e400", "0.00"}, {"0.5", "0.50"}, {"f", "f"}};
    for (const auto& [text, shown] : typed) {
        Type(grid, row, 4, text);
        EXPECT_EQ(grid.GetValue(row, 4), shown) << text.toStdString();
    }
    // 2.5 is typed last so OK has a known value to store.
    Type(grid, row, 4, "2.5");

    // OK stores, raises the stage and marks the document.
    const int leak = dlg.GetRowLeakData(row);
    // Column 0 holds a 1-based number into the pairs from GetLeakGroupPairs, so n - 1 picks the
    // row's group; for example, n = 3 reads groups[2].
    const int n = grid.GetValue(row, 0).toInt();
    std::vector<int> leaks, groups;
    CProjectManager(project).GetLeakGroupPairs(leaks, groups);
    dlg.RunCommand(IDOK);
    EXPECT_EQ(CDlgLeakWeight::Instance(), nullptr);
    // The first argument is the band, and band 3 is checked.
    EXPECT_EQ(project->GetPartLeakWeightValue(3, groups[static_cast<size_t>(n - 1)], leak), 2.5);
    EXPECT_EQ(project->GetStage(), 50u);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(WeightEditorTest, UntouchedWeightsAreNotRereadFromTheirDisplay) {
    int first = 0, second = 0, firstGroup = 0, secondGroup = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealLeaks(first, second, firstGroup, secondGroup));
    // calcFlag 1 puts both groups into the grid.
    for (int g : {firstGroup, secondGroup}) project->GetPart(g)->calcFlag = 1;
    // 0.004 displays as "0.00", and per-band weights 0.1, 0.2, 0.3, and so on make the second
    // leak's row show "f". OK without typing must parse neither display back.
    project->SetPartLeakWeight(firstGroup, first, 0.004);
    CVmVecFunc* perBand = project->GetPartLeakWeights(secondGroup);
    for (int b = 0; b < perBand->GetDataCount(); ++b) perBand->DataValue(b, second) = 0.1 * (b + 1);
    CDlgLeakWeight& dlg = OpenLeak();
    grid::GridView& grid = dlg.Grid();
    const int small = RowOf(grid, 4, "0.00"), flat = RowOf(grid, 4, "f");
    ASSERT_GT(small, 0);
    ASSERT_GT(flat, 0);
    dlg.RunCommand(IDOK);
    EXPECT_EQ(project->GetPartLeakWeightValue(0, firstGroup, first), 0.004);
    // Band 2 holds 0.1 * 3, which is 0.30000000000000004 as a double, hence EXPECT_NEAR.
    EXPECT_NEAR(project->GetPartLeakWeightValue(2, secondGroup, second), 0.3, 1e-12);
}

TEST_F(WeightEditorTest, AFinishedEditIsStoredAndAPastedMarkReachesItsPartner) {
    int first = 0, second = 0, firstGroup = 0, secondGroup = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealLeaks(first, second, firstGroup, secondGroup));
    project->SetPartLeakWeight(firstGroup, first, 0.004);
    CDlgLeakWeight& dlg = OpenLeak();
    grid::GridView& grid = dlg.Grid();
    // 0 typed over 0.004: both show "0.00", the user's 0 is stored.
    const int small = RowOf(grid, 4, "0.00");
    ASSERT_GT(small, 0);
    // Typing 0 over a cell already showing "0.00" still counts as an edit.
    Type(grid, small, 4, "0");
    EXPECT_EQ(grid.GetValue(small, 4), "0.00");

    // A mark pasted into a door seal's row is copied to its mirrored partner.
    int left = 0, partner = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealMarkRows(dlg, left, partner));
    ASSERT_EQ(grid.GetValue(partner, 5), " ");
    // Paste goes to the current cell, so the cursor is put on the left seal's mark first.
    grid.SetCurrentCell(left, 5);
    QApplication::clipboard()->setText("X");
    dlg.RunCommand(ID_EDIT_PASTE);
    EXPECT_EQ(grid.GetValue(left, 5), "X");
    EXPECT_EQ(grid.GetValue(partner, 5), "X");
    const int leftLeak = dlg.GetRowLeakData(left), partnerLeak = dlg.GetRowLeakData(partner);

    dlg.RunCommand(IDOK);
    // The typed 0 replaced 0.004 although the display never changed.
    EXPECT_EQ(project->GetPartLeakWeightValue(0, firstGroup, first), 0.0);
    // A mark is stored as commonFlag 1 on each leak, the partner's included.
    EXPECT_EQ(project->GetLeak(leftLeak)->commonFlag, 1);
    EXPECT_EQ(project->GetLeak(partnerLeak)->commonFlag, 1);
}

TEST_F(WeightEditorTest, LeakWorkbookRoundTripStoresIntoTheGroupsOwnLeak) {
    int first = 0, second = 0, firstGroup = 0, secondGroup = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealLeaks(first, second, firstGroup, secondGroup));
    // Only the two door-seal groups are selected when the workbook is exported.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = 0;
    for (int g : {firstGroup, secondGroup}) project->GetPart(g)->calcFlag = 1;
    const double before = project->GetPartLeakWeightValue(1, firstGroup, first);
    CDlgLeakWeight& dlg = OpenLeak();

    // The user edits the shown workbook: the second group's door seal, band 1, becomes -2.
    Scripted().messages.answers = {IDOK};
    EditShownWorkbooks([&](workbook::Workbook& book) {
        // Each group has its own sheet, named by the group's id.
        workbook::Sheet* sheet = book.FindSheet(project->GetPart(secondGroup)->id);
        ASSERT_NE(sheet, nullptr);
        // Row 3 holds the leak headings from column 3 on. Row 4 is band 0, so row 5 is band 1.
        int col = 3;
        while (sheet->GetText(3, col) != "Door Seal Upper_L") ++col;
        sheet->SetNumber(5, col, -2, "0.00");
    });
    // Cleared first, so the check below shows that the read-back itself marked the document.
    doc->SetModifiedFlag(false);
    dlg.OnExcel();

    // The -2 is stored as 0 in band 1 of the second group's own leak, and its band 0 keeps 1.0.
    // `first` keeps its values in both groups, so the heading did not resolve to what a name
    // lookup gives.
    EXPECT_EQ(project->GetPartLeakWeightValue(1, secondGroup, second), 0.0);
    EXPECT_EQ(project->GetPartLeakWeightValue(0, secondGroup, second), 1.0);
    EXPECT_EQ(project->GetPartLeakWeightValue(1, secondGroup, first), 1.0);
    EXPECT_EQ(project->GetPartLeakWeightValue(1, firstGroup, first), before);
    EXPECT_TRUE(doc->IsModified());
    // The grid was rebuilt: the edited weight differs by band now.
    EXPECT_GT(RowOf(dlg.Grid(), 4, "f"), 0);
}

// Read back untouched, the leak and target-cavity workbooks change no byte
// of the project: a weight that needs 17 digits (0.1 + 0.2; a cell holds
// 16), the largest double (written within the double range, not past it)
// and a negative weight a text file stored keep their values, and a leak
// whose name ends in a blank ("Grommet Gap ") is found under its heading.
TEST_F(WeightEditorTest, WorkbooksReadBackUntouchedChangeNothing) {
    int first = 0, second = 0, firstGroup = 0, secondGroup = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealLeaks(first, second, firstGroup, secondGroup));
    // The trailing blank must survive the heading lookup.
    project->GetLeak(first)->name = "Grommet Gap ";
    CVmVecFunc* leaks = project->GetPartLeakWeights(firstGroup);
    // 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits.
    leaks->DataValue(0, first) = 0.1 + 0.2;
    leaks->DataValue(1, first) = std::numeric_limits<double>::max();
    leaks->DataValue(2, first) = -1.0;
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    project->GetTargetCavityWeight()->DataValue(0, targets[0]) = 1.0 / 3.0 + 0.1;
    project->GetTargetCavityWeight()->DataValue(1, targets[0]) = -std::numeric_limits<double>::max();
    // Serializes the whole project so the states before and after can be compared byte for byte.
    const auto bytes = [&] {
        archive::Archive ar;
        project->Serialize(ar);
        return ar.TakeBuffer();
    };
    const std::vector<std::uint8_t> before = bytes();
    PathOpener* user = InstallPathOpener();
    std::vector<std::string> shown;
    // The shown file is not edited. It only gets a modification time 2 seconds later, like a save
    // without changes.
    user->open = [&](const std::string& path) {
        shown.push_back(path);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    };
    // Two passes, so the second export starts from what the first one read back.
    for (int pass = 0; pass < 2; ++pass) {
        Scripted().messages.answers = {IDOK};
        OpenLeak().OnExcel();
        Scripted().messages.answers = {IDOK};
        doc->OpenTargetCavityWeight(nullptr);
        CDlgTargetCavityWeight::Instance()->OnExcel();
        // Closing every tool dialog and delivering the deferred deletes lets the next pass open
        // fresh editors.
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Four files: 2 passes times 2 workbooks.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FALSE(Shown(IDS_OPERATION_FAILED));  // no read-back refused
    EXPECT_TRUE(bytes() == before);
    // The largest weight is a number in its cell, not a text.
    const workbook::Workbook book = workbook::ReadWorkbookFile(shown[0]);
    const workbook::Sheet* sheet = book.FindSheet(project->GetPart(firstGroup)->id);
    ASSERT_NE(sheet, nullptr);
    double largest = 0.0;
    for (int col = 3; sheet->GetText(3, col) != ""; ++col) {
        if (sheet->GetText(3, col) == "Grommet Gap ") {
            EXPECT_TRUE(sheet->GetNumber(5, col, largest));
        }
    }
    // 1.7e308 is below the largest double, about 1.797e308, so only a read that kept the number
    // passes.
    EXPECT_GT(largest, 1.7e308);
}

TEST_F(WeightEditorTest, WorkbookNotSavedReadsNothing) {
    CDlgTargetCavityWeight* dlg = nullptr;
    doc->OpenTargetCavityWeight(nullptr);
    dlg = CDlgTargetCavityWeight::Instance();
    ASSERT_NE(dlg, nullptr);
    // IDOK asks for the read-back of a file that was never saved, so the refusal follows. IDCANCEL
    // answers the next question.
    Scripted().messages.answers = {IDOK, IDCANCEL};
    dlg->OnExcel();
    // `opened` records each path the program showed.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(Shown(IDS_WORKBOOK_NOT_SAVED));
    EXPECT_FALSE(doc->IsModified());
    // A second export never overwrites the first file.
    Scripted().messages.answers = {IDCANCEL};
    // A single IDCANCEL declines the read-back at once.
    dlg->OnExcel();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
    const workbook::Workbook book = workbook::ReadWorkbookFile(opened[1]);
    const workbook::Sheet* sheet = book.FindSheet("Target Cavity");
    ASSERT_NE(sheet, nullptr);
    // Row 2 holds the headings: frequency in column 2 and the first cavity in column 3. The
    // weights below carry the two-decimal format.
    EXPECT_EQ(sheet->GetText(2, 2), "Freq.[Hz]");
    EXPECT_EQ(sheet->GetText(2, 3), "Front Cabin-C");
    EXPECT_EQ(sheet->Get(3, 3).format, "0.00");
}

TEST_F(WeightEditorTest, RefusedSheetNameEndsTheExport) {
    CDlgLeakWeight& dlg = OpenLeak();
    TAG_PARTSGROUP* part = nullptr;
    for (int g = 0; g < project->GetPartCount() && !part; ++g) {
        std::vector<int> leaks;
        CProjectManager(project).GetLeaksOfPartsGroup(g, leaks);
        // Picks a group that is selected and has leaks, so it gets its own sheet.
        if (project->GetPart(g)->calcFlag && !leaks.empty()) part = project->GetPart(g);
    }
    ASSERT_NE(part, nullptr);
    // "/" cannot appear in an xlsx sheet name, so the export must stop before any file is shown
    // and name the id.
    part->id = "Door/Seal";
    dlg.OnExcel();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
    ASSERT_FALSE(Scripted().messages.shown.empty());
    EXPECT_TRUE(Scripted().messages.shown.back().text.contains("Door/Seal"));
}

TEST_F(WeightEditorTest, TargetCavityEditsAndReadOnlyMode) {
    doc->OpenTargetCavityWeight(nullptr);
    CDlgTargetCavityWeight* dlg = CDlgTargetCavityWeight::Instance();
    ASSERT_NE(dlg, nullptr);
    grid::GridView& grid = dlg->Grid();
    // The sample has one target cavity, so the grid has one row.
    ASSERT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetValue(1, 1), "Front Cabin-C");
    EXPECT_EQ(grid.GetValue(1, 2), "1.00");
    // The target editor hides control 1157, the leak editor's Check All button.
    EXPECT_FALSE(dlg->GetDlgItem(1157)->isVisible());
    Type(grid, 1, 2, "3");
    dlg->RunCommand(IDOK);
    const int cavity = project->FindSubsystemIndex("Front Cabin-C", SUBSYSTEM_CAVITY);
    // Band 4 holds the typed 3.
    EXPECT_EQ(project->GetTargetCavityWeightValue(4, cavity), 3.0);

    // Read-only for the Base process: OK stores nothing and leaves the stage.
    const unsigned stage = project->GetStage();
    doc->OpenTargetCavityWeight(project->GetProcess(PROC_BASE));
    dlg = CDlgTargetCavityWeight::Instance();
    EXPECT_TRUE(dlg->Grid().GetStyle(1, 2).IsReadOnly());
    EXPECT_FALSE(dlg->GetDlgItem(ID_EDIT_PASTE)->isVisible());
    dlg->RunCommand(IDOK);
    EXPECT_EQ(project->GetStage(), stage);
}

TEST_F(WeightEditorTest, EditorsCloseWhenTheProjectGoesOrTheirCaseIsDeleted) {
    // Escape does nothing; opening again keeps the one instance.
    CDlgLeakWeight& dlg = OpenLeak();
    // Escape must leave the editor open.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(CDlgLeakWeight::Instance(), &dlg);
    // OpenDialog returns the existing instance instead of making a second.
    EXPECT_EQ(CDlgLeakWeight::OpenDialog(nullptr), &dlg);

    // Replacing the project closes every tool dialog first.
    doc->OpenTargetCavityWeight(nullptr);
    // Opening a fresh copy replaces the project, and both editors must be gone by then.
    ASSERT_NE(Open(FreshSedanCopy()), nullptr);
    EXPECT_EQ(CDlgLeakWeight::Instance(), nullptr);
    EXPECT_EQ(CDlgTargetCavityWeight::Instance(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A case deleted under a read-only editor closes it.
    doc = App().GetMainDocument();
    project = doc->GetProject();
    CProcess* target = project->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    ASSERT_NE(target, nullptr);
    doc->OpenLeakWeight(target);
    ASSERT_NE(CDlgLeakWeight::Instance(), nullptr);
    // The number is taken before the deletion, since `target` is not used after DeleteChild.
    const unsigned number = target->GetNumber();
    target->GetParent()->DeleteChild(target);
    ASSERT_EQ(project->FindProcessById(number), nullptr);
    // The next thing the editor does (here: Copy) finds its case gone.
    CDlgLeakWeight::Instance()->RunCommand(ID_EDIT_COPY);
    EXPECT_EQ(CDlgLeakWeight::Instance(), nullptr);
}

// The text export and import of every weight editor open beside the
// project, as the workbook exports do, not in the folder the program was
// started from.
TEST_F(WeightEditorTest, TextFileDialogsOpenBesideTheProject) {
    const QString folder = QString::fromStdString(GetProjectDirectory());
    ASSERT_FALSE(folder.isEmpty());
    // The project folder must differ from the working directory, or a dialog opened in the working
    // directory would pass too.
    ASSERT_NE(fs::path(folder.toStdString()), fs::current_path());
    // Each opener returns its editor as the shared WeightEditor type, so one loop drives all four.
    const std::vector<std::pair<const char*, std::function<dialogs::WeightEditor*()>>> editors = {
        {"leak", [&] { doc->OpenLeakWeight(nullptr); return static_cast<dialogs::WeightEditor*>(CDlgLeakWeight::Instance()); }},
        {"parts", [&] { doc->OpenPartsWeight(nullptr); return static_cast<dialogs::WeightEditor*>(CDlgPartsWeight::Instance()); }},
        {"ST(In) parts",
         [&] { doc->OpenStPartsWeight(nullptr); return static_cast<dialogs::WeightEditor*>(CDlgStPartsWeight::Instance()); }},
        {"target cavity",
         [&] {
             doc->OpenTargetCavityWeight(nullptr);
             return static_cast<dialogs::WeightEditor*>(CDlgTargetCavityWeight::Instance());
         }},
    };
    for (const auto& [what, open] : editors) {
        SCOPED_TRACE(what);
        dialogs::WeightEditor* editor = open();
        ASSERT_NE(editor, nullptr);
        // Each command id runs with the request list cleared first, so exactly one file dialog
        // request is counted for it.
        for (int command : {51207, 51206}) {
            Scripted().files.requests.clear();
            editor->RunCommand(command);  // cancelled
            ASSERT_EQ(Scripted().files.requests.size(), 1u) << command;
            EXPECT_EQ(Scripted().files.requests.front().directory, folder) << command;
        }
    }
}

class WeightEditorScreens : public WeightEditorTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        // Skips before the base SetUp builds anything.
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        WeightEditorTest::SetUp();
    }
    void Save(QWidget& w, const QString& name) {
        // A fixed size keeps every image the same; processEvents lays the widget out before grab.
        w.resize(760, 520);
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(folder + "/" + name + ".png"));
    }
    QString folder;
};

TEST_F(WeightEditorScreens, Editors) {
    int first = 0, second = 0, firstGroup = 0, secondGroup = 0;
    ASSERT_NO_FATAL_FAILURE(DoorSealLeaks(first, second, firstGroup, secondGroup));
    CVmVecFunc* perBand = project->GetPartLeakWeights(secondGroup);
    // Per-band weights make the grid show "f" in the screenshot.
    for (int b = 0; b < perBand->GetDataCount(); ++b) perBand->DataValue(b, second) = 0.1 * (b + 1);
    Save(OpenLeak(), "leak-weight-edit");
    Save(OpenLeak(project->GetProcess(PROC_BASE)), "leak-weight-readonly");
    doc->OpenTargetCavityWeight(nullptr);
    Save(*CDlgTargetCavityWeight::Instance(), "target-cavity-weight");
    // Closing and deleting first makes the next OpenLeak build a new editor under language 17.
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    App().SetLanguage(17);
    Save(OpenLeak(), "leak-weight-jpn");
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    App().SetLanguage(9);
    // The exported workbook, for LibreOffice to render.
    doc->OpenLeakWeight(nullptr);
    CDlgLeakWeight::Instance()->OnExcel();
    ASSERT_FALSE(opened.empty());
    // Overwrites any copy from an earlier run.
    fs::copy_file(opened.back(), folder.toStdString() + "/LeakWeight.xlsx", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace shelltest
