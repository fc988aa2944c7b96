// The parts-group editor on the sample: new groups and their ids, the
// picker's moves, pruning, the common-group chooser, renaming, deleting, OK
// through the modeller, closing without OK, and the parts-list workbook.
#include "ConfigDialogsFixture.h"

#include "dialogs/CDlgSelCommonPartsGroup.h"
#include "dialogs/CDlgSelectSubsystem.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/widgets/CColorComboBox.h"
#include "platform/framework/MainFrame.h"
#include "shell/widgets/CDlgProgress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

TAG_PARTSGROUP Group(const std::string& id, int common = -1) {
    TAG_PARTSGROUP g;
    g.id = id;
    g.name = id;
    g.commonIndex = common;
    return g;
}

std::unique_ptr<CTRELVAProject> ProjectOf(const std::vector<TAG_PARTSGROUP>& groups) {
    auto project = std::make_unique<CTRELVAProject>(0);
    for (const auto& g : groups) project->AddPart(g);
    return project;
}

std::vector<int> Commons(const CTRELVAProject& project) {
    std::vector<int> list;
    for (int g = 0; g < project.GetPartCount(); ++g) list.push_back(project.GetPart(g)->commonIndex);
    return list;
}

TEST(PartsGroupRules, NewGroupIds) {
    std::vector<TAG_PARTSGROUP> all;
    for (int n = 1; n <= 99; ++n) all.push_back(Group("#UP" + std::string(n < 10 ? "0" : "") + std::to_string(n)));
    const struct {
        std::vector<TAG_PARTSGROUP> groups;
        std::string id;
    } cases[] = {
        {{}, "#UP01"},
        {{Group("#UP01"), Group("#UP02"), Group("#UP04")}, "#UP03"},
        {{Group("P03"), Group("UP1"), Group("#UP1")}, "#UP01"},
        {all, "#UP100"},
    };
    for (const auto& c : cases) EXPECT_EQ(CDlgSetPartsGroup::MakeGroupId(*ProjectOf(c.groups)), c.id);
}

TEST(PartsGroupRules, DeletingAGroupKeepsTheOthersIndicesRight) {
    // 0 A; 1 shares A; 2 C; 3 shares C; 4 shares A.
    const std::vector<TAG_PARTSGROUP> groups = {Group("A"), Group("B", 0), Group("C"), Group("D", 2), Group("E", 0)};
    const struct {
        int deleted;
        std::vector<int> commons;
    } cases[] = {
        {0, {-1, -1, 1, -1}},
        {1, {-1, -1, 1, 0}},
        {2, {-1, 0, -1, 0}},
        {4, {-1, 0, -1, 2}},
    };
    for (const auto& c : cases) {
        const auto project = ProjectOf(groups);
        project->RemovePart(c.deleted);
        EXPECT_EQ(Commons(*project), c.commons) << c.deleted;
    }
}

