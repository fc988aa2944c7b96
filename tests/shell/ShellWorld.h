#pragma once
// The program in the test process: one application object for the test
// program, over temporary registry, runtime and data folders, with scripted
// message boxes and file dialogs; the sample vehicle initialised once through
// the real modeller and copied for each test that changes it.

#include "QuickCalculation.h"
#include "platform/framework/ScriptedServices.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTRELVAApp;
class CTRELVADoc;
class CTRELVAProject;

namespace shelltest {

CTRELVAApp& App();
framework::ScriptedServices& Scripted();
// Starts the program afresh after a test left it (its user closed it): the
// application object ends and a new one starts, as a new run of the program.
void RestartProgram();
// Starts the program afresh with `arguments` after its name on its command
// line, as a shell or a file manager starts it for a file; returns what its
// start (InitInstance) gave. The next restart has none again.
bool RestartProgramWith(const std::vector<std::string>& arguments);
// The temporary folder of this test program.
const std::filesystem::path& WorkDir();

// A copy of the initialised sample ("Sedan.trv" with its working copies) in a
// new folder; returns the project file.
std::filesystem::path FreshSedanCopy();
// The sample configured but not initialised (stage 10: both seat models with
// their input powers, the front cabin as target) in a new folder beside a
// copy of its models; returns the project file.
std::filesystem::path ConfiguredSedanCopy();

// A picture of a message the program showed (recorded by the scripted
// message service) as the user sees it: the box with its icon and buttons,
// saved to `path` (PNG). False when it could not be written.
bool SaveMessagePicture(const framework::ScriptedMessageService::Shown& shown, const QString& path);

// Writes a value into the program's settings key (a DWORD or a text).
void WriteSetting(const std::string& name, std::uint32_t value);
void WriteSetting(const std::string& name, const std::string& value);
void RemoveSettings();


// Runs `run` with `probe` called every few milliseconds on the user-interface
// thread (inside the message pumps of what `run` does); returns run's result.
int WhileRunning(const std::function<int()>& run, const std::function<void()>& probe);

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens a project file as the main document (null on failure).
    CTRELVADoc* Open(const std::filesystem::path& file);
};

}  // namespace shelltest
