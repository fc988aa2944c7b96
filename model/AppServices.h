#pragma once
// What the project model needs of the application around it, behind one narrow
// interface: the model never includes a GUI or automation header. The shell
// installs its implementation at start; tests install fakes. Without an
// installed implementation every service answers "nothing there".

#include <string>
#include <vector>

class CTRELVAProject;
class CProcess;

namespace model {

class AppServices {
 public:
  virtual ~AppServices() = default;

  // Text of a language-library string (an empty text when unknown).
  virtual std::string LanguageString(int id) { (void)id; return {}; }
  // A message box with a text of its own (e.g. a directory that cannot be made).
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // A message box with the language string of the given id.
  virtual void ShowMessageId(int id) { (void)id; }

  // The project of the application's main document, or null.
  virtual CTRELVAProject* MainProject() { return nullptr; }
  // The path of the main document's project file (empty when untitled).
  virtual std::string MainDocumentPath() { return {}; }

  // Posts the client-notification code to the automation client's window;
  // the posting result, 0 when no client window was set.
  virtual int NotifyClientWindow(int code) { (void)code; return 0; }

  // Keeps the program alive while automation objects exist.
  virtual void LockApp() {}
  virtual void UnlockApp() {}

  // The calculation engine's band-averaged absorption of every (part, cavity)
  // entry of the project for the given process over bands lo..hi. Returns
  // false when no engine is available.
  virtual bool GetBandAverageAc(std::vector<double>& out, CProcess& process, int lo, int hi) {
    (void)out; (void)process; (void)lo; (void)hi;
    return false;
  }
};

}  // namespace model