TEST(PartsGroupRules, ChooserOffersNoChains) {
    // 0 A (shared by 1); 1 shares A; 2 C (shared by 3); 3 shares C; 4 E alone.
    const auto project = ProjectOf({Group("A"), Group("B", 0), Group("C"), Group("D", 2), Group("E")});
    const struct {
        int group;
        std::vector<int> offered;
    } cases[] = {{0, {1, 4}}, {2, {3, 4}}, {4, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(CDlgSelCommonPartsGroup::Candidates(*project, c.group), c.offered) << c.group;
}

TEST(PartsGroupRules, PartsListWorkbookPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/a.b/PartsList", "/home/a.b/PartsList.xlsx"},
        {"/x/list.xls", "/x/list.xlsx"},
        {"/x/list.xlsx", "/x/list.xlsx"},
        {"/x/my.list.xls", "/x/my.list.xlsx"},
    };
    for (const auto& [chosen, path] : cases) EXPECT_EQ(CDlgSetPartsGroup::PartsListWorkbookPath(chosen), path);
}

class PartsGroupTest : public ConfigDialogsTest {
protected:
    CDlgSetPartsGroup& OpenEditor() {
        doc->SetPartsGroup();
        CDlgSetPartsGroup* dlg = CDlgSetPartsGroup::Instance();
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    int PartIndex(const std::string& id) { return project->FindPartIndex(id); }
    int Plate(const std::string& name) { return project->FindSubsystemIndex(name, SUBSYSTEM_PLATE); }
    std::vector<int> Reached(const std::vector<int>& plates) {
        std::vector<int> cavities;
        for (int p : plates)
            if (const TAG_CAVITYFACE* face = project->FindCavityFace(p))
                for (int c : {face->cavity, face->cavity2})
                    if (c != -1 && std::find(cavities.begin(), cavities.end(), c) == cavities.end()) cavities.push_back(c);
        std::sort(cavities.begin(), cavities.end());
        return cavities;
    }
    static std::vector<int> Cavities(const TAG_PARTSGROUP& g) {
        std::vector<int> all = g.frontCavities;
        all.insert(all.end(), g.backCavities.begin(), g.backCavities.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }
    // Picks a plate in the open picker as the user does.
    void Pick(const QString& name) {
        CDlgSelectSubsystem* picker = CDlgSelectSubsystem::Instance();
        ASSERT_NE(picker, nullptr);
        picker->Combo()->setCurrentIndex(picker->Combo()->findText(name));
        picker->OnOK();
    }
    int Listed(CDlgSetPartsGroup& dlg, const QString& id) {
        for (int row = 0; row < dlg.GroupList()->rowCount(); ++row)
            if (dlg.GroupList()->GetItemText(row, 1) == id) return row;
        return -1;
    }
    // The common-group chooser (51205) of the selected group, ticking `other` and confirming.
    static void ShareInChooser(CDlgSetPartsGroup& dlg, int other) {
        Scripted().modals.script = [other](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("51601");
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->data(Qt::UserRole).toInt() == other) list->item(row)->setCheckState(Qt::Checked);
            d.findChild<QAbstractButton*>("1")->click();
            return d.result();
        };
        dlg.RunCommand(51205);
    }
    size_t BaseTlColumns() { return static_cast<size_t>(project->GetProcess(PROC_BASE)->FindTL()->GetSubsystemCount()); }
};

TEST_F(PartsGroupTest, NewGroupsTakeTheFirstFreeIdAndAUnusedName) {
    CDlgSetPartsGroup& dlg = OpenEditor();
    EXPECT_FALSE(dlg.GetDlgItem(51202)->isEnabled());
    EXPECT_TRUE(dlg.findChild<QLabel*>(QStringLiteral("label4"))->isHidden()) << "editable: no note";
    Scripted().modals.script = [&](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>("1044");
        auto* ok = d.findChild<QAbstractButton*>("1");
        EXPECT_FALSE(ok->isEnabled());
        edit->setText("Door Trim");  // twice in the sample
        ok->click();
        EXPECT_TRUE(Shown(IDS_GROUP_NAME_USED));
        EXPECT_EQ(d.result(), 0);
        // Return in the name field presses OK.
        d.show();
        edit->setText("Roof Liner Extra");
        QTest::keyClick(edit, Qt::Key_Return);
        return d.result();
    };
    const int before = project->GetPartCount();
    dlg.RunCommand(51201);
    ASSERT_EQ(project->GetPartCount(), before + 1);
    EXPECT_EQ(project->GetPart(before)->id, "#UP01");
    EXPECT_EQ(project->GetPart(before)->name, "Roof Liner Extra");
    EXPECT_TRUE(dlg.IsChanged());
    // The new group is selected, in view, and ready for its plates.
    const int row = Listed(dlg, "#UP01");
    ASSERT_GE(row, 0);
    EXPECT_EQ(dlg.GroupList()->currentRow(), row);
    EXPECT_EQ(dlg.GetSelectedGroup(), before);
    EXPECT_TRUE(dlg.GetDlgItem(51203)->isEnabled());
    dlg.show();
    QApplication::processEvents();
    const QRect shown = dlg.GroupList()->visualItemRect(dlg.GroupList()->item(row, 0));
    EXPECT_TRUE(dlg.GroupList()->viewport()->rect().contains(shown)) << "row " << row;
}

TEST_F(PartsGroupTest, PickerMovesPlatesAndPruningKeepsReachedCavities) {
    const int front = PartIndex("P03"), rear = PartIndex("P13");
    ASSERT_GE(front, 0);
    ASSERT_GE(rear, 0);
    CDlgSetPartsGroup& dlg = OpenEditor();
    ASSERT_TRUE(dlg.SelectGroup(front));
    dlg.RunCommand(51203);
    CDlgSelectSubsystem* picker = CDlgSelectSubsystem::Instance();
    ASSERT_NE(picker, nullptr);
    // The group's own plates are greyed.
    const int own = picker->Combo()->findText("Front Door_L");
    EXPECT_EQ(picker->Combo()->ItemColor(own), QColor(206, 206, 206));

    // A plate of the group itself: nothing, no message.
    const size_t messages = Scripted().messages.shown.size();
    Pick("Front Door_L");
    EXPECT_EQ(Scripted().messages.shown.size(), messages);
    EXPECT_FALSE(dlg.IsChanged());

    // A plate of another group moves, with one message, and its cavities come along.
    Pick("Rear Door_L");
    EXPECT_EQ(Scripted().messages.shown.size(), messages + 1);
    EXPECT_TRUE(Shown(IDS_PLATE_MOVED));
    const TAG_PARTSGROUP& to = *project->GetPart(front);
    const TAG_PARTSGROUP& from = *project->GetPart(rear);
    EXPECT_NE(std::find(to.plates.begin(), to.plates.end(), Plate("Rear Door_L")), to.plates.end());
    EXPECT_EQ(from.plates, std::vector<int>{Plate("Rear Door_R")});
    EXPECT_EQ(Cavities(from), Reached(from.plates));
    EXPECT_EQ(dlg.MemberList()->count(), 3);
    EXPECT_TRUE(dlg.IsChanged());
    EXPECT_EQ(picker->Combo()->ItemColor(picker->Combo()->findText("Rear Door_L")), QColor(206, 206, 206));

    // The last plate removed: no cavities stay.
    ASSERT_TRUE(dlg.SelectGroup(rear));
    dlg.MemberList()->setCurrentRow(0);
    EXPECT_TRUE(dlg.GetDlgItem(51204)->isEnabled());
    dlg.RunCommand(51204);
    EXPECT_TRUE(project->GetPart(rear)->plates.empty());
    EXPECT_TRUE(Cavities(*project->GetPart(rear)).empty());

    // Cancel closes the picker.
    picker->OnCancel();
    EXPECT_EQ(CDlgSelectSubsystem::Instance(), nullptr);
}

TEST_F(PartsGroupTest, ChooserRenameAndReadOnlyMode) {
    const int front = PartIndex("P03"), rear = PartIndex("P13");
    CDlgSetPartsGroup& dlg = OpenEditor();
    ASSERT_TRUE(dlg.SelectGroup(front));
    // The rear door trim shares the front's parts: it leaves the group list.
    ShareInChooser(dlg, rear);
    EXPECT_EQ(project->GetPart(rear)->commonIndex, front);
    EXPECT_EQ(Listed(dlg, "P13"), -1);
    ASSERT_TRUE(dlg.SelectGroup(front));
    EXPECT_EQ(dlg.CommonList()->count(), 1);
    EXPECT_EQ(dlg.MemberList()->count(), 4);  // both doors of both rows

    // Renames: a listed row's name is refused, an empty one ignored, a new one taken.
    const int row = Listed(dlg, "P03");
    const std::string name = project->GetPart(front)->name;
    const auto rename = [&](const QString& text) { dlg.GroupList()->OnEndLabelEdit({row, 0, 1000, text}); };
    const int other = Listed(dlg, "P01");
    ASSERT_GE(other, 0);
    rename(dlg.GroupList()->GetItemText(other, 0));
    EXPECT_TRUE(Shown(IDS_GROUP_NAME_DUPLICATE));
    rename("");
    EXPECT_EQ(project->GetPart(front)->name, name);
    rename("Door Trim Front");
    EXPECT_EQ(project->GetPart(front)->name, "Door Trim Front");
    EXPECT_EQ(dlg.GroupList()->GetItemText(row, 0), "Door Trim Front");

    // Read-only: edits are off, OK closes without raising the stage.
    CDlgSetPartsGroup::Dismiss();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const unsigned stage = project->GetStage();
    CDlgSetPartsGroup* readOnly = CDlgSetPartsGroup::OpenDialog(true, nullptr);
    for (int id = 51201; id <= 51206; ++id) EXPECT_FALSE(readOnly->GetDlgItem(id)->isEnabled()) << id;
    EXPECT_TRUE(readOnly->GetDlgItem(51207)->isEnabled());
    EXPECT_FALSE(readOnly->GroupList()->IsEditColumn(0));
    // ... and a line says why.
    const auto* note = readOnly->findChild<QLabel*>(QStringLiteral("label4"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    readOnly->RunCommand(IDOK);
    EXPECT_EQ(project->GetStage(), stage);
}

// A change kept only in memory: closing must ask (Cancel keeps the document open).
bool CloseAsks(CTRELVADoc& doc) {
    Scripted().messages.answers = {IDCANCEL};
    return doc.IsModified() && !doc.SaveModified();
}

TEST_F(PartsGroupTest, ACommonGroupEditAndARenameAreKeptAndAskToBeSaved) {
    const int front = PartIndex("P03"), rear = PartIndex("P13");
    CDlgSetPartsGroup& dlg = OpenEditor();
    ASSERT_TRUE(dlg.SelectGroup(front));
    doc->SetModifiedFlag(false);
    ShareInChooser(dlg, rear);
    ASSERT_EQ(project->GetPart(rear)->commonIndex, front);
    EXPECT_TRUE(CloseAsks(*doc));

    // Limits of every kind keyed by the group's "<id> <name>" follow a rename.
    const struct {
        CVmUnfixVecFunc* (CTRELVAProject::*limits)(int);
        int upper;
        double value;
    } limits[] = {
        {&CTRELVAProject::GetPartsTlLimits, 1, 42.0},   {&CTRELVAProject::GetPartsTlLimits, 0, 12.0},
        {&CTRELVAProject::GetStTlLimits, 1, 38.0},      {&CTRELVAProject::GetStTlLimits, 0, 9.0},
        {&CTRELVAProject::GetPanelDlfLimits, 1, 0.3},   {&CTRELVAProject::GetPanelDlfLimits, 0, 0.004},
    };
    for (const auto& l : limits) (project->*l.limits)(l.upper)->DataValue(3, front) = l.value;
    CProcess* base = project->GetProcess(PROC_BASE);
    const double tl = base->FindTL()->DataValue(3, front);
    doc->SetModifiedFlag(false);
    dlg.GroupList()->OnEndLabelEdit({Listed(dlg, "P03"), 0, 1000, QStringLiteral("Door Trim Front")});
    ASSERT_EQ(project->GetPart(front)->name, "Door Trim Front");
    for (const auto& l : limits) EXPECT_EQ((project->*l.limits)(l.upper)->DataValue(3, front), l.value) << l.value;
    EXPECT_EQ(base->FindTL()->GetSubsystem(front), "P03 Door Trim Front");
    EXPECT_EQ(base->FindTL()->DataValue(3, front), tl);
    CMElementList partsSpl;
    ASSERT_GT(base->FindResultsOfType(RT_PARTS_SPL, partsSpl), 0);
    for (CMElement* f : partsSpl)
        EXPECT_EQ(static_cast<CVmVecFunc*>(f)->GetSubsystem(front), "P03 Door Trim Front") << f->GetName();
    EXPECT_TRUE(CloseAsks(*doc));
}

TEST_F(PartsGroupTest, OkBringsTheBaseInLineThroughTheModeller) {
    ASSERT_LT(project->GetStage(), 24u);
    CDlgSetPartsGroup& dlg = OpenEditor();
    ASSERT_TRUE(dlg.SelectGroup(PartIndex("P03")));
    dlg.RunCommand(51203);
    Pick("Rear Door_L");
    Scripted().modals.script = [&](QDialog& d) {
        d.findChild<QLineEdit*>("1044")->setText("Extra Group");
        d.findChild<QAbstractButton*>("1")->click();
        return d.result();
    };
    dlg.RunCommand(51201);
    doc->SetModifiedFlag(false);
    // Leaving while the modeller computes the Base asks about that, and what
    // its cancel leaves (No: it goes on).
    QString asked;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!asked.isEmpty() || !CDlgProgress::GetProgress()) return;
        Scripted().messages.shown.clear();
        Scripted().messages.answers.push_front(IDNO);
        App().GetMainWnd()->close();
        asked = Scripted().messages.shown.empty() ? QStringLiteral("nothing") : Scripted().messages.shown.back().text;
    });
    timer.start();
    dlg.RunCommand(IDOK);
    timer.stop();
    EXPECT_EQ(asked, framework::MessageText(IDS_LEAVE_DURING_PARTS_GROUP_UPDATE));
    EXPECT_EQ(CDlgSetPartsGroup::Instance(), nullptr);
    EXPECT_EQ(CDlgSelectSubsystem::Instance(), nullptr);
    EXPECT_EQ(project->GetStage(), 24u);
    EXPECT_EQ(BaseTlColumns(), static_cast<size_t>(project->GetPartCount()));
    EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), project->GetPartCount());
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(PartsGroupTest, ClosingWithoutOkLeavesAConsistentProject) {
    const unsigned stage = project->GetStage();
    CDlgSetPartsGroup& dlg = OpenEditor();
    Scripted().messages.answers = {IDYES};
    dlg.DeleteGroup(PartIndex("P01"));
    ASSERT_EQ(PartIndex("P01"), -1);
    doc->SetModifiedFlag(false);
    dlg.close();  // the close box
    EXPECT_EQ(CDlgSetPartsGroup::Instance(), nullptr);
    EXPECT_EQ(BaseTlColumns(), static_cast<size_t>(project->GetPartCount()));
    EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), project->GetPartCount());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(project->GetStage(), stage);
}

