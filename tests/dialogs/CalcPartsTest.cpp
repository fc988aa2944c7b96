// The calculation set-up on the sample: the group checks, the text file, the
// limits workbook round trip through LibreOffice, TL limits derived from IL
// limits, the client notification, and the adjustment options. Screenshots
// of the dialogs of parts groups and calculation set-up when
// TRELVA_SCREENSHOT_DIR names a folder.
#include "ConfigDialogsFixture.h"
#include "DialogsWorld.h"

#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSelCommonPartsGroup.h"
#include "dialogs/CDlgSelectSubsystem.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/ToolDialog.h"
#include "dialogs/excel/CExcelTlLimit.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/ProjectTypes.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellSeams.h"
#include "shell/widgets/CColorComboBox.h"

#include <QAbstractButton>
#include <QTest>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

TEST(LimitsWorkbook, CellNames) {
    const std::tuple<int, int, std::string> cases[] = {
        {5, 4, "D5"}, {1, 26, "Z1"}, {1, 27, "AA1"}, {65536, 5, "E65536"}, {3, 52, "AZ3"}};
    for (const auto& [row, col, name] : cases) EXPECT_EQ(CExcelTlLimit::CellName(row, col), name);
}

// Records the client notifications and passes everything else on.
class RecordingServices : public model::AppServices {
public:
    explicit RecordingServices(model::AppServices& inner) : inner_(inner) {}
    std::string LanguageString(int id) override { return inner_.LanguageString(id); }
    void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }
    void ShowMessageId(int id) override { inner_.ShowMessageId(id); }
    CTRELVAProject* MainProject() override { return inner_.MainProject(); }
    std::string MainDocumentPath() override { return inner_.MainDocumentPath(); }
    int NotifyClientWindow(int code) override {
        codes.push_back(code);
        return inner_.NotifyClientWindow(code);
    }
    void LockApp() override { inner_.LockApp(); }
    void UnlockApp() override { inner_.UnlockApp(); }
    bool GetBandAverageAc(std::vector<double>& out, CProcess& process, int lo, int hi) override {
        return inner_.GetBandAverageAc(out, process, lo, hi);
    }
    model::AppServices& Inner() { return inner_; }
    std::vector<int> codes;

private:
    model::AppServices& inner_;
};

