/*
 * Keeps one world for the whole test process: a Qt application, a temporary folder tree, scripted
 * services and the application object, built by a global gtest environment before the first test
 * and torn down after the last. Before the application starts, the environment points the
 * settings, runtime, data and config locations into the tree through environment variables.
 * Helpers restart the application object within that world and build the sample through the
 * program's own document actions. The configured sample is built on each call; the initialised
 * sample is built once, cached, and copied for each test. ShellTest clears the scripted records
 * before each test and closes any leftover project after it.
 */
#include "ShellWorld.h"

#include "PlaceholderWindows.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/registry/Store.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace shelltest {
namespace fs = std::filesystem;
namespace {

// The one key that WriteSetting writes and RemoveSettings empties.
constexpr const char* kSettingsKey = "Software\\Velmora\\TRELVA2\\Settings";

// `sedan` stays empty until the first FreshSedanCopy succeeds; `copies` is shared by both kinds of
// copy, so no two copy folders share a name.
struct World {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<framework::ScriptedServices> scripted;
    std::unique_ptr<CTRELVAApp> app;
    fs::path sedan;
    int copies = 0;
};

World& TheWorld()
{
    static World world;
    return world;
}

// The last argument, 1, overwrites any value already set.
void SetEnv(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }

// The test program's command line, as QApplication keeps it: Qt reads the
// arguments from here whenever they are asked for, so a restart can be given
// others (RestartProgramWith).
int commandLineCount = 1;
// QApplication takes the count by reference and the array by pointer, and both must outlive it,
// hence globals; the array has room for the name, at most kMostArguments arguments and a closing
// null.
char programName[] = "shell_tests";
constexpr int kMostArguments = 4;
char* commandLine[kMostArguments + 2] = {programName, nullptr};

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        World& w = TheWorld();
        // The QApplication comes first and lives for the whole test program; restarts replace only
        // the application object.
        w.qt = std::make_unique<QApplication>(commandLineCount, commandLine);
        // The program's sockets go below it: under a short folder.
        w.dir = std::make_unique<QTemporaryDir>(
            QString::fromStdString((testenv::SocketTempDir() / "trelva-shell-XXXXXX").string()));
        const fs::path root = w.dir->path().toStdString();
        for (const char* sub : {"run", "data", "config"}) fs::create_directories(root / sub);
        // The runtime folder is made owner-only, the mode the XDG base directory specification
        // requires.
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        SetEnv("TRELVA_REGISTRY", root / "config" / "registry.reg");
        SetEnv("XDG_RUNTIME_DIR", root / "run");
        SetEnv("XDG_DATA_HOME", root / "data");
        SetEnv("XDG_CONFIG_HOME", root / "config");
        const fs::path binary = testenv::BinaryDir();
        SetEnv("TRELVA_RESOURCE_DIR", binary);
        // The modeller's registration: this tree's, or the one named (the
        // sanitizer stage checks the program against an optimised modeller).
        const char* modeller = std::getenv("TRELVA_TEST_MODELLER_PATH");
        // An empty variable counts as unset.
        SetEnv("TRELVA_AUTOMATION_PATH", modeller && *modeller ? fs::path(modeller) : binary / "automation");
        // Made before InitInstance runs; tests set its answers and read what it recorded through
        // Scripted().
        w.scripted = std::make_unique<framework::ScriptedServices>();
        // A program that links no window family opens placeholders in its place.
        RegisterPlaceholderWindows();
        w.app = std::make_unique<CTRELVAApp>();
        ASSERT_TRUE(w.app->InitInstance());
    }
    void TearDown() override
    {
        World& w = TheWorld();
        // ExitInstance is called only if SetUp got as far as creating the application object.
        if (w.app) w.app->ExitInstance();
        // Resets run in reverse order of creation; the temporary folder goes last, and its whole
        // tree is removed with it.
        w.app.reset();
        w.scripted.reset();
        w.qt.reset();
        w.dir.reset();
    }
};

// gtest takes ownership of the environment, which is registered during static initialisation,
// before main runs the tests.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

// The sample configured through the program, not initialised: a new
// document with both seat models and their input powers, the front cabin as
// target, saved as "Sedan.trv" in `dir` beside a copy of the models, and left
// open as the main document. Null when any step failed.
CTRELVADoc* ConfigureSedan(const fs::path& dir)
{
    const fs::path models = dir / "models";
    fs::create_directories(models);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    for (const char* file : {"SedanFront.hbx", "SedanRear.hbx", "Engine.txt", "Road.txt", "Wind.txt"})
        fs::copy_file(sample / file, models / file, fs::copy_options::overwrite_existing);
    // Returns null if the new document is missing or is not a CTRELVADoc.
    auto* doc = dynamic_cast<CTRELVADoc*>(App().OpenDocumentFile({}));
    if (!doc) return nullptr;
    CTRELVAProject* project = doc->GetProject();
    const auto path = [&](const char* name) { return (models / name).string(); };
    // Front: seat 1 with Engine and Road. Rear: seat 2 with Engine and Wind.
    CHBXProject* front = project->GetHbxProjectGroup()->AddProject(path("SedanFront.hbx"));
    front->SetSeatLocationNumber(1);
    front->SetInputPowerFiles({path("Engine.txt"), path("Road.txt")});
    CHBXProject* rear = project->GetHbxProjectGroup()->AddProject(path("SedanRear.hbx"));
    rear->SetSeatLocationNumber(2);
    rear->SetInputPowerFiles({path("Engine.txt"), path("Wind.txt")});
    project->SetTargetCavityName("Front Cabin-C");
    // If the save fails, the document stays open; ConfiguredSedanCopy closes it anyway.
    return doc->DoSave(QString::fromStdString((dir / "Sedan.trv").string())) ? doc : nullptr;
}

