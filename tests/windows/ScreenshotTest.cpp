// Pictures of the TL window on the sample, Base alone and with the calculated
// case, in English and Japanese, for a person to look at: written only when
// TRELVA_SCREENSHOT_DIR names a folder (nothing is checked here).

#include "WindowsWorld.h"

#include "platform/framework/ChildFrame.h"
#include "platform/framework/MainFrame.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"

#include <QApplication>

#include <cstdlib>

namespace wintest {
namespace {

class Screenshots : public WindowTest {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        if (!folder.isEmpty()) App().SetLanguage(9);
        WindowTest::TearDown();
    }
    void Save(QWidget* w, const QString& name)
    {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png"));
    }
    QString folder;
};

TEST_F(Screenshots, TlWindow)
{
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1280, 800);
    main->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        MakeCurrent(Case::Base);
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, 0);
        ASSERT_NE(tl, nullptr);
        Save(main, "tl-base-" + tag);
        MakeCurrent(Case::Calculated);
        Save(main, "tl-calculated-" + tag);
        tl->OnCloseDocument();
    }
    main->hide();
}

}  // namespace
}  // namespace wintest