class CalcPartsTest : public ConfigDialogsTest {
protected:
    void SetUp() override {
        ConfigDialogsTest::SetUp();
        editor = InstallPathOpener();
    }
    void TearDown() override {
        ConfigDialogsTest::TearDown();
        workbook::InstallFileOpener(nullptr);
    }
    CDlgSelCalcParts& OpenCalcParts() {
        doc->SelectCalcParts();
        CDlgSelCalcParts* dlg = CDlgSelCalcParts::Instance();
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    static QTreeWidgetItem* Row(CDlgSelCalcParts& dlg, int group) {
        for (int row = 0; row < dlg.GroupList()->topLevelItemCount(); ++row)
            if (dlg.GroupList()->topLevelItem(row)->data(0, Qt::UserRole).toInt() == group)
                return dlg.GroupList()->topLevelItem(row);
        return nullptr;
    }
    static void CheckOnly(CDlgSelCalcParts& dlg, const std::vector<int>& groups) {
        for (int row = 0; row < dlg.GroupList()->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = dlg.GroupList()->topLevelItem(row);
            const int g = item->data(0, Qt::UserRole).toInt();
            item->setCheckState(0, std::find(groups.begin(), groups.end(), g) != groups.end() ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The user's edit of the shown workbook, saved over it (the program's
    // writer: the limits workbook as LibreOffice saves it is read in the one
    // LibreOffice run of WorkbookEditsTest.cpp).
    void EditShownWorkbook(const std::function<void(workbook::Workbook&)>& change) {
        editor->open = [change](const std::string& path) {
            workbook::Workbook book = workbook::ReadWorkbookFile(path);
            change(book);
            workbook::WriteXlsx(book, path);
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
        };
    }
    // The window the program shows a message in, on a screen of 800 x 560:
    // it fits the screen, and so does its OK button. Saved as <name>.png when
    // TRELVA_SCREENSHOT_DIR names a folder.
    static void GrabMessage(const QString& message, const QString& name,
                            unsigned type = framework::MB_OK | framework::MB_ICONEXCLAMATION) {
        const QRect small(0, 0, 800, 560);
        const std::unique_ptr<QDialog> window = framework::MakeMessageWindow(message, type, nullptr, small);
        window->show();
        QApplication::processEvents();
        EXPECT_LE(window->frameGeometry().height(), small.height()) << name.toStdString();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            const QRect at(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(at)) << name.toStdString();
        }
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        EXPECT_TRUE(window->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(dir), name)));
    }
    // The last stand-alone part with front and back cavities.
    int TwoSidedPart() {
        for (int g = project->GetPartCount() - 1; g >= 0; --g) {
            const TAG_PARTSGROUP* p = project->GetPart(g);
            if (p->commonIndex == -1 && !p->frontCavities.empty() && !p->backCavities.empty()) return g;
        }
        return -1;
    }
    PathOpener* editor = nullptr;
};

// The sample's two "Door Glass" groups can be told apart in the list.
TEST_F(CalcPartsTest, SameNamedGroupsCarryTheirIds) {
    CDlgSelCalcParts& dlg = OpenCalcParts();
    QStringList texts;
    for (int row = 0; row < dlg.GroupList()->topLevelItemCount(); ++row)
        texts << dlg.GroupList()->topLevelItem(row)->text(0);
    for (const char* name : {"P04 Door Glass", "P14 Door Glass", "A-Pillar Trim"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name << ": " << texts.join(", ").toStdString();
    EXPECT_EQ(texts.removeDuplicates(), 0);
}

TEST_F(CalcPartsTest, ChecksFollowSharersAndNoneCheckedIsRefused) {
    const int front = project->FindPartIndex("P03"), rear = project->FindPartIndex("P13");
    project->GetPart(rear)->commonIndex = front;
    CDlgSelCalcParts& dlg = OpenCalcParts();
    EXPECT_EQ(Row(dlg, rear), nullptr);
    ASSERT_NE(Row(dlg, front), nullptr);

    // Nothing checked: 2169, every group deselected, the dialog stays.
    CheckOnly(dlg, {});
    dlg.RunCommand(IDOK);
    EXPECT_TRUE(Shown(IDS_NO_GROUP_CHECKED));
    EXPECT_EQ(CDlgSelCalcParts::Instance(), &dlg);
    for (int g = 0; g < project->GetPartCount(); ++g) EXPECT_EQ(project->GetPart(g)->calcFlag, 0) << g;

    // The front door's row selects the rear door too; showing it lists both doors' plates.
    CheckOnly(dlg, {front});
    dlg.GroupList()->setCurrentItem(Row(dlg, front));
    EXPECT_EQ(dlg.PlateList()->topLevelItemCount(), 4);
    EXPECT_GT(dlg.CavityList()->topLevelItemCount(), 0);
    EXPECT_TRUE(dlg.StoreChecks());
    EXPECT_EQ(project->GetPart(rear)->calcFlag, 1);

    // The choice goes to "CalcPartsList.txt" and comes back.
    const QString file = QString::fromStdString((WorkDir() / "CalcPartsList.txt").string());
    Scripted().files.answers = {{file}};
    dlg.RunCommand(51207);
    CheckOnly(dlg, {project->FindPartIndex("P01")});
    dlg.StoreChecks();
    Scripted().files.answers = {{file}};
    dlg.RunCommand(51206);
    EXPECT_EQ(Row(dlg, front)->checkState(0), Qt::Checked);
    EXPECT_EQ(Row(dlg, project->FindPartIndex("P01"))->checkState(0), Qt::Unchecked);
    // Stored by OK.
    EXPECT_EQ(project->GetPart(rear)->calcFlag, 0);
    dlg.RunCommand(IDOK);
    EXPECT_EQ(project->GetPart(rear)->calcFlag, 1);
    EXPECT_EQ(project->GetPart(project->FindPartIndex("P01"))->calcFlag, 0);
}

// A hand-edited "CalcPartsList.txt" through the import button: what the
// reader does not take as written is listed in one message after the import,
// and a file that is no UTF-8 text is refused, the choice left as it was,
// before the dialog's failure message. Both messages are grabbed in English
// and Japanese when TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(CalcPartsTest, TextImportListsWhatItDidNotTakeAndRefusesWhatItCannotRead) {
    CDlgSelCalcParts& dlg = OpenCalcParts();
    const int p01 = project->FindPartIndex("P01");
    const int p02 = project->FindPartIndex("P02");
    CheckOnly(dlg, {p01, p02});
    ASSERT_TRUE(dlg.StoreChecks());
    project->GetPartsTlLimits(1)->SetAllValues(45.0);
    const fs::path exported = WorkDir() / "CalcPartsList.txt";
    Scripted().files.answers = {{QString::fromStdString(exported.string())}};
    dlg.RunCommand(51207);
    std::ifstream in(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // A byte-order mark, the tabs of P01's third band line turned into
    // spaces, an empty line slipped in after its fourth, and a block of a part
    // the project does not hold.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines[0].substr(0, 4), "P01\t");
    std::replace(lines[4].begin(), lines[4].end(), '\t', ' ');
    lines.insert(lines.begin() + 6, "");
    std::string edited = "\xEF\xBB\xBF";
    for (const std::string& line : lines) edited += line + "\r\n";
    edited += "P99\tGhost\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n100\t\t1\t\r\n";
    const fs::path hand = WorkDir() / "hand-edited.txt";
    const fs::path sjis = WorkDir() / "shift-jis.txt";
    std::ofstream(hand, std::ios::binary) << edited;
    std::ofstream(sjis, std::ios::binary) << "\x83\x5F\x83\x62\tX\r\n";

    const auto grab = [](const QString& message, const QString& name) { GrabMessage(message, name); };
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        CheckOnly(dlg, {p02});
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(hand.string())}};
        dlg.RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        const QString listed = Scripted().messages.shown[0].text;
        EXPECT_TRUE(listed.contains(QString::fromStdString(hand.string())));
        EXPECT_TRUE(listed.contains(QStringLiteral("P99")));
        EXPECT_EQ(listed.count(QLatin1Char('\n')), 3) << listed.toStdString();  // the heading and three lines
        EXPECT_EQ(Row(dlg, p01)->checkState(0), Qt::Checked);  // read through the byte-order mark
        EXPECT_EQ(Row(dlg, p02)->checkState(0), Qt::Checked);
        grab(listed, QStringLiteral("text-import-notes-%1").arg(suffix));

        CheckOnly(dlg, {p01});
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(sjis.string())}};
        dlg.RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
        EXPECT_EQ(Row(dlg, p01)->checkState(0), Qt::Checked);  // nothing changed
        EXPECT_EQ(Row(dlg, p02)->checkState(0), Qt::Unchecked);
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-refused-%1").arg(suffix));

        // A lower limit typed above an upper one left as written: the
        // refusal says what the project holds there (57.35, shown "57.4").
        const double held = project->GetPartsTlLimits(1)->DataValue(0, p01);
        project->GetPartsTlLimits(1)->DataValue(0, p01) = 57.35;
        const fs::path crossed = WorkDir() / "crossed.txt";
        std::ofstream(crossed, std::ios::binary) << "P01\tX\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n100\t\t57.4\t60\r\n";
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(crossed.string())}};
        dlg.RunCommand(51206);
        project->GetPartsTlLimits(1)->DataValue(0, p01) = held;
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("57.35")));
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-crossed-%1").arg(suffix));

        // A named pipe chosen in the open dialog is refused at once, by name
        // (a read that waited for a writer would end the program by the alarm).
        const fs::path pipe = WorkDir() / ("pipe-" + std::string(suffix) + ".txt");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(pipe.string())}};
        ::alarm(20);
        dlg.RunCommand(51206);
        ::alarm(0);
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QString::fromStdString(pipe.string())));
        EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
        EXPECT_EQ(Row(dlg, p01)->checkState(0), Qt::Checked);  // nothing changed
        EXPECT_EQ(Row(dlg, p02)->checkState(0), Qt::Unchecked);
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-pipe-%1").arg(suffix));

        // A file over the bound of its kind (sparse: nothing is written), and a
        // parts list holding a name longer than a part's name may be.
        const fs::path huge = WorkDir() / ("huge-" + std::string(suffix) + ".txt");
        std::ofstream(huge, std::ios::binary).close();
        fs::resize_file(huge, project::TextReader::kMostFileBytes + 1);
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(huge.string())}};
        dlg.RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("256 MB")));
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-too-large-%1").arg(suffix));
        fs::remove(huge);
        const fs::path longName = WorkDir() / ("long-name-" + std::string(suffix) + ".txt");
        std::ofstream(longName, std::ios::binary)
            << "#PART\tP01\t" << std::string(project::kMostNameBytes + 1, 'n') << "\t-1\r\n\r\n\r\n\r\n";
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(longName.string()), 0);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("4096")));
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-name-too-long-%1").arg(suffix));

        // A weight file naming a cavity the project does not hold: the column is listed.
        const fs::path weights = WorkDir() / "TargetCavityWeight.txt";
        std::ofstream(weights, std::ios::binary) << "Freq.[Hz]\tAttic\r\n100\t2\r\n";
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadTargetCavityWeightFile(weights.string()), 1);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("Attic")));
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-name-%1").arg(suffix));

        // A target weight file that reads as re-spelled, though one field
        // keeps the program's trailing zero ("1.50"): the field kept as the
        // written number spelled shorter ("0.7" over a stored 0.701) may be
        // typed, and is named with what to type to store it.
        {
            std::vector<int> targets;
            project->GetTargetCavities(targets);
            ASSERT_FALSE(targets.empty());
            CVmVecFunc* weight = project->GetTargetCavityWeight();
            std::vector<double> before;
            for (int b = 0; b < project->GetBandCount(); ++b) before.push_back(weight->DataValue(b, targets[0]));
            std::ofstream file(weights, std::ios::binary | std::ios::trunc);
            file << "Freq.[Hz]\t" << project->GetCavity(targets[0])->name << "\r\n";
            for (int b = 0; b < project->GetBandCount(); ++b) {
                weight->DataValue(b, targets[0]) = b == 0 ? 0.701 : b == 2 ? 1.5 : 1.0;
                file << project::FormatG(project->GetFrequency(b)) << "\t"
                     << (b == 0 ? "0.7" : b == 1 ? "5" : b == 2 ? "1.50" : "1") << "\r\n";
            }
            file.close();
            Scripted().messages.shown.clear();
            EXPECT_EQ(CProjectManager(project).ReadTargetCavityWeightFile(weights.string()), 1);
            ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
            EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("0.700")));
            EXPECT_EQ(weight->DataValue(0, targets[0]), 0.701);
            EXPECT_EQ(weight->DataValue(1, targets[0]), 5.0);
            grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-kept-as-written-%1").arg(suffix));
            for (int b = 0; b < project->GetBandCount(); ++b) weight->DataValue(b, targets[0]) = before[static_cast<std::size_t>(b)];
        }

        // A long listing (30 lines and the count of the others) scrolls in a window that fits the screen.
        std::string heading = "Freq.[Hz]", band = "100";
        for (int k = 0; k < 40; ++k) {
            heading += "\tAttic Space Behind The Rear Seat Number " + std::to_string(k);
            band += "\t2";
        }
        std::ofstream(weights, std::ios::binary) << heading << "\r\n" << band << "\r\n";
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadTargetCavityWeightFile(weights.string()), 1);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        EXPECT_EQ(Scripted().messages.shown[0].text.count(QLatin1Char('\n')), 31);
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-long-%1").arg(suffix));
    }
    // A parts list that repeats an id and holds a stray line (read last: it
    // replaces the sample's parts).
    const fs::path parts = WorkDir() / "PartsList.txt";
    std::ofstream(parts, std::ios::binary) << "Parts of the front doors\r\n#PART\tP01\tDoor\t-1\r\n\r\n\r\n\r\n"
                                              "#PART\tP01\tDoor again\t-1\r\n\r\n\r\n\r\n";
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(parts.string()), 1);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-parts-%1").arg(suffix));
    }
    EXPECT_EQ(project->GetPartCount(), 1);
    // A parts list whose id a spreadsheet program changed ("P01" saved as
    // "P1"): the new id holds the very part that goes, whose limits and
    // weights would be lost. Without a user the file is refused; in the
    // window the user is asked, and No changes nothing.
    const fs::path respelled = WorkDir() / "PartsList-respelled.txt";
    std::ofstream(respelled, std::ios::binary) << "#PART\tP1\tDoor\t-1\r\n\r\n\r\n\r\n";
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(respelled.string()), 0);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-ids-refused-%1").arg(suffix));
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDNO};
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(respelled.string(), true), CProjectManager::kDeclined);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        EXPECT_EQ(Scripted().messages.shown[0].type & 0xF, unsigned{framework::MB_YESNO});
        GrabMessage(Scripted().messages.shown[0].text, QStringLiteral("text-import-ids-asked-%1").arg(suffix),
                    Scripted().messages.shown[0].type);
        EXPECT_EQ(project->GetPart(0)->id, "P01");
        // Another part in its place is read, and said.
        std::ofstream(respelled, std::ios::binary) << "#PART\tP09\tRoof liner\t-1\r\n\r\n\r\n\r\n";
        Scripted().messages.shown.clear();
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(respelled.string()), 1);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-import-parts-replaced-%1").arg(suffix));
        std::ofstream(respelled, std::ios::binary) << "#PART\tP01\tDoor\t-1\r\n\r\n\r\n\r\n";
        EXPECT_EQ(CProjectManager(project).ReadPartsListFile(respelled.string()), 1);
        std::ofstream(respelled, std::ios::binary) << "#PART\tP1\tDoor\t-1\r\n\r\n\r\n\r\n";
    }
    App().SetLanguage(9);
}

