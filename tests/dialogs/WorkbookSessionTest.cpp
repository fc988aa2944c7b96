// Where a shown workbook lives and how it comes back, in the program on the
// sample: the export lands in the "Workbooks" folder beside the project and
// stays there; every message about it says where it is; a user who saves
// only after message 2231 has the same file read on Retry; without a program
// to open it the user opens it with any program and it is read back all the
// same; a saved file the read-back refuses as a whole is named with why and
// what to do; the parts-list export asks before it replaces an xlsx the
// typed name did not name.
#include "DialogsWorld.h"

#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/ToolDialog.h"
#include "dialogs/excel/CExcelTlLimit.h"
#include "dialogs/excel/ReadRefusal.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectTypes.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookLimits.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "RawWorkbook.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// The user's edit of a shown workbook, saved over it in the spreadsheet program.
void SaveEdit(const std::string& path, const std::function<void(workbook::Workbook&)>& change) {
    workbook::Workbook book = workbook::ReadWorkbookFile(path);
    change(book);
    const fs::path user = fs::path(path).parent_path() / "user-edit.xlsx";
    workbook::WriteXlsx(book, user.string());
    fs::copy_file(user, path, fs::copy_options::overwrite_existing);
    fs::remove(user);
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
}

struct NoProgram : workbook::FileOpener {
    std::vector<std::string>* asked;
    bool Open(const std::string& path) override {
        asked->push_back(path);
        return false;
    }
};

class WorkbookSessionTest : public DialogTest {
protected:
    CDlgTargetCavityWeight& OpenTargetCavities() {
        doc->OpenTargetCavityWeight(nullptr);
        return *CDlgTargetCavityWeight::Instance();
    }
    // The first target cavity's weight in band 1 becomes `value` in the saved file.
    static void EditTargetCavity(const std::string& path, double value) {
        SaveEdit(path, [&](workbook::Workbook& book) { book.FindSheet("Target Cavity")->SetNumber(4, 3, value, "0.00"); });
    }
    double TargetCavityWeight() const {
        return project->GetTargetCavityWeightValue(1, project->FindSubsystemIndex("Front Cabin-C", SUBSYSTEM_CAVITY));
    }
    // The shown message whose text holds that of the string.
    static QString ShownText(int id) {
        for (const auto& m : Scripted().messages.shown)
            if (m.text.contains(framework::MessageText(id))) return m.text;
        return {};
    }
    fs::path ExportFolder() const { return fs::path(GetProjectDirectory()) / "Workbooks"; }
};

TEST_F(WorkbookSessionTest, SavedAfterMessage2231TheRetryReadsTheSameFile) {
    CDlgTargetCavityWeight& dlg = OpenTargetCavities();
    // The user saves only when message 2231 reminds them, then presses Retry.
    Scripted().messages.answers = {IDOK, IDRETRY};
    Scripted().messages.onShow = [&](const QString& text) {
        if (text.contains(framework::MessageText(IDS_WORKBOOK_NOT_SAVED))) EditTargetCavity(opened.at(0), 0.25);
    };
    doc->SetModifiedFlag(false);
    dlg.OnExcel();
    Scripted().messages.onShow = nullptr;

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).parent_path(), ExportFolder());
    EXPECT_EQ(fs::path(opened[0]).filename(), "TargetCavityWeight.xlsx");
    EXPECT_TRUE(ShownText(IDS_EXCEL_EDIT_FINISHED).contains(QString::fromStdString(opened[0])));
    EXPECT_TRUE(ShownText(IDS_WORKBOOK_NOT_SAVED).contains(QString::fromStdString(opened[0])));
    EXPECT_EQ(TargetCavityWeight(), 0.25);
    EXPECT_TRUE(doc->IsModified());

    // Cancel at 2231 reads nothing; the next export takes a new name and
    // every file the user may have saved stays, also after the editor ends.
    Scripted().messages.answers = {IDOK, IDCANCEL};
    doc->SetModifiedFlag(false);
    dlg.OnExcel();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(fs::path(opened[1]).filename(), "TargetCavityWeight-2.xlsx");
    EXPECT_FALSE(doc->IsModified());
    dialogs::CloseAllToolDialogs();
    for (const std::string& path : opened) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(workbook::ReadWorkbookFile(opened[0]).FindSheet("Target Cavity")->Get(4, 3).number, 0.25);
}

