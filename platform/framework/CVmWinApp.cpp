#include "platform/framework/CVmWinApp.h"

#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {
// The application name is read into a buffer of 256 characters.
constexpr int kMaxTitle = 255;
constexpr int kJapanese = 17;

// Qt's own texts (the standard buttons of message boxes, file dialogs) follow the program's
// language: Qt's Japanese translation is installed with the Japanese bundle and removed with it.
void InstallQtTranslation(int languageId) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (languageId != kJapanese) return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;  // without Qt's translation its texts stay English
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}
}  // namespace

CVmWinApp::CVmWinApp() = default;

CVmWinApp::~CVmWinApp() = default;

bool CVmWinApp::InitInstance() {
    if (!LoadLanguage()) return false;
    QString title;
    if (framework::LoadString(AFX_IDS_APP_TITLE, title)) SetAppName(title.left(kMaxTitle));
    return true;
}

int CVmWinApp::ExitInstance() {
    InstallQtTranslation(0);
    framework::InstallBundle(nullptr);
    return Application::ExitInstance();
}

framework::ResourceBundle* CVmWinApp::ResourceModule() const { return framework::CurrentBundle(); }

framework::DocTemplate* CVmWinApp::FindDocTemplateByName(const QString& name) {
    // A string that is no template string has no document name; it must not
    // find a template whose string is missing.
    if (name.isEmpty()) return nullptr;
    for (const auto& t : Templates())
        if (t->DocString(framework::DocTemplate::docName) == name) return t.get();
    return nullptr;
}

framework::DocTemplate* CVmWinApp::FindDocTemplate(int resourceId) {
    QString text;
    if (!framework::LoadString(resourceId, text)) return nullptr;
    return FindDocTemplateByName(framework::StringField(text, framework::DocTemplate::docName));
}

bool CVmWinApp::LoadLanguage() { return SetLanguage(static_cast<int>(ReadLanguageSetting())); }

bool CVmWinApp::SetLanguage(int languageId) {
    // The same language again changes nothing. Before the first load there is
    // no bundle at all, so any stored value (0 included) loads one: the
    // program never runs without texts.
    if (ResourceModule() && languageId == currentLanguage_) return true;

    auto bundle = framework::ResourceBundle::Load(framework::FindBundleFile(framework::BundleFileName(languageId)));
    if (!bundle) {
        framework::MessageBox(QString::fromLatin1(framework::kFailedToLoadResource), framework::MB_OK);
        return false;
    }
    framework::InstallBundle(std::move(bundle));  // frees the previous bundle
    currentLanguage_ = languageId;
    InstallQtTranslation(languageId);

    for (const auto& t : Templates()) {
        if (!t->ReloadsOnLanguageChange()) continue;
        const QString oldTitle = t->DocString(framework::DocTemplate::windowTitle);
        t->UnloadTemplate();
        t->LoadTemplate();
        // A window titled by its template takes the title of the new language.
        const QString newTitle = t->DocString(framework::DocTemplate::windowTitle);
        if (oldTitle.isEmpty() || newTitle == oldTitle) continue;
        for (const auto& d : t->Documents())
            if (d->GetTitle() == oldTitle) d->SetTitle(newTitle);
    }
    for (const auto& t : Templates()) {
        // Tell the frame of each document's first view; documents without a view are skipped.
        std::vector<framework::Document*> docs;
        for (const auto& d : t->Documents()) docs.push_back(d.get());
        for (framework::Document* doc : docs)
            if (framework::ChildFrame* frame = doc->FirstFrame()) frame->OnLanguageChanged();
    }
    if (framework::MainFrame* main = GetMainWnd()) main->OnLanguageChanged();

    WriteLanguageSetting(static_cast<std::uint32_t>(languageId));
    return true;
}