// The text import goes into what the dialog holds: the checks show the
// file's parts and its limits wait beside them, so the project keeps its own
// until OK, and Cancel leaves it as it was (a limit read for 1000 Hz stayed
// stored for the next calculation after Cancel). An export meanwhile writes
// what OK would store. The notes name the parts the file deselects, and a
// limit that is no number over no limit stays "no limit", never the
// program's mark 308 or -307.
TEST_F(CalcPartsTest, TextImportWaitsForOkAndCancelLeavesTheProjectAsItWas) {
    const int p01 = project->FindPartIndex("P01"), p02 = project->FindPartIndex("P02");
    CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
    CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
    upper->SetAllValues(45.0);
    lower->SetAllValues(-307.0);
    const fs::path file = WorkDir() / "CalcPartsList.txt";
    std::ofstream(file, std::ios::binary)
        << "P01\tDash\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n100\t\t40.0\tn/a\r\n\r\n";
    const auto import = [&](CDlgSelCalcParts& dlg) {
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(file.string())}};
        dlg.RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        const QString notes = Scripted().messages.shown[0].text;
        EXPECT_TRUE(notes.contains(QStringLiteral(": P02"))) << notes.toStdString();
        EXPECT_TRUE(notes.contains(QStringLiteral("\"n/a\" is not a number; the value stays no limit"))) << notes.toStdString();
        EXPECT_FALSE(notes.contains(QStringLiteral("307"))) << notes.toStdString();
        EXPECT_EQ(Row(dlg, p01)->checkState(0), Qt::Checked);
        EXPECT_EQ(Row(dlg, p02)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(upper->DataValue(0, p01), 45.0);  // held until OK
        EXPECT_EQ(project->GetPart(p02)->calcFlag, 1);
    };

    CDlgSelCalcParts* dlg = &OpenCalcParts();
    CheckOnly(*dlg, {p01, p02});
    ASSERT_TRUE(dlg->StoreChecks());
    import(*dlg);
    dlg->RunCommand(IDCANCEL);
    EXPECT_EQ(CDlgSelCalcParts::Instance(), nullptr);
    EXPECT_EQ(upper->DataValue(0, p01), 45.0);
    EXPECT_EQ(project->GetPart(p01)->calcFlag, 1);
    EXPECT_EQ(project->GetPart(p02)->calcFlag, 1);

    dlg = &OpenCalcParts();
    import(*dlg);
    // The limits workbook shown meanwhile holds the file's limit, and OK reads
    // it back, untouched, on top of the import.
    int shown = 0;
    editor->open = [&](const std::string& path) {
        const workbook::Workbook book = workbook::ReadWorkbookFile(path);
        const workbook::Sheet* tl = book.FindSheet("TL");
        ASSERT_NE(tl, nullptr);
        double value = 0.0;
        for (int row = 1; row <= tl->MaxRow(); ++row)
            for (int col = 1; col <= 5; ++col) shown += tl->GetNumber(row, col, value) && value == 40.0;
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    };
    Scripted().messages.answers = {IDOK};
    dlg->RunCommand(51201);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(upper->DataValue(0, p01), 45.0);
    const fs::path exported = WorkDir() / "exported.txt";
    Scripted().files.answers = {{QString::fromStdString(exported.string())}};
    dlg->RunCommand(51207);
    std::ifstream in(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("P01\t", 0), 0u);
    EXPECT_NE(text.find("\t40.0\t"), std::string::npos);
    EXPECT_EQ(upper->DataValue(0, p01), 45.0);
    dlg->RunCommand(IDOK);
    EXPECT_EQ(CDlgSelCalcParts::Instance(), nullptr);
    EXPECT_EQ(upper->DataValue(0, p01), 40.0);
    EXPECT_EQ(upper->DataValue(1, p01), 45.0);
    EXPECT_EQ(lower->DataValue(0, p01), -307.0);
    EXPECT_EQ(project->GetPart(p01)->calcFlag, 1);
    EXPECT_EQ(project->GetPart(p02)->calcFlag, 0);

    // A held import whose checks are the project's still holds limits that
    // only OK stores: closing the project asks about it.
    dlg = &OpenCalcParts();
    EXPECT_FALSE(dlg->HasUnappliedChanges());
    Scripted().messages.shown.clear();
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    dlg->RunCommand(51206);
    EXPECT_EQ(Row(*dlg, p01)->checkState(0), Qt::Checked);
    EXPECT_EQ(Row(*dlg, p02)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(dlg->HasUnappliedChanges());
    dlg->RunCommand(IDCANCEL);

    // The notes and the refusal of a weight file chosen for the list, in both languages.
    const fs::path weights = WorkDir() / "PartsWeight.txt";
    ASSERT_EQ(CProjectManager(project).WritePartsWeightFile(weights.string()), 1);
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        dlg = &OpenCalcParts();
        CheckOnly(*dlg, {p01, p02});
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(file.string())}};
        dlg->RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << suffix;
        GrabMessage(Scripted().messages.shown[0].text, QStringLiteral("text-import-held-notes-%1").arg(suffix));
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(weights.string())}};
        dlg->RunCommand(51206);
        ASSERT_EQ(Scripted().messages.shown.size(), 2u) << suffix;
        EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("PartsWeight.txt ("))) << suffix;
        GrabMessage(Scripted().messages.shown[0].text, QStringLiteral("text-import-other-kind-%1").arg(suffix));
        dlg->RunCommand(IDCANCEL);
    }
    App().SetLanguage(9);
}