TEST_F(WorkbookSessionTest, WithoutAProgramTheUserOpensTheFileAndItIsReadBack) {
    std::vector<std::string> asked;
    auto none = std::make_unique<NoProgram>();
    none->asked = &asked;
    workbook::InstallFileOpener(std::move(none));
    CDlgTargetCavityWeight& dlg = OpenTargetCavities();
    // The user opens the file the message names with a program of their own,
    // edits and saves it, then confirms 2189.
    Scripted().messages.onShow = [&](const QString& text) {
        if (text.contains(framework::MessageText(IDS_EXCEL_EDIT_FINISHED))) EditTargetCavity(asked.at(0), 0.5);
    };
    Scripted().messages.answers = {IDOK, IDOK};
    dlg.OnExcel();
    Scripted().messages.onShow = nullptr;

    ASSERT_EQ(asked.size(), 1u);
    const QString unavailable = ShownText(IDS_EXCEL_UNAVAILABLE);
    EXPECT_TRUE(unavailable.contains(QString::fromStdString(asked[0]))) << unavailable.toStdString();
    EXPECT_TRUE(unavailable.contains(framework::MessageText(IDS_OPEN_WORKBOOK_YOURSELF)));
    EXPECT_EQ(TargetCavityWeight(), 0.5);

    // The limits workbook likewise: shown, read back after the user saved it.
    CExcelTlLimit limits(project);
    ASSERT_TRUE(limits.ExportToExcel());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(fs::path(asked[1]).parent_path(), ExportFolder());
    SaveEdit(asked[1], [](workbook::Workbook&) {});
    EXPECT_TRUE(limits.ImportFromExcel());
    EXPECT_FALSE(limits.IsShown());
}

// The bytes of a file, and the file rewritten with others as the user's
// program would save it (newer than the export).
std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void SaveBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(2));
}