// Bringing the Base in line with edited groups that is cancelled (the
// progress window's Cancel, or Exit -> Yes) changes nothing of the Base: it
// keeps the TL, parts SPL and weights of the groups as they were, the edited
// groups stay, marked modified, the editor says so and stays open with its
// changes still to be brought in line, and the stage is not raised. Its OK or
// close box then brings the Base in line. Leaving after it asks about the
// editor's changes, and No there closes it without computing them; an editor
// opened again while the project stays knows that they are still to be made.
TEST_F(PartsGroupTest, ACancelledBaseUpdateKeepsTheBaseAndTheEditorOpenWithItsChanges) {
    CProcess* base = project->GetProcess(PROC_BASE);
    const std::string file = doc->GetPathName().toStdString();
    const auto onDisk = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string saved = onDisk();
    // ClosingNoThenCancel: No at the editor's question as the project closes
    // (it closes as its close box does), then Cancel: the closing stops.
    enum class Way { OkThenCancel, CloseBoxThenCancel, ClosingNoThenCancel, OkThenExitYes };
    for (const Way way : {Way::OkThenCancel, Way::CloseBoxThenCancel, Way::ClosingNoThenCancel, Way::OkThenExitYes}) {
        SCOPED_TRACE(static_cast<int>(way));
        const unsigned stage = project->GetStage();
        CDlgSetPartsGroup& dlg = OpenEditor();
        const std::string title = dlg.windowTitle().toStdString();
        Scripted().messages.answers = {IDYES};
        dlg.DeleteGroup(0);
        const CVmUnfixVecFunc* tl = base->FindTL();
        ASSERT_NE(tl, nullptr);
        const std::vector<double> tlValues = tl->GetValues();
        const size_t tlColumns = BaseTlColumns();
        ASSERT_EQ(tlColumns, static_cast<size_t>(project->GetPartCount()) + 1);
        const int weights = project->GetPartsWeight()->GetSubsystemCount();
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        // Leaving: Yes, the cancel's and the editor's boxes, No at the
        // editor's question, No at the project's.
        if (way == Way::OkThenExitYes) Scripted().messages.answers = {IDYES, IDOK, IDOK, IDNO, IDNO};
        if (way == Way::ClosingNoThenCancel) Scripted().messages.answers = {IDNO};
        bool stopped = false;
        const int closes = WhileRunning(
            [&] {
                if (way == Way::ClosingNoThenCancel) return App().SaveAllModified() ? 1 : 0;
                if (way == Way::CloseBoxThenCancel) dlg.close();
                else dlg.RunCommand(IDOK);
                return 0;
            },
            [&] {
                CDlgProgress* progress = CDlgProgress::GetProgress();
                if (stopped || !progress || !progress->Text(2).startsWith(QStringLiteral("Calculating Initial TL")) ||
                    progress->Text(1).isEmpty())
                    return;
                stopped = true;
                if (way == Way::OkThenExitYes) App().GetMainWnd()->close();
                else framework::FindControlAs<QAbstractButton>(progress, IDCANCEL)->click();
            });
        ASSERT_TRUE(stopped);
        EXPECT_EQ(closes, 0) << "the closing went on";
        std::vector<QString> expected;
        if (way == Way::OkThenExitYes) expected.push_back(framework::MessageText(IDS_LEAVE_DURING_PARTS_GROUP_UPDATE));
        if (way == Way::ClosingNoThenCancel) expected.push_back(framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {title}));
        expected.insert(expected.end(), {framework::MessageText(2149), framework::MessageText(IDS_PARTS_GROUPS_NOT_IN_LINE)});
        if (way == Way::OkThenExitYes) {
            ASSERT_TRUE(QTest::qWaitFor([] { return !App().GetMainDocument(); }, 10000)) << "the program stayed";
            expected.push_back(framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {title}));
            std::vector<QString> shown;
            for (const auto& m : Scripted().messages.shown) shown.push_back(m.text);
            ASSERT_EQ(shown.size(), expected.size() + 1) << "no save prompt";
            shown.pop_back();
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(CDlgSetPartsGroup::Instance(), nullptr);
            EXPECT_TRUE(onDisk() == saved) << "No at the save prompt wrote nothing";
            RestartProgram();
            continue;
        }
        std::vector<QString> shown;
        for (const auto& m : Scripted().messages.shown) shown.push_back(m.text);
        EXPECT_EQ(shown, expected);
        ASSERT_EQ(CDlgSetPartsGroup::Instance(), &dlg) << "the editor went with its changes not in line";
        EXPECT_TRUE(dlg.HasUnappliedChanges());
        EXPECT_EQ(base->FindTL(), tl) << "the Base's own TL";
        EXPECT_EQ(tl->GetValues(), tlValues);
        EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), weights);
        EXPECT_TRUE(doc->IsModified()) << "the edited groups are not in the file";
        EXPECT_EQ(project->GetStage(), stage);
        if (way == Way::OkThenCancel) {
            // Closing the project: No at the editor's question closes it
            // without computing, Cancel at the project's keeps the project;
            // the editor opened again still knows.
            Scripted().messages.answers = {IDNO, IDCANCEL};
            Scripted().messages.shown.clear();
            EXPECT_FALSE(App().SaveAllModified());
            ASSERT_EQ(Scripted().messages.shown.size(), 2u);
            EXPECT_EQ(Scripted().messages.shown[0].text, framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {title}));
            EXPECT_EQ(CDlgSetPartsGroup::Instance(), nullptr);
            EXPECT_EQ(tl->GetValues(), tlValues) << "No computed";
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(OpenEditor().HasUnappliedChanges());
        }
        // The changes are still to be brought in line: the same way again does it.
        CDlgSetPartsGroup& again = *CDlgSetPartsGroup::Instance();
        Scripted().messages.shown.clear();
        if (way == Way::CloseBoxThenCancel) again.close();
        else again.RunCommand(IDOK);
        EXPECT_EQ(CDlgSetPartsGroup::Instance(), nullptr);
        EXPECT_TRUE(Scripted().messages.shown.empty());
        EXPECT_EQ(BaseTlColumns(), static_cast<size_t>(project->GetPartCount()));
        EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), project->GetPartCount());
        EXPECT_EQ(project->GetStage(), way == Way::CloseBoxThenCancel ? stage : 24u);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PartsGroupTest, PartsListWorkbook) {
    CDlgSetPartsGroup& dlg = OpenEditor();
    const fs::path dir = WorkDir() / "parts-list";
    fs::create_directories(dir);
    Scripted().files.answers = {{QString::fromStdString((dir / "my.list.xls").string())}};
    dlg.RunCommand(1153);
    const fs::path saved = dir / "my.list.xlsx";
    ASSERT_TRUE(fs::exists(saved));
    // As LibreOffice saves it: WorkbookEdits.ThePartsListAsLibreOfficeSavesItHoldsItsIdsAndNames.
    ExpectPartsList(*project, saved);
}