TEST_F(CalcPartsTest, OkRaisesTheStageAndTellsTheClient) {
    RecordingServices recorder(model::Context().Services());
    model::Context().SetServices(&recorder);
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {0});
    dlg.RunCommand(IDOK);
    model::Context().SetServices(&recorder.Inner());
    EXPECT_EQ(CDlgSelCalcParts::Instance(), nullptr);
    EXPECT_EQ(recorder.codes, std::vector<int>{NOTIFY_CALC_PARTS_CONFIRMED});
    EXPECT_EQ(project->GetStage(), 40u);
    EXPECT_EQ(project->GetTlLimitSource(), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(Shown(IDS_ASK_EDIT_LIMITS));
}

TEST_F(CalcPartsTest, TlLimitsDerivedFromIlLimits) {
    const int g = TwoSidedPart();
    ASSERT_GE(g, 0);
    for (int c = 0; c < project->GetCavityCount(); ++c) {
        project->GetIlLimits(c, 1)->SetAllValues(30.0);
        project->GetIlLimits(c, 0)->SetAllValues(10.0);
    }
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {g});
    dlg.Item<QAbstractButton>(51702)->setChecked(true);
    dlg.RunCommand(IDOK);
    EXPECT_EQ(project->GetTlLimitSource(), 1);
    const CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
    const CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
    for (int b = 0; b < project->GetBandCount(); ++b) {
        // Both sides bounded: each side's IL margin moves the TL bound by the same amount.
        EXPECT_LT(upper->DataValue(b, g), model::kNoUpperLevel) << b;
        EXPECT_GT(lower->DataValue(b, g), model::kNoLowerLevel) << b;
        EXPECT_NEAR(upper->DataValue(b, g) - lower->DataValue(b, g), 2 * (30.0 - 10.0), 1e-6) << b;
    }
    // Other parts are not touched.
    const int other = g == 0 ? 1 : 0;
    EXPECT_EQ(upper->DataValue(0, other), model::kNoUpperLevel);
}