// Every way a read-back refuses the file the user saved as a whole: the
// message names the file, says why and what to do, in the user's language
// (in Japanese no English of the reader's), and the weights stay as they
// were; the question comes again for the user to mend the file. English
// and Japanese pictures of each when TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(WorkbookSessionTest, EveryRefusalOfAWholeFileSaysTheFileWhyAndWhatToDoInTheUsersLanguage) {
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    const double before = TargetCavityWeight();
    const auto text = [](int id) { return framework::MessageText(id); };
    const auto fakeReader = [](const std::string& name, const std::string& body) {
        const fs::path fake = WorkDir() / ("reader-" + name + ".sh");
        std::ofstream(fake) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(fake, fs::perms::owner_all);
        return fake.string();
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& shown)> save;  // what the user's save leaves at the file
        std::string reader;                                    // a stand-in reader, or "" for the program's
        std::function<std::vector<QString>()> says;            // besides the file's name
    };
    const Case cases[] = {
        {"empty", [](const std::string& f) { SaveBytes(f, ""); }, "",
         [&] { return std::vector{text(IDS_WORKBOOK_WHY_EMPTY), text(IDS_WORKBOOK_DO_SAVE_AS)}; }},
        {"not-a-workbook", [](const std::string& f) { SaveBytes(f, "Band\tWeight\n100\t1.0\n"); }, "",
         [&] { return std::vector{text(IDS_WORKBOOK_WHY_NOT_WORKBOOK), text(IDS_WORKBOOK_DO_SAVE_AS)}; }},
        {"cut-short", [](const std::string& f) { const std::string all = BytesOf(f); SaveBytes(f, all.substr(0, all.size() / 2)); },
         "", [&] { return std::vector{text(IDS_WORKBOOK_WHY_CUT_SHORT), text(IDS_WORKBOOK_DO_FINISH_SAVE)}; }},
        {"damaged",
         [](const std::string& f) {
             rawbook::WriteZip(f, rawbook::Xlsx(rawbook::Text("", std::string(rawbook::kSheetHead) + "<row><c><v>1</v>")));
             fs::last_write_time(f, fs::file_time_type::clock::now() + std::chrono::seconds(2));
         },
         "",
         [&] {
             return std::vector{framework::LoadString(IDS_WORKBOOK_WHY_DAMAGED_AS).section(QStringLiteral("%s"), 0, 0),
                                text(IDS_WORKBOOK_DO_RESAVE)};
         }},
        {"past-a-limit",
         [](const std::string& f) {
             rawbook::WriteZip(f, rawbook::Ods(R"(<table:table-row table:number-rows-repeated="16777217">)"
                                               R"(<table:table-cell/></table:table-row>)"));
             fs::last_write_time(f, fs::file_time_type::clock::now() + std::chrono::seconds(2));
         },
         "", [&] { return std::vector{QStringLiteral("16777216"), text(IDS_WORKBOOK_DO_SMALLER)}; }},
        {"too-large",
         [](const std::string& f) {
             fs::resize_file(f, (std::uintmax_t{64} << 20) + 1);
             fs::last_write_time(f, fs::file_time_type::clock::now() + std::chrono::seconds(2));
         },
         "", [&] { return std::vector{QStringLiteral("64 MB"), text(IDS_WORKBOOK_DO_SMALLER)}; }},
        {"memory", [this](const std::string& f) { EditTargetCavity(f, 0.75); }, fakeReader("memory", "exit 3"),
         [&] {
             return std::vector{framework::MessageText(IDS_WORKBOOK_TOO_LARGE,
                                                       {std::to_string(workbook::Most(workbook::Limit::ReaderMemory) >> 20)}),
                                text(IDS_WORKBOOK_DO_SMALLER)};
         }},
        {"time", [this](const std::string& f) { EditTargetCavity(f, 0.75); }, fakeReader("time", "kill -XCPU $$"),
         [&] {
             return std::vector{framework::MessageText(IDS_WORKBOOK_TOO_SLOW,
                                                       {std::to_string(workbook::Most(workbook::Limit::ReaderSeconds))}),
                                text(IDS_WORKBOOK_DO_SMALLER)};
         }},
        {"gone", [](const std::string& f) { fs::remove(f); }, "",
         [&] { return std::vector{text(IDS_WORKBOOK_WHY_GONE), text(IDS_WORKBOOK_DO_EXPORT_AGAIN)}; }},
    };
    for (const Case& c : cases) {
        for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + suffix);
            App().SetLanguage(language);
            CDlgTargetCavityWeight& dlg = OpenTargetCavities();
            std::string real;
            bool saved = false;
            Scripted().messages.shown.clear();
            Scripted().messages.onShow = [&](const QString& shown) {
                if (saved || !shown.contains(framework::MessageText(IDS_EXCEL_EDIT_FINISHED))) return;
                saved = true;
                c.save(opened.back());
                if (!c.reader.empty()) real = workbook::SetReaderExecutable(c.reader);
            };
            Scripted().messages.answers = {IDOK, IDOK, IDCANCEL};  // saved; the refusal; cancel at the next ask
            dlg.OnExcel();
            Scripted().messages.onShow = nullptr;
            if (!c.reader.empty()) workbook::SetReaderExecutable(real);
            const auto& shown = Scripted().messages.shown;
            ASSERT_EQ(shown.size(), 3u);
            const QString& refusal = shown[1].text;
            EXPECT_TRUE(refusal.contains(QString::fromStdString(opened.back()))) << refusal.toStdString();
            for (const QString& said : c.says()) EXPECT_TRUE(refusal.contains(said)) << said.toStdString() << "\n" << refusal.toStdString();
            EXPECT_FALSE(refusal.contains(text(IDS_OPERATION_FAILED))) << "no failure after the refusal";
            if (language == 17) {
                EXPECT_FALSE(refusal.contains(QStringLiteral("cannot read"))) << refusal.toStdString();
            }
            EXPECT_TRUE(shown[2].text.contains(framework::MessageText(IDS_EXCEL_EDIT_FINISHED))) << "asked again";
            if (dir && *dir) {
                EXPECT_TRUE(SaveMessagePicture(shown[1], QStringLiteral("%1/workbook-refused-%2-%3.png").arg(dir, c.name, suffix)));
            }
            EXPECT_EQ(TargetCavityWeight(), before);
            dialogs::CloseAllToolDialogs();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The limits workbook's read-back, cut short, in Japanese: the same
    // refusal, before the dialog says the limits were not read.
    App().SetLanguage(17);
    std::vector<std::string> asked;
    auto none = std::make_unique<NoProgram>();
    none->asked = &asked;
    workbook::InstallFileOpener(std::move(none));
    CExcelTlLimit limits(project);
    ASSERT_TRUE(limits.ExportToExcel());
    ASSERT_EQ(asked.size(), 1u);
    const std::string all = BytesOf(asked[0]);
    SaveBytes(asked[0], all.substr(0, all.size() / 2));
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDOK, IDOK};
    EXPECT_FALSE(limits.ImportFromExcel());
    ASSERT_FALSE(Scripted().messages.shown.empty());
    const QString limitsRefusal = Scripted().messages.shown.back().text;
    EXPECT_TRUE(limitsRefusal.contains(framework::MessageText(IDS_WORKBOOK_CANNOT_READ, {asked[0]}))) << limitsRefusal.toStdString();
    EXPECT_TRUE(limitsRefusal.contains(text(IDS_WORKBOOK_WHY_CUT_SHORT)));
    EXPECT_TRUE(limitsRefusal.contains(text(IDS_WORKBOOK_DO_FINISH_SAVE)));
    App().SetLanguage(9);
}

