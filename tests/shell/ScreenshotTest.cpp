// Pictures of the program's windows on the sample, in English and Japanese,
// for a person to look at: written only when TRELVA_SCREENSHOT_DIR names a
// folder (nothing is checked here).

#include "ShellWorld.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/MainFrame.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/widgets/CDlgProgress.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include <cstdlib>

namespace shelltest {
namespace {

class Screenshots : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
    }
    void Save(QWidget* w, const QString& name)
    {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png"));
    }
    QString folder;
};

TEST_F(Screenshots, MainWindowPlaceholderAndProgress)
{
    WriteSetting("MAX_ITN", 2u);
    const std::filesystem::path file = FreshSedanCopy();
    // The initialised sample beside the pictures, to open in the real program.
    std::filesystem::copy(file.parent_path(), std::filesystem::path(folder.toStdString()) / "sample",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    framework::MainFrame* frame = App().GetMainWnd();
    frame->resize(1280, 860);
    frame->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        doc->UpdateAllViews(nullptr, 9216);
        App().OnIdle();
        Save(frame, "main-" + tag);
        App().OpenSingletonWindow(IDR_SPLDATA);
        Save(frame, "placeholder-" + tag);
        App().GetOpenDocument(IDR_SPLDATA)->OnCloseDocument();
    }
    ASSERT_TRUE(App().SetLanguage(9));
    for (int g = 0; g < doc->GetProject()->GetPartCount(); ++g) doc->GetProject()->GetPart(g)->calcFlag = g % 3 == 0;
    bool taken = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CDlgProgress* progress = CDlgProgress::GetProgress();
        if (taken || !progress || !progress->Text(1).startsWith(QStringLiteral("Threads:"))) return;
        taken = true;
        Save(progress, "progress-en");
        Save(frame, "progress-main-en");
    });
    timer.start();
    doc->CalculateProcess(doc->GetProject()->GetProcess(PROC_BASE));
    timer.stop();
    doc->UpdateAllViews(nullptr, 9216);
    App().OnIdle();
    Save(frame, "main-calculated-en");
    RemoveSettings();
}

}  // namespace
}  // namespace shelltest