TEST_F(CalcPartsTest, LimitsRoundTripReadsEveryBlock) {
    const int nb = project->GetBandCount();
    ASSERT_EQ(nb % 2, 0);  // the even band count that made the old walk stop
    const int first = 0, second = TwoSidedPart();
    ASSERT_GT(second, first);
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {first, second});
    project->GetPartsTlLimits(1)->DataValue(0, first) = 307.95;
    project->GetPartsTlLimits(0)->DataValue(0, first) = -306.96;
    const int cavity = project->GetPart(second)->frontCavities.front();
    EditShownWorkbook([&](workbook::Workbook& book) {
        workbook::Sheet& tl = *book.FindSheet("TL");
        EXPECT_EQ(tl.GetText(2, 2), project->GetPart(first)->id);
        // The limits with all their digits, shown rounded.
        EXPECT_EQ(tl.GetText(4, 4), "307.95");
        EXPECT_EQ(tl.GetText(4, 5), "-306.96");
        EXPECT_EQ(tl.Get(4, 4).format, "0.0");
        const int next = 2 + nb + 3;
        EXPECT_EQ(tl.GetText(next, 2), project->GetPart(second)->id);
        tl.SetNumber(next + 2, 4, 55.5);     // the second part, band 0
        tl.SetNumber(next + 1 + nb, 5, 12);  // its last band
        workbook::Sheet& il = *book.FindSheet("IL");
        const int ilNext = 2 + nb + 4;
        il.SetNumber(ilNext + 3, 4, 40.0);   // front upper, band 0
        workbook::Sheet& alpha = *book.FindSheet("Alpha");
        alpha.SetNumber(ilNext + 3, 4, 1.5);
        alpha.SetNumber(ilNext + 4, 4, -0.2);
        workbook::Sheet& sip = *book.FindSheet("Dissipation of ST(In)");
        EXPECT_EQ(sip.GetText(3, 3), "Dissipation of ST(In)");
        sip.SetNumber(4, 4, 0.005);
    });
    Scripted().messages.answers = {IDOK};
    dlg.RunCommand(51201);
    ASSERT_TRUE(dlg.Limits().IsShown());
    dlg.RunCommand(IDOK);
    EXPECT_EQ(CDlgSelCalcParts::Instance(), nullptr);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, second), 55.5);
    EXPECT_EQ(project->GetPartsTlLimits(0)->DataValue(nb - 1, second), 12.0);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(1, second), model::kNoUpperLevel);
    // Cells the user left as the export wrote them keep the limits: a limit
    // set just inside the range stays set, though it shows "308.0" or "-307.0".
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, first), 307.95);
    EXPECT_EQ(project->GetPartsTlLimits(0)->DataValue(0, first), -306.96);
    EXPECT_EQ(project->GetSipDlfLimits(1)->DataValue(0), 0.005);
    // Every front cavity of the part takes the side's limits at the part's columns.
    const CVmUnfixVecFunc* il = project->GetProcess(PROC_BASE)->FindIL(project->GetCavity(cavity)->name);
    std::vector<int> columns;
    std::vector<double> areas;
    GetPartSubsystemColumns(columns, areas, *il, second);
    ASSERT_FALSE(columns.empty());
    for (int column : columns) {
        EXPECT_EQ(project->GetIlLimits(cavity, 1)->DataValue(0, column), 40.0);
        EXPECT_EQ(project->GetIlLimits(cavity, 0)->DataValue(0, column), model::kNoLowerLevel);
        EXPECT_EQ(project->GetAcLimits(cavity)->DataValue(0, column), 1.0);
        EXPECT_EQ(project->GetAcLimits(cavity)->DataValue(1, column), 0.0);
    }
}

// The IL and Alpha sheets show each side's limits as the mean of its
// cavities. Read back untouched, twice, the workbook changes no cavity's
// limits and no byte of the project, whether the side's cavities hold equal
// limits (the state one edit of the side leaves, whose mean comes back a few
// ulps off) or different ones (whose mean is none of them). A changed side
// value goes to every cavity of the side; one that would stand out of order
// with a limit a cavity keeps is refused, naming its cell.
TEST_F(CalcPartsTest, LimitsReadBackUntouchedChangeNothing) {
    int g = -1;
    for (int p = 0; p < project->GetPartCount() && g < 0; ++p)
        if (project->GetPart(p)->frontCavities.size() >= 2) g = p;
    ASSERT_GE(g, 0) << "a part with two front cavities";
    const std::vector<int> cavities = project->GetPart(g)->frontCavities;
    const int nb = project->GetBandCount();
    // The part's columns of a cavity's limit functions.
    const auto columnsOf = [&](int cavity) {
        std::vector<int> columns;
        std::vector<double> areas;
        GetPartSubsystemColumns(columns, areas, *project->GetProcess(PROC_BASE)->FindIL(project->GetCavity(cavity)->name), g);
        return columns;
    };
    const auto setLimits = [&](int cavity, double upper, double lower, double alpha) {
        for (int column : columnsOf(cavity))
            for (int b = 0; b < nb; ++b) {
                project->GetIlLimits(cavity, 1)->DataValue(b, column) = upper + 0.01 * b;
                project->GetIlLimits(cavity, 0)->DataValue(b, column) = lower;
                project->GetAcLimits(cavity)->DataValue(b, column) = alpha;
            }
    };
    // Opens the set-up, shows the workbook and reads it back by OK; the
    // user's save leaves the file as written (`edit` may change cells).
    const auto roundTrip = [&](const std::function<void(workbook::Workbook&)>& edit) {
        editor->open = [edit](const std::string& path) {
            if (edit) {
                workbook::Workbook book = workbook::ReadWorkbookFile(path);
                edit(book);
                workbook::WriteXlsx(book, path);
            }
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
        };
        CDlgSelCalcParts& dlg = OpenCalcParts();
        CheckOnly(dlg, {g});
        Scripted().messages.answers = {IDOK, IDOK, IDOK, IDCANCEL};
        dlg.RunCommand(51201);
        dlg.RunCommand(IDOK);
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto bytes = [&] {
        archive::Archive ar;
        project->Serialize(ar);
        return ar.TakeBuffer();
    };
    const struct {
        const char* name;
        double upper[2], lower[2], alpha[2];
    } states[] = {
        {"equal", {57.37, 57.37}, {12.3, 12.3}, {0.37, 0.37}},
        {"unequal", {50.0, 60.17}, {10.0, 30.0}, {0.3, 0.51}},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        for (std::size_t i = 0; i < cavities.size(); ++i)
            setLimits(cavities[i], state.upper[i % 2], state.lower[i % 2], state.alpha[i % 2]);
        roundTrip({});  // the set-up's first OK raises the stage
        const std::vector<std::uint8_t> before = bytes();
        for (int pass = 0; pass < 2; ++pass) {
            roundTrip({});
            EXPECT_TRUE(bytes() == before) << "pass " << pass;
            for (std::size_t i = 0; i < cavities.size(); ++i)
                for (int column : columnsOf(cavities[i])) {
                    EXPECT_EQ(project->GetIlLimits(cavities[i], 1)->DataValue(1, column), state.upper[i % 2] + 0.01);
                    EXPECT_EQ(project->GetIlLimits(cavities[i], 0)->DataValue(0, column), state.lower[i % 2]);
                    EXPECT_EQ(project->GetAcLimits(cavities[i])->DataValue(0, column), state.alpha[i % 2]);
                }
        }
    }
    // Only the changed upper limit of band 0 goes to the side's cavities; each keeps its own lower limit.
    const int row = 2 + 3;  // the first part's first band row
    roundTrip([&](workbook::Workbook& book) { book.FindSheet("IL")->SetNumber(row, 4, 40.5); });
    for (std::size_t i = 0; i < cavities.size(); ++i)
        for (int column : columnsOf(cavities[i])) {
            EXPECT_EQ(project->GetIlLimits(cavities[i], 1)->DataValue(0, column), 40.5);
            EXPECT_EQ(project->GetIlLimits(cavities[i], 0)->DataValue(0, column), states[1].lower[i % 2]);
            EXPECT_EQ(project->GetIlLimits(cavities[i], 1)->DataValue(1, column), states[1].upper[i % 2] + 0.01);
        }
    // An upper limit below the lower limit a cavity keeps (30) is refused, naming the cell.
    const std::vector<std::uint8_t> before = bytes();
    Scripted().messages.shown.clear();
    roundTrip([&](workbook::Workbook& book) { book.FindSheet("IL")->SetNumber(row, 4, 25.0); });
    EXPECT_TRUE(bytes() == before);
    bool named = false;
    for (const auto& m : Scripted().messages.shown)
        named = named || (m.text.startsWith(framework::MessageText(
                              IDS_LIMIT_SIDE_OUT_OF_ORDER, {std::string("IL"), CExcelTlLimit::CellName(row, 4), std::string("25")})) &&
                          m.text.contains(QStringLiteral(" 30 ")));
    EXPECT_TRUE(named);

    // Only an edit pins a band: TL limits the project holds crossed (57.35
    // and 57.38, both shown "57.4"), left as written, are refused as held,
    // not pinned at 57.4 by an untouched round trip.
    project->GetPartsTlLimits(1)->DataValue(3, g) = 57.35;
    project->GetPartsTlLimits(0)->DataValue(3, g) = 57.38;
    const std::vector<std::uint8_t> crossed = bytes();
    Scripted().messages.shown.clear();
    roundTrip({});
    EXPECT_TRUE(bytes() == crossed);
    EXPECT_TRUE(Shown(IDS_LIMITS_CROSSED_ADVICE));
    project->GetPartsTlLimits(1)->DataValue(3, g) = model::kNoUpperLevel;
    project->GetPartsTlLimits(0)->DataValue(3, g) = model::kNoLowerLevel;

    // A side's lower limit typed as its upper limit shows (57.4 over a held
    // 57.36) pins the band: the pinned upper limit goes to every cavity of
    // the side with the typed lower one.
    for (int cavity : cavities)
        for (int column : columnsOf(cavity)) project->GetIlLimits(cavity, 1)->DataValue(2, column) = 57.36;
    roundTrip([&](workbook::Workbook& book) { book.FindSheet("IL")->SetNumber(row + 2, 5, 57.4); });
    for (int cavity : cavities)
        for (int column : columnsOf(cavity)) {
            EXPECT_EQ(project->GetIlLimits(cavity, 1)->DataValue(2, column), 57.4);
            EXPECT_EQ(project->GetIlLimits(cavity, 0)->DataValue(2, column), 57.4);
        }
}

TEST_F(CalcPartsTest, TextInALimitCellIsAReadError) {
    const int first = 0, second = TwoSidedPart();
    ASSERT_GT(second, first);
    const int nb = project->GetBandCount();
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {first, second});
    EditShownWorkbook([&](workbook::Workbook& book) {
        workbook::Sheet& tl = *book.FindSheet("TL");
        tl.SetNumber(4, 4, 70.0);
        tl.SetText(2 + nb + 3 + 2, 4, "abc");
    });
    Scripted().messages.answers = {IDOK, IDOK, IDOK, IDCANCEL};
    const double firstBefore = project->GetPartsTlLimits(1)->DataValue(0, first);
    dlg.RunCommand(51201);
    const unsigned stage = project->GetStage();
    dlg.RunCommand(IDOK);
    EXPECT_EQ(CDlgSelCalcParts::Instance(), &dlg);
    EXPECT_EQ(project->GetStage(), stage);
    // Nothing of a workbook that cannot be read whole is applied.
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, first), firstBefore);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, second), model::kNoUpperLevel);
    const std::string cell = CExcelTlLimit::CellName(2 + nb + 3 + 2, 4);
    bool named = false;
    for (const auto& m : Scripted().messages.shown)
        named = named || (m.text.contains("\"TL\"") && m.text.contains(QString::fromStdString(cell)) && m.text.contains("abc"));
    EXPECT_TRUE(named);
    EXPECT_TRUE(Shown(IDS_LIMITS_READ_FAILED));
    EXPECT_FALSE(dlg.Limits().IsShown());  // the question again, answered Cancel
}