// The sample initialised through the program: configured, initialised by the
// document's own action and saved again.
fs::path InitialiseSedan()
{
    // A fixed folder is enough, since FreshSedanCopy caches the result and calls this again only
    // after a failure.
    const fs::path dir = WorkDir() / "sedan";
    CTRELVADoc* doc = ConfigureSedan(dir);
    if (!doc) return {};
    if (!doc->ReloadProject()) return {};
    if (!doc->DoFileSave()) return {};
    // Closed so that every caller opens its own copy.
    App().CloseMainDocument();
    return dir / "Sedan.trv";
}

}  // namespace

CTRELVAApp& App() { return *TheWorld().app; }

bool SaveMessagePicture(const framework::ScriptedMessageService::Shown& shown, const QString& path)
{
    const framework::MessageButtonTexts buttons(shown.buttons);
    // A window with no parent, shown and painted, then grabbed; the unique_ptr destroys it on
    // return.
    const std::unique_ptr<QDialog> window = framework::MakeMessageWindow(shown.text, shown.type, nullptr);
    window->show();
    QApplication::processEvents();
    return window->grab().save(path);
}

// The QApplication, scripted services and folders stay as they are; only the application object is
// replaced, after its ExitInstance.
void RestartProgram()
{
    World& w = TheWorld();
    w.app->ExitInstance();
    w.app.reset();
    w.app = std::make_unique<CTRELVAApp>();
    ASSERT_TRUE(w.app->InitInstance());
}

bool RestartProgramWith(const std::vector<std::string>& arguments)
{
    // Static so the strings outlive the call. For example, five arguments keep the first four:
    // count 5, with commandLine[5] set to null.
    static std::vector<std::string> kept;
    kept = arguments;
    if (kept.size() > kMostArguments) kept.resize(kMostArguments);
    for (std::size_t i = 0; i < kept.size(); ++i) commandLine[i + 1] = kept[i].data();
    commandLine[kept.size() + 1] = nullptr;
    commandLineCount = static_cast<int>(kept.size()) + 1;
    World& w = TheWorld();
    w.app->ExitInstance();
    w.app.reset();
    w.app = std::make_unique<CTRELVAApp>();
    const bool started = w.app->InitInstance();
    // Reset at once, so the next restart has only the program name.
    commandLineCount = 1;
    commandLine[1] = nullptr;
    return started;
}

framework::ScriptedServices& Scripted() { return *TheWorld().scripted; }
const fs::path& WorkDir()
{
    // Computed on the first call, so that call must come after the environment's SetUp has made
    // the folder.
    static const fs::path dir = TheWorld().dir->path().toStdString();
    return dir;
}

fs::path ConfiguredSedanCopy()
{
    World& w = TheWorld();
    // For example, on the first call from a fresh counter, the folder is "configured1".
    const fs::path dir = WorkDir() / ("configured" + std::to_string(++w.copies));
    const bool made = ConfigureSedan(dir) != nullptr;
    App().CloseMainDocument();
    return made ? dir / "Sedan.trv" : fs::path();
}

// If initialisation failed, `sedan` stays empty, every call tries again, and an empty path is
// returned.
fs::path FreshSedanCopy()
{
    World& w = TheWorld();
    if (w.sedan.empty()) w.sedan = InitialiseSedan();
    if (w.sedan.empty()) return {};
    // The counter is shared: after "configured1", the next copy is "copy2".
    const fs::path copy = WorkDir() / ("copy" + std::to_string(++w.copies));
    // Copies the whole sample folder, models included, so the copy's relative layout matches.
    fs::copy(w.sedan.parent_path(), copy, fs::copy_options::recursive);
    return copy / w.sedan.filename();
}

void WriteSetting(const std::string& name, std::uint32_t value) { registry::Store().WriteDWord(kSettingsKey, name, value); }

void WriteSetting(const std::string& name, const std::string& value)
{
    registry::Store().WriteString(kSettingsKey, name, value);
}

void RemoveSettings()
{
    // The key itself stays; only its values are deleted, one by one.
    registry::Store store;
    for (const std::string& name : store.ValueNames(kSettingsKey)) store.DeleteValue(kSettingsKey, name);
}

// The probe runs only when `run` processes events; the timer stops when it is destroyed on return.
int WhileRunning(const std::function<int()>& run, const std::function<void()>& probe)
{
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, probe);
    timer.start();
    return run();
}

// Clears scripted answers and records, so nothing carries over from the previous test.
void ShellTest::SetUp()
{
    Scripted().messages.answers.clear();
    Scripted().messages.shown.clear();
    Scripted().files.answers.clear();
}

void ShellTest::TearDown()
{
    // Leave no project behind for the next test, without asking.
    if (CTRELVADoc* doc = App().GetMainDocument()) {
        doc->SetModifiedFlag(false);
        App().CloseMainDocument();
    }
}

// Returns the main document after the attempt, which is null when nothing is open.
CTRELVADoc* ShellTest::Open(const fs::path& file)
{
    App().OpenDocumentFile(QString::fromStdString(file.string()));
    return App().GetMainDocument();
}

}  // namespace shelltest
