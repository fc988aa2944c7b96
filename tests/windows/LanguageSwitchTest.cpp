// A language switch while result windows are open: every text they show
// follows the new language exactly as in windows opened in it, no label is
// cut in either language, and the switch leaves nothing stale on screen.
// Pictures of the switch are written when TRELVA_SCREENSHOT_DIR names a folder.

#include "ShownTexts.h"
#include "WindowsWorld.h"

#include "platform/framework/ChildFrame.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "platform/framework/View.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "windows/base/CResultFrame.h"
#include "windows/results/CACDataGraphDoc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QTabBar>

#include <cstdlib>
#include <functional>

namespace wintest {
namespace {

// The windows open during the switch, each opened as the user opens it.
const std::vector<std::pair<const char*, std::function<framework::Document*()>>>& Windows()
{
    static const std::vector<std::pair<const char*, std::function<framework::Document*()>>> windows = {
        {"spl", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_SPLDATA); }},
        {"target", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_TARGETSPL); }},
        {"partsspl", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSSPL); }},
        {"tl", []() -> framework::Document* { return App().OpenDataWindow(IDR_TLDATA, 0); }},
        {"leak", []() -> framework::Document* { return App().OpenDataWindow(IDR_LWDATA, 0); }},
        // The AC window as the per-part window opens it: then it computes one part's curves.
        {"ac", []() -> framework::Document* { return OpenAc(0, 0); }},
        {"pc", []() -> framework::Document* { return App().OpenDataWindow(IDR_PCDATA, -1); }},
        {"sip", []() -> framework::Document* { return App().OpenDlfDataWindow(IDR_SIPDATA, 0); }},
        {"partstlac", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSTLAC); }},
        {"partstldamp", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSTLDAMP); }},
        // Opened last, so that the SPL window is the tab in front during the switch.
        {"spl", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_SPLDATA); }},
    };
    return windows;
}