// OK with the limits workbook not saved since its export: Cancel at the
// question to save it is the user's choice, so no failure follows; the
// question about the workbook comes again (Cancel there drops it), and
// nothing of the project changed.
TEST_F(CalcPartsTest, CancelAtTheUnsavedLimitsWorkbookIsNoFailure) {
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {0});
    Scripted().messages.answers = {IDOK};
    dlg.RunCommand(51201);
    ASSERT_TRUE(dlg.Limits().IsShown());
    const double before = project->GetPartsTlLimits(1)->DataValue(0, 0);
    const unsigned stage = project->GetStage();
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDCANCEL, IDCANCEL};  // 2231, then 2173
    dlg.RunCommand(IDOK);
    EXPECT_TRUE(Shown(IDS_WORKBOOK_NOT_SAVED));
    EXPECT_FALSE(Shown(IDS_LIMITS_READ_FAILED)) << "Cancel is a choice, not a failure";
    EXPECT_TRUE(Shown(IDS_ASK_EDIT_LIMITS));
    EXPECT_EQ(Scripted().messages.shown.size(), 2u);
    EXPECT_FALSE(dlg.Limits().IsShown());
    EXPECT_EQ(CDlgSelCalcParts::Instance(), &dlg);
    EXPECT_EQ(project->GetStage(), stage);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, 0), before);
}

TEST_F(CalcPartsTest, AfterARefusedReadTheUsersCorrectionInTheSameWorkbookIsRead) {
    const int first = 0;
    const int nb = project->GetBandCount();
    CDlgSelCalcParts& dlg = OpenCalcParts();
    CheckOnly(dlg, {first});
    EditShownWorkbook([&](workbook::Workbook& book) {
        workbook::Sheet& tl = *book.FindSheet("TL");
        tl.SetNumber(4, 4, 70.0);
        tl.SetText(4 + nb - 1, 4, "7O");  // a typo in the same block
    });
    std::string shown;
    int opened = 0;
    editor->open = [&, typed = editor->open](const std::string& path) {
        shown = path;
        ++opened;
        typed(path);
    };
    Scripted().messages.answers = {IDOK, IDOK, IDOK, IDOK};
    dlg.RunCommand(51201);
    ASSERT_EQ(opened, 1);
    const unsigned stage = project->GetStage();
    dlg.RunCommand(IDOK);
    EXPECT_TRUE(Shown(IDS_LIMITS_READ_FAILED));
    EXPECT_EQ(CDlgSelCalcParts::Instance(), &dlg);
    EXPECT_TRUE(dlg.Limits().IsShown()) << "OK at the question keeps the workbook the user is correcting";
    EXPECT_EQ(opened, 1) << "no fresh export over the user's edits";
    // The limits button pressed again says which workbook waits, where it
    // is, and that the dialog's OK reads it.
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDOK};
    dlg.RunCommand(51201);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(Scripted().messages.shown.size(), 2u);
    const QString pending = Scripted().messages.shown.back().text;
    EXPECT_TRUE(pending.contains(framework::MessageText(IDS_LIMITS_PENDING))) << pending.toStdString();
    EXPECT_TRUE(pending.contains(QString::fromStdString(shown))) << pending.toStdString();
    EXPECT_TRUE(dlg.Limits().IsShown());

    // The user corrects the cell in that workbook and saves it; OK reads it.
    workbook::Workbook book = workbook::ReadWorkbookFile(shown);
    double kept = 0.0;
    EXPECT_TRUE(book.FindSheet("TL")->GetNumber(4, 4, kept));
    EXPECT_EQ(kept, 70.0) << "the user's edit is still there";
    book.FindSheet("TL")->SetNumber(4 + nb - 1, 4, 70.0);
    workbook::WriteXlsx(book, shown);
    fs::last_write_time(shown, fs::last_write_time(shown) + std::chrono::seconds(4));
    dlg.RunCommand(IDOK);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, first), 70.0);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(nb - 1, first), 70.0);
    EXPECT_GE(project->GetStage(), std::max(stage, 40u));
}