// The parts list written by the editor with its tabs turned into spaces, as
// some editors do: the import refuses it, naming the line, before the failure
// message, and every group stays as it was. The refusal is grabbed in English
// and Japanese when TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(PartsGroupTest, APartsListWhoseTabsBecameSpacesIsRefusedAndTheGroupsStay) {
    CDlgSetPartsGroup& dlg = OpenEditor();
    const fs::path file = WorkDir() / "PartsList.txt";
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    dlg.RunCommand(51207);
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(text.substr(0, 6), "#PART\t");
    std::replace(text.begin(), text.end(), '\t', ' ');
    const fs::path spaces = WorkDir() / "spaces.txt";
    std::ofstream(spaces, std::ios::binary) << text;
    std::vector<std::string> before;
    for (int g = 0; g < project->GetPartCount(); ++g) before.push_back(project->GetPart(g)->id);

    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(spaces.string())}};
        dlg.RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        const QString refusal = Scripted().messages.shown[0].text;
        EXPECT_TRUE(refusal.contains(QStringLiteral("#PART ") + QString::fromStdString(before[0])));
        EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
        std::vector<std::string> after;
        for (int g = 0; g < project->GetPartCount(); ++g) after.push_back(project->GetPart(g)->id);
        EXPECT_EQ(after, before);
        if (dir && *dir) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("TRELVA"), refusal, QMessageBox::Ok);
            box.show();
            QApplication::processEvents();
            EXPECT_TRUE(box.grab().save(QStringLiteral("%1/parts-list-refused-%2.png").arg(QString::fromLocal8Bit(dir), suffix)));
        }
    }
    App().SetLanguage(9);
}