class LanguageSwitch : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        main = App().GetMainWnd();
        main->resize(1280, 800);
        main->show();
        MakeCurrent(Case::Calculated);
        if (const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR"); dir && *dir) folder = QString::fromLocal8Bit(dir);
    }
    void TearDown() override
    {
        App().SetLanguage(9);
        main->hide();
        WindowTest::TearDown();
    }

    void OpenWindows()
    {
        for (const auto& [name, open] : Windows()) ASSERT_NE(open(), nullptr) << name;
        Settle();
    }
    void CloseWindows()
    {
        for (framework::ChildFrame* frame : main->ChildFrames())
            if (frame != doc->FirstFrame()) frame->GetDocument()->OnCloseDocument();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    void Picture(const QString& name)
    {
        if (folder.isEmpty()) return;
        Settle();
        ASSERT_TRUE(main->grab().save(folder + "/" + name + ".png"));
    }

    // Every text a user reads in the open windows: the tabs, and in each frame
    // its title, the labels, buttons, group boxes, list entries and table headings.
    std::vector<std::string> ShownTexts() const
    {
        QStringList texts;
        if (auto* tabs = main->findChild<QMdiArea*>()->findChild<QTabBar*>())
            for (int i = 0; i < tabs->count(); ++i) texts << "tab: " + tabs->tabText(i);
        for (framework::ChildFrame* frame : main->ChildFrames()) {
            texts << "title: " + frame->windowTitle();
            AppendShownTexts(*frame, texts);
        }
        return Utf8(texts);
    }

    // The visible single-line labels of the open windows whose text is wider than they are.
    std::vector<std::string> CutLabels() const
    {
        QStringList cut;
        for (framework::ChildFrame* frame : main->ChildFrames())
            for (QLabel* label : frame->findChildren<QLabel*>())
                if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
                    label->width() < label->sizeHint().width())
                    cut << QStringLiteral("%1 \"%2\" %3 < %4")
                               .arg(frame->windowTitle(), label->text())
                               .arg(label->width())
                               .arg(label->sizeHint().width());
        return Utf8(cut);
    }

    // Whether what is on screen over the tab in front is what the tab paints now.
    ::testing::AssertionResult ScreenShowsTheFrontTab() const
    {
        Settle();
        framework::ChildFrame* front = main->MDIGetActive();
        if (!front) return ::testing::AssertionFailure() << "no tab in front";
        const QRect area(front->mapTo(main, QPoint(0, 0)), front->size());
        const QImage screen = main->screen()->grabWindow(main->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
        const QImage painted = front->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (screen.size() != painted.size()) return ::testing::AssertionFailure() << "sizes differ";
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (screen.pixel(x, y) != painted.pixel(x, y))
                    return ::testing::AssertionFailure() << "the screen differs from the tab at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    framework::MainFrame* main = nullptr;
    QString folder;
};

TEST_F(LanguageSwitch, OpenWindowsShowTheTextsOfWindowsOpenedInTheNewLanguage)
{
    // language before, language after, and the texts of the one that must change
    struct Case {
        int from, to;
        QString tag;
    };
    for (const Case& c : {Case{9, 17, "ja"}, Case{17, 9, "en"}}) {
        ASSERT_TRUE(App().SetLanguage(c.to));
        OpenWindows();
        const std::vector<std::string> opened = ShownTexts();
        EXPECT_EQ(CutLabels(), std::vector<std::string>()) << "opened in " << c.tag.toStdString();
        CloseWindows();
        ASSERT_TRUE(App().SetLanguage(c.from));
        OpenWindows();
        const std::vector<std::string> before = ShownTexts();
        EXPECT_NE(before, opened) << "the windows show no text of the language";
        ASSERT_TRUE(App().SetLanguage(c.to));
        Settle();
        Picture("switch-spl-to-" + c.tag);
        EXPECT_EQ(Differences(ShownTexts(), opened), std::vector<std::string>())
            << "after the switch to " << c.tag.toStdString();
        EXPECT_EQ(CutLabels(), std::vector<std::string>()) << "after the switch to " << c.tag.toStdString();
        CloseWindows();
    }
}

TEST_F(LanguageSwitch, TheManualEditorShowsTheTextsOfAnEditorOpenedInTheNewLanguage)
{
    ASSERT_TRUE(App().SetLanguage(17));
    framework::Document* editor = doc->AddManualProcess(Process(Case::Base), 0);
    ASSERT_NE(editor, nullptr);
    Settle();
    const std::vector<std::string> opened = ShownTexts();
    editor->OnCloseDocument();
    ASSERT_TRUE(App().SetLanguage(9));
    // The same case (still current) in its editor again.
    ASSERT_NE(App().OpenSingletonWindow(IDR_MANUALTLAC), nullptr);
    Settle();
    ASSERT_TRUE(App().SetLanguage(17));
    Settle();
    EXPECT_EQ(Differences(ShownTexts(), opened), std::vector<std::string>());
}

TEST_F(LanguageSwitch, LeavesNoTitleBarDrawnOverTheTabInFront)
{
    ASSERT_NE(App().OpenSingletonWindow(IDR_SPLDATA), nullptr);
    ASSERT_TRUE(ScreenShowsTheFrontTab());
    for (int language : {17, 9}) {
        ASSERT_TRUE(App().SetLanguage(language));
        EXPECT_TRUE(ScreenShowsTheFrontTab()) << "after the switch to " << language;
    }
}

TEST_F(LanguageSwitch, KeepsWhatTheSplWindowShows)
{
    auto* spl = App().OpenSingletonWindow(IDR_SPLDATA);
    ASSERT_NE(spl, nullptr);
    auto* frame = dynamic_cast<CResultFrame*>(spl->FirstFrame());
    ASSERT_NE(frame, nullptr);
    auto* seats = frame->GetBar()->findChild<QComboBox*>(QString::number(IDC_SPL_SEAT));
    ASSERT_NE(seats, nullptr);
    ASSERT_GT(seats->count(), 1);
    seats->setCurrentIndex(1);
    emit seats->activated(1);
    auto* table = frame->GetTableView()->findChild<grid::GridView*>();
    ASSERT_NE(table, nullptr);
    const QString value = table->GetValue(1, 1);
    ASSERT_FALSE(value.isEmpty());
    ASSERT_TRUE(App().SetLanguage(17));
    EXPECT_EQ(seats->currentIndex(), 1);
    EXPECT_EQ(table->GetValue(1, 1).toStdString(), value.toStdString());
    // A choice after the switch finds the seat by its name in the new language.
    seats->setCurrentIndex(0);
    emit seats->activated(0);
    seats->setCurrentIndex(1);
    emit seats->activated(1);
    EXPECT_EQ(table->GetValue(1, 1).toStdString(), value.toStdString());
}

}  // namespace
}  // namespace wintest