// A reader that makes no progress is ended and said so, with what to do.
TEST_F(WorkbookSessionTest, AStalledReaderIsSaidSo) {
    const std::string path = (WorkDir() / "stalled.xlsx").string();
    const dialogs::excel::ReadRefusal refusal = dialogs::excel::ReadRefusalOf(
        std::make_exception_ptr(workbook::UnreadableError(workbook::UnreadableError::Reason::Stalled, path, "stalled")),
        path);
    EXPECT_EQ(refusal.text,
              framework::MessageText(IDS_WORKBOOK_CANNOT_READ, {path}) + QLatin1Char('\n') +
                  framework::MessageText(IDS_WORKBOOK_REFUSAL,
                                         {framework::MessageText(IDS_WORKBOOK_WHY_STALLED,
                                                                 {std::to_string(workbook::Most(workbook::Limit::ReaderStall))})
                                              .toStdString(),
                                          framework::MessageText(IDS_WORKBOOK_DO_READ_AGAIN).toStdString()}));
}

TEST_F(WorkbookSessionTest, PartsListAsksBeforeReplacingTheXlsxATypedNameBecomes) {
    doc->SetPartsGroup();
    CDlgSetPartsGroup* dlg = CDlgSetPartsGroup::Instance();
    ASSERT_NE(dlg, nullptr);
    const fs::path dir = WorkDir() / "parts-list-replace";
    fs::create_directories(dir);
    const fs::path existing = dir / "foo.xlsx";
    workbook::Workbook mine;
    mine.AddSheet("Mine").SetText(1, 1, "keep me");
    workbook::WriteXlsx(mine, existing.string());
    const QString typed = QString::fromStdString((dir / "foo.txt").string());

    // No: nothing is written.
    Scripted().files.answers = {{typed}};
    Scripted().messages.answers = {IDNO};
    dlg->RunCommand(1153);
    ASSERT_FALSE(Scripted().messages.shown.empty());
    EXPECT_EQ(Scripted().messages.shown.back().text, framework::MessageText(IDS_ASK_REPLACE_FILE, {existing.string()}));
    EXPECT_EQ(workbook::ReadWorkbookFile(existing.string()).GetSheet(0)->GetText(1, 1), "keep me");

    // Yes: the parts list replaces it.
    Scripted().files.answers = {{typed}};
    Scripted().messages.answers = {IDYES};
    dlg->RunCommand(1153);
    EXPECT_EQ(workbook::ReadWorkbookFile(existing.string()).GetSheet(0)->GetText(2, 2), "Part No");
    EXPECT_FALSE(fs::exists(dir / "foo.txt"));
}

// The messages of the flows above as the user sees them, in English and
// Japanese, when TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(WorkbookSessionTest, Screens) {
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
    std::vector<std::string> asked;
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        auto none = std::make_unique<NoProgram>();
        none->asked = &asked;
        workbook::InstallFileOpener(std::move(none));
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDOK, IDOK, IDCANCEL};
        OpenTargetCavities().OnExcel();
        ASSERT_GE(Scripted().messages.shown.size(), 3u);
        const char* names[] = {"workbook-no-program", "workbook-edit-finished", "workbook-not-saved"};
        for (size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(SaveMessagePicture(Scripted().messages.shown[i],
                                           QStringLiteral("%1/%2-%3.png").arg(dir, names[i], suffix)));
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    App().SetLanguage(9);
}

}  // namespace
}  // namespace shelltest