// --- screenshots (TRELVA_SCREENSHOT_DIR names a folder) ------------------------------------------

TEST_F(PartsGroupTest, Screenshots) {
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
    const QString folder = QString::fromLocal8Bit(dir);
    auto save = [&](QWidget& w, const QString& name) {
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(folder + "/" + name + ".png"));
    };
    for (int language : {9, 17}) {
        App().SetLanguage(language);
        const QString suffix = language == 17 ? "-jpn" : "";
        CDlgSetPartsGroup& dlg = OpenEditor();
        Scripted().modals.script = [&](QDialog& d) {
            d.findChild<QLineEdit*>("1044")->setText(language == 17 ? "追加グループ" : "Roof Liner Extra");
            save(d, "parts-group-add" + suffix);
            d.findChild<QAbstractButton*>("1")->click();
            return d.result();
        };
        dlg.RunCommand(51201);
        dlg.RunCommand(51203);
        Pick("Front Door_L");
        save(dlg, "parts-groups" + suffix);
        save(*CDlgSelectSubsystem::Instance(), "parts-group-picker" + suffix);
        CDlgSetPartsGroup::Dismiss();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        save(*CDlgSetPartsGroup::OpenDialog(true, nullptr), "parts-groups-read-only" + suffix);
        CDlgSetPartsGroup::Dismiss();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    App().SetLanguage(9);
}

}  // namespace
}  // namespace shelltest