TEST_F(CalcPartsTest, LimitsFollowAPartsGroupChange) {
    // The exchange object outlives a parts-group change, which replaces the limit functions.
    CExcelTlLimit limits(project);
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = 1;
    CDlgSetPartsGroup* groupEditor = CDlgSetPartsGroup::OpenDialog(false, nullptr);
    Scripted().messages.answers = {IDYES};
    groupEditor->DeleteGroup(project->FindPartIndex("P01"));
    groupEditor->RunCommand(IDOK);
    const int g = project->FindPartIndex("P03");
    EditShownWorkbook([&](workbook::Workbook& book) {
        workbook::Sheet& tl = *book.FindSheet("TL");
        const int row = 2 + g * (project->GetBandCount() + 3);
        EXPECT_EQ(tl.GetText(row, 2), "P03");
        tl.SetNumber(row + 2, 4, 66.0);
    });
    ASSERT_TRUE(limits.ExportToExcel());
    ASSERT_TRUE(limits.ImportFromExcel());
    EXPECT_EQ(project->GetPartsTlLimits(1)->GetSubsystemCount(), project->GetPartCount());
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, g), 66.0);
}

// The parts-group editor's import of a list whose id a spreadsheet program
// changed ("P03" saved as "3", the same group): the user is asked, No leaves
// the groups and their limits as they were, Yes reads the file.
TEST_F(CalcPartsTest, PartsGroupImportAsksBeforeARespelledIdReplacesItsGroup) {
    const int p03 = project->FindPartIndex("P03");
    project->GetPartsTlLimits(1)->DataValue(0, p03) = 61.5;
    const fs::path path = WorkDir() / "PartsList-groups.txt";
    ASSERT_EQ(CProjectManager(project).WritePartsListFile(path.string()), 1);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("#PART\tP03\t");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "#PART\t3\t");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    CDlgSetPartsGroup* groups = CDlgSetPartsGroup::OpenDialog(false, nullptr);
    for (const int answer : {IDNO, IDYES}) {
        Scripted().messages.shown.clear();
        Scripted().files.answers = {{QString::fromStdString(path.string())}};
        Scripted().messages.answers = {answer};
        groups->RunCommand(51206);
        ASSERT_FALSE(Scripted().messages.shown.empty());
        EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("\"3\" in place of \"P03\"")));
        EXPECT_FALSE(Shown(IDS_OPERATION_FAILED)) << "No is a choice, not a failure";
        // Yes: the read's notes name the group it deleted and the one it added, first.
        ASSERT_EQ(Scripted().messages.shown.size(), answer == IDNO ? 1u : 2u);
        if (answer == IDYES) {
            const QString notes = Scripted().messages.shown[1].text;
            EXPECT_TRUE(notes.contains(framework::MessageText(IDS_TEXT_PARTS_REPLACED, {1, std::string("P03")})))
                << notes.toStdString();
        }
        EXPECT_EQ(project->FindPartIndex("P03") >= 0, answer == IDNO);
        if (answer == IDNO) {
            EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, p03), 61.5);
        }
    }
    EXPECT_EQ(project->GetPart(p03)->id, "3");
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A tool dialog stays in front of the main window with whatever it opens,
// comes forward when its step button is pressed again, and what it holds
// unapplied is asked about before the project closes (Exit, File > Close).
TEST_F(CalcPartsTest, ToolDialogsStayInReachAndExitAsksAboutWhatTheyHoldUnapplied) {
    framework::MainFrame* main = App().GetMainWnd();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }));
    CDlgSelCalcParts& dlg = OpenCalcParts();
    EXPECT_EQ(dlg.parentWidget(), main) << "opened without owner, it belongs to the main window";

    // The user works in the main window, then presses 5. Calculation Parts again.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }));
    doc->SelectCalcParts();
    EXPECT_EQ(CDlgSelCalcParts::Instance(), &dlg) << "no second dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dlg; })) << "not brought forward";

    // Its file dialog and the box after it (a folder chosen: refused) belong to it.
    Scripted().files.answers = {{QString::fromStdString(WorkDir().string())}};
    Scripted().files.parents.clear();
    Scripted().messages.shown.clear();
    dlg.RunCommand(51206);
    ASSERT_EQ(Scripted().files.parents.size(), 1u);
    EXPECT_EQ(Scripted().files.parents[0], &dlg);
    ASSERT_FALSE(Scripted().messages.shown.empty());
    EXPECT_EQ(Scripted().messages.shown.back().parent, &dlg);

    // Nothing changed: closing asks nothing about it.
    Scripted().messages.shown.clear();
    EXPECT_TRUE(App().SaveAllModified());
    EXPECT_TRUE(Scripted().messages.shown.empty());

    const int g = dlg.GroupList()->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    const int flag = project->GetPart(g)->calcFlag;
    const QString question =
        framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {dlg.windowTitle().toStdString()});
    struct Case {
        const char* what;
        std::deque<int> answers;  // the dialog's question, then the project's
        bool closes;              // the closing goes on
        bool open;                // the dialog is still open afterwards
        int stored;               // the group's flag afterwards
    };
    const Case cases[] = {
        {"Cancel keeps the program, the project and the dialog", {IDCANCEL}, false, true, flag},
        {"No closes the dialog without storing", {IDNO}, true, false, flag},
        {"Yes applies as OK does, then the project asks", {IDYES, IDCANCEL}, false, false, flag ? 0 : 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!CDlgSelCalcParts::Instance()) OpenCalcParts();
        CDlgSelCalcParts& open = *CDlgSelCalcParts::Instance();
        Row(open, g)->setCheckState(0, flag ? Qt::Unchecked : Qt::Checked);
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = c.answers;
        EXPECT_EQ(App().SaveAllModified(), c.closes);
        ASSERT_FALSE(Scripted().messages.shown.empty());
        EXPECT_EQ(Scripted().messages.shown[0].text, question);
        EXPECT_EQ(Scripted().messages.shown[0].parent, &open) << "asked in front of the dialog";
        EXPECT_EQ(CDlgSelCalcParts::Instance() != nullptr, c.open);
        EXPECT_EQ(project->GetPart(g)->calcFlag, c.stored);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GE(project->GetStage(), 40u) << "Yes completed the step";
    EXPECT_TRUE(Shown(AFX_IDP_ASK_TO_SAVE)) << "the project's own question followed";

    // A weight typed into a weight editor and not confirmed counts too.
    shell::Dialogs().OpenPartsWeight(nullptr);
    auto* weights = CDlgPartsWeight::Instance();
    ASSERT_NE(weights, nullptr);
    EXPECT_FALSE(weights->HasUnappliedChanges());
    weights->Grid().Model().setData(weights->Grid().Model().index(1, 3), QStringLiteral("4"), Qt::EditRole);
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDCANCEL};
    EXPECT_FALSE(App().SaveAllModified());
    ASSERT_FALSE(Scripted().messages.shown.empty());
    EXPECT_EQ(Scripted().messages.shown[0].text,
              framework::MessageText(IDS_TOOL_DIALOG_UNAPPLIED, {weights->windowTitle().toStdString()}));
    main->hide();
}

