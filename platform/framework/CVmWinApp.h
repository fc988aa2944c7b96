#pragma once
// The maker's application class: every user-interface text, dialog template,
// menu and accelerator comes from a language bundle chosen by the registry
// value "Language" and exchangeable while the program runs; document
// templates are found by resource id or by document name.

#include "platform/framework/Application.h"

namespace framework {
class ResourceBundle;
}

class CVmWinApp : public framework::Application {
public:
    CVmWinApp();
    ~CVmWinApp() override;

    // Loads the language bundle (false: the program does not start), then
    // takes string 57344 as the application's name.
    bool InitInstance() override;
    // Frees the language bundle.
    int ExitInstance() override;

    // The first template (registration order) whose document name equals the
    // name exactly.
    virtual framework::DocTemplate* FindDocTemplateByName(const QString& name);
    // The template named by field 1 of string <resourceId>; null when the
    // string or the template is missing.
    virtual framework::DocTemplate* FindDocTemplate(int resourceId);
    // Loads the bundle of a language (17 Japanese, anything else English) and
    // makes it the one in force: templates reload, open frames and the main
    // window are told, "Language" is written. A bundle that cannot be loaded
    // gives "Failed to load the resource dll." and changes nothing.
    virtual bool SetLanguage(int languageId);
    // SetLanguage with the stored "Language".
    virtual bool LoadLanguage();

    // 0 until a bundle has been loaded, then the id it was loaded for.
    int GetCurrentLanguage() const { return currentLanguage_; }
    framework::ResourceBundle* ResourceModule() const;

private:
    int currentLanguage_ = 0;
};
