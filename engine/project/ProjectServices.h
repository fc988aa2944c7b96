#pragma once
// What the project manager needs of the application around it beyond the
// model's own services (model/AppServices.h): the wait cursor, the file
// dialogs of the text files, the 3D model window to highlight in, the main
// document's views, and the two operations of the calculation engine that
// the updates call. The core never includes a GUI header; the shell installs
// an implementation with project::SetProjectServices, the calculation engine
// installs its hooks with project::SetCalcHooks, and tests install fakes.
// Without an installed implementation every service answers "nothing there".

#include <functional>
#include <optional>
#include <string>

class CProcess;
class CTRELVAProject;
class CVmSubsystemTable;

namespace project {

// The open 3D model window's document (template 117).
class HighlightTarget {
 public:
  virtual ~HighlightTarget() = default;
  // Shows the named plates and cavities highlighted.
  virtual void SetSelection(const CVmSubsystemTable& names) = 0;
  // Back to the model's own colours.
  virtual void SetDefaultColors() = 0;
  // Redraws every view of the document with the hint.
  virtual void UpdateAllViews(int hint) = 0;
};

// One file dialog request: the folder it opens in, the name offered, the
// default extension (".txt"), the filter text and, for a save dialog,
// overwrite prompt. Hide-read-only is implied.
struct FileDialogRequest {
  bool save = false;
  std::string directory;  // empty: the dialog's own choice
  std::string defaultName;
  std::string defaultExtension;
  std::string filter;
};

class ProjectServices {
 public:
  virtual ~ProjectServices() = default;

  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}

  // Runs a file dialog; false when the user cancelled it, else the chosen path.
  virtual bool AskFilePath(const FileDialogRequest& request, std::string& path) {
    (void)request; (void)path;
    return false;
  }

  // Asks the user a question that Yes or No answers (No the default, as a
  // Yes that cannot be undone); none when nobody can answer it (no window,
  // an automation client's call nobody attends), and the caller then
  // refuses what it would have asked about.
  virtual std::optional<bool> AskYesNo(const std::string& question) {
    (void)question;
    return std::nullopt;
  }

  // The open 3D model document, or null when no 3D model window is open.
  virtual HighlightTarget* Find3DModelDocument() { return nullptr; }

  // The main document: mark it modified; update all its views with a hint.
  virtual void SetDocumentModified() {}
  virtual void UpdateDocumentViews(int hint) { (void)hint; }

  // Runs `call` once, when the program next runs its event loop (what the
  // user's current action does synchronously is done by then); false, and
  // nothing is run, where there is no event loop.
  virtual bool RunWhenIdle(std::function<void()> call) {
    (void)call;
    return false;
  }
};

// The calculation engine's operations that the updates run. The engine lies
// above this folder (it computes parts SPL and SPL differences through the
// project manager), so it installs these hooks rather than being called directly.
class CalcHooks {
 public:
  virtual ~CalcHooks() = default;
  // In each HBX working copy: copy the base model under the process's name and
  // apply the process's changes to the copy. 1 on success.
  virtual int ExportModels(CTRELVAProject& project, CProcess& process) = 0;
  // Fills the process's "IL[%s]" functions (already sized, axis set) from the
  // Base's IL and the process's changes. 1 on success.
  virtual int CalcIlShares(CTRELVAProject& project, CProcess& process) = 0;
};

// Installs (not owned; null: back to the defaults) and answers the services.
void SetProjectServices(ProjectServices* services);
ProjectServices& GetProjectServices();

// Installs (not owned) and answers the engine's hooks; null when none is installed.
void SetCalcHooks(CalcHooks* hooks);
CalcHooks* GetCalcHooks();

// Shows the wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() { GetProjectServices().BeginWaitCursor(); }
  ~WaitCursor() { GetProjectServices().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace project