TEST_F(CalcPartsTest, AdjustmentOptions) {
    const struct {
        bool leaks;
        int kind, mode, exclude;           // stored before (-1: absent)
        bool includeShown, includeEnabled; // what the dialog shows
        int newKind, newMode;
        bool newInclude;
        int storedExclude;
        bool byEnter;  // confirmed with Enter (the default button) rather than a click on OK
    } cases[] = {
        {true, -1, -1, -1, false, true, 1, 2, true, 0, false},
        {true, 1, 1, 0, true, true, 0, 0, false, 1, true},
        {false, 0, 2, 0, false, false, 1, 1, true, 1, false},
    };
    for (const auto& c : cases) {
        CTRELVAProject& p = *project;
        if (!c.leaks) p.m_Leaks.clear();
        p.GetVmStdDataList().DeleteData(SD_MANUAL_ADJUST_KIND);
        p.GetVmStdDataList().DeleteData(SD_ADJUST_MODE);
        p.GetVmStdDataList().DeleteData(SD_EXCLUDE_LEAKS);
        if (c.kind >= 0) p.SetManualAdjustKind(c.kind);
        if (c.mode >= 0) p.SetAdjustMode(c.mode);
        if (c.exclude >= 0) p.SetIncludeLeaks(!c.exclude);
        Scripted().modals.script = [&](QDialog& d) {
            const auto button = [&](int id) { return d.findChild<QAbstractButton*>(QString::number(id)); };
            EXPECT_TRUE(button(51701 + std::max(c.kind, 0))->isChecked());
            EXPECT_TRUE(button(1160 + std::max(c.mode, 0))->isChecked());
            EXPECT_EQ(button(1152)->isChecked(), c.includeShown);
            EXPECT_EQ(button(1152)->isEnabled(), c.includeEnabled);
            button(51701 + c.newKind)->setChecked(true);
            button(1160 + c.newMode)->setChecked(true);
            if (c.includeEnabled) button(1152)->setChecked(c.newInclude);
            if (c.byEnter) {
                d.show();  // as the modal run shows it: only a shown default button takes Enter
                button(1160 + c.newMode)->setFocus();
                QTest::keyClick(button(1160 + c.newMode), Qt::Key_Return);
                EXPECT_EQ(d.result(), IDOK) << "Enter is OK, as in the other step dialogs";
            } else {
                button(1)->click();
            }
            return d.result();
        };
        doc->EditAdjOption();
        EXPECT_EQ(p.GetManualAdjustKind(), c.newKind);
        EXPECT_EQ(p.GetAdjustMode(), c.newMode);
        EXPECT_EQ(p.GetExcludeLeaks(), c.storedExclude);
        EXPECT_EQ(p.GetProcess(PROC_BASE)->GetExcludeLeaks(), c.storedExclude);
        EXPECT_GE(p.GetStage(), 30u);
    }
    // Cancel changes nothing.
    Scripted().modals.script = [](QDialog&) { return IDCANCEL; };
    const unsigned stage = project->GetStage();
    project->SetStage(20);
    doc->EditAdjOption();
    EXPECT_EQ(project->GetStage(), 20u);
    project->SetStage(stage);
}

class ConfigDialogScreens : public CalcPartsTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        CalcPartsTest::SetUp();
    }
    void Save(QWidget& w, const QString& name) {
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(folder + "/" + name + ".png"));
    }
    void Screens(const QString& suffix) {
        CDlgSetPartsGroup* groups = CDlgSetPartsGroup::OpenDialog(false, nullptr);
        groups->SelectGroup(project->FindPartIndex("P03"));
        groups->RunCommand(51203);
        CDlgSelectSubsystem* picker = CDlgSelectSubsystem::Instance();
        picker->Combo()->setCurrentIndex(picker->Combo()->findText("Rear Door_L"));
        Save(*groups, "parts-group-editor" + suffix);
        Save(*picker, "subsystem-picker" + suffix);
        Scripted().modals.script = [&](QDialog& d) {
            d.resize(d.size());
            Save(d, "common-groups" + suffix);
            return IDCANCEL;
        };
        groups->RunCommand(51205);
        Scripted().modals.script = [&](QDialog& d) {
            Save(d, "adjustment-options" + suffix);
            return IDCANCEL;
        };
        doc->EditAdjOption();
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        doc->SelectCalcParts();
        CDlgSelCalcParts* parts = CDlgSelCalcParts::Instance();
        parts->GroupList()->setCurrentItem(parts->GroupList()->topLevelItem(2));
        Save(*parts, "calculation-parts" + suffix);
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString folder;
};

TEST_F(ConfigDialogScreens, Dialogs) {
    Screens("");
    App().SetLanguage(17);
    Screens("-jpn");
    App().SetLanguage(9);
    // The limits workbook, for LibreOffice to render.
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = g < 3;
    CExcelTlLimit limits(project);
    std::string shown;
    editor->open = [&](const std::string& path) { shown = path; };
    ASSERT_TRUE(limits.ExportToExcel());
    fs::copy_file(shown, folder.toStdString() + "/Limits.xlsx", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace shelltest
