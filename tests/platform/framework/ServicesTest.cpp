// Message boxes by id, pages opened in the browser, dialogs from templates.

#include "FrameworkFixture.h"

#include "platform/framework/Dialog.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ScriptedServices.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QLabel>
#include <QTreeWidget>

#include <map>
#include <memory>

namespace fwtest {
namespace {

using framework::MessageBoxId;
using framework::MessageText;

class Services : public FrameworkTest {};

TEST_F(Services, MessagesByIdAreFormattedTypeCheckedAndHaveAFallback) {
    // Before any bundle is loaded a message still has a text.
    EXPECT_EQ(MessageText(IDS_REGISTRY_OPEN_FAILED), "The registry key cannot be opened.");
    EXPECT_EQ(MessageText(IDS_OPERATION_FAILED), "The operation failed.");
    EXPECT_EQ(MessageText(IDS_NO_HBXPROJECT), "TRELVA message 2119");

    MakeApp(false);
    EXPECT_EQ(MessageText(IDS_OPEN_HBXPROJECT_FAILED, {"/w/[TRELVA]car.hbx"}),
              "Failed to open the HBX project file.\n[/w/[TRELVA]car.hbx]");
    EXPECT_EQ(MessageText(IDS_PROGRESS_TITLE, {1, 5, 0, 2, 3, 0}), "Remaining 1:05:00 - Elapsed 2:03:00");
    // Wrong arguments show the text as it stands instead of undefined behaviour.
    EXPECT_EQ(MessageText(IDS_OPEN_HBXPROJECT_FAILED, {42}), "Failed to open the HBX project file.\n[%s]");
    EXPECT_EQ(MessageText(IDS_OPEN_HBXPROJECT_FAILED), "Failed to open the HBX project file.\n[%s]");

    services_->messages.answers = {IDNO};
    EXPECT_EQ(MessageBoxId(IDS_CONFIRM_CALCULATE, framework::MB_YESNO | framework::MB_ICONQUESTION, {"[1]Auto St"}),
              IDNO);
    ASSERT_EQ(services_->messages.shown.size(), 1u);
    EXPECT_EQ(services_->messages.shown[0].text, "Start a new calculation from the process [1]Auto St?");
    EXPECT_EQ(services_->messages.shown[0].type, framework::MB_YESNO | framework::MB_ICONQUESTION);
}

// A question whose answers are no plain yes and no says them on its
// buttons, in the box and in the window whose text scrolls; each button still
// gives its standard answer, and the words end with their scope.
TEST_F(Services, ButtonsSayTheWordsTheCallerGaveAndKeepTheirAnswers) {
    const unsigned type = framework::MB_YESNOCANCEL | framework::MB_ICONEXCLAMATION;
    const auto words = [](QDialog& window) {
        std::map<QString, QAbstractButton*> byText;
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) byText[button->text()] = button;
        return byText;
    };
    for (const QString& text : {QStringLiteral("Short."), QString(400, QLatin1Char('\n'))}) {
        SCOPED_TRACE(text.size());
        {
            const framework::MessageButtonTexts texts({{IDYES, "&Overwrite"}, {IDNO, "Save &As..."}});
            services_->messages.answers = {IDNO};
            EXPECT_EQ(MessageBoxId(IDS_OPERATION_FAILED, type), IDNO);
            EXPECT_EQ(services_->messages.shown.back().buttons.at(IDYES), "&Overwrite");
            const std::unique_ptr<QDialog> window = framework::MakeMessageWindow(text, type, nullptr, QRect(0, 0, 800, 600));
            const auto byText = words(*window);
            ASSERT_TRUE(byText.count("&Overwrite")) << "the Yes button";
            ASSERT_TRUE(byText.count("Save &As..."));
            EXPECT_EQ(byText.size(), 3u);
            QTimer::singleShot(0, [button = byText.at("Save &As...")] { button->click(); });
            EXPECT_EQ(framework::MessageAnswer(window->exec(), type), IDNO);
        }
        const std::unique_ptr<QDialog> after = framework::MakeMessageWindow(text, type, nullptr, QRect(0, 0, 800, 600));
        EXPECT_FALSE(words(*after).count("&Overwrite")) << "the words end with their scope";
        EXPECT_TRUE(services_->messages.answers.empty());
    }
    EXPECT_TRUE(framework::MessageButtonTexts::Current().empty());
}

// A box can come unbidden (at the end of a calculation, at Exit) while the
// user types: no plain letter answers it, not even its button's underlined
// one, in the box or in the window whose text scrolls. Alt with the letter
// still does, Return gives the default answer (Save As at the question about
// a file another program changed) and Escape the cancelling one.
TEST_F(Services, NoPlainLetterAnswersABox) {
    const unsigned question = framework::MB_YESNOCANCEL | framework::MB_ICONEXCLAMATION;
    const std::map<int, QString> overwrite{{IDYES, "&Overwrite"}, {IDNO, "Save &As..."}};
    const std::map<int, QString> japanese{{IDYES, QString::fromUtf8("上書き(&O)")},
                                          {IDNO, QString::fromUtf8("名前を付けて保存(&A)...")}};
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const struct {
        const char* what;
        unsigned type;
        std::map<int, QString> texts;
        std::vector<Key> keys;  // typed in turn; the last one answers
        int answer;
    } cases[] = {
        {"o at the changed-file question", question | framework::MB_DEFBUTTON2, overwrite,
         {{Qt::Key_O}, {Qt::Key_Return}}, IDNO},
        {"O and a", question | framework::MB_DEFBUTTON2, overwrite,
         {{Qt::Key_O, Qt::ShiftModifier}, {Qt::Key_A}, {Qt::Key_Escape}}, IDCANCEL},
        {"o, Japanese", question | framework::MB_DEFBUTTON2, japanese, {{Qt::Key_O}, {Qt::Key_Return}}, IDNO},
        {"Alt+O", question | framework::MB_DEFBUTTON2, overwrite, {{Qt::Key_O, Qt::AltModifier}}, IDYES},
        {"n at save changes?", question, {}, {{Qt::Key_N}, {Qt::Key_Escape}}, IDCANCEL},
        {"y and Return at a yes/no question", framework::MB_YESNO | framework::MB_DEFBUTTON2, {},
         {{Qt::Key_Y}, {Qt::Key_Return}}, IDNO},
    };
    MakeApp(false);
    for (const QString& text : {QStringLiteral("Short."), QString(400, QLatin1Char('\n'))}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (text.size() > 10 ? ", the window that scrolls" : ""));
            const framework::MessageButtonTexts texts(c.texts);
            const std::unique_ptr<QDialog> window =
                framework::MakeMessageWindow(text, c.type, nullptr, QRect(0, 0, 800, 600));
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
                // Until a key answers (a key sent to the box after its answer
                // would answer again).
                for (std::size_t i = 0; i < c.keys.size() && window->isVisible(); ++i) {
                    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
                    QTest::keyClick(target, static_cast<Qt::Key>(c.keys[i].key), c.keys[i].modifiers);
                    QTest::qWait(150);  // a button answers after its click's animation (100 ms)
                }
                if (window->isVisible()) window->done(-1);
            });
            EXPECT_EQ(framework::MessageAnswer(window->exec(), c.type), c.answer);
        }
    }
}

TEST_F(Services, OnlyWebPagesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.example.com/trelva/", true},
        {"http://www.example.com/history.html", true},
        {"HTTPS://www.example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(framework::OpenPage(QUrl(QString::fromLatin1(c.url))), c.opened) << c.url;
    EXPECT_EQ(services_->shell.opened.size(), 3u);
}

TEST_F(Services, FiltersBecomeNameFilters) {
    EXPECT_EQ(framework::FilterToNameFilters("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
              (QStringList{"Text Files (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(framework::FilterToNameFilters("Excel Files (*.xls;*.xlsx)|*.xls;*.xlsx||"),
              (QStringList{"Excel Files (*.xls *.xlsx)"}));
}

class AboutDialog : public framework::Dialog {
public:
    AboutDialog() : framework::Dialog(IDD_ABOUTBOX) {}
    bool OnInitDialog() override {
        SetDlgItemText(51101, "TRELVA\nVersion. 2.6.1");
        initialised = true;
        return true;
    }
    bool initialised = false;
};

TEST_F(Services, DialogFromTemplateRunsThroughTheModalService) {
    MakeApp(false);
    AboutDialog dialog;
    QString seenText;
    services_->modals.script = [&](QDialog& d) {
        seenText = framework::ControlText(framework::FindControl(&d, 51101));
        // The user presses OK (control 1).
        framework::FindControlAs<QAbstractButton>(&d, IDOK)->click();
        return d.result();
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(seenText, "TRELVA\nVersion. 2.6.1");
    EXPECT_EQ(dialog.windowTitle(), "About TRELVA");
    ASSERT_EQ(services_->modals.titles.size(), 1u);

    // Escape / the close box route to OnCancel.
    AboutDialog other;
    services_->modals.script = [](QDialog& d) {
        d.reject();
        return d.result();
    };
    EXPECT_EQ(other.DoModal(), IDCANCEL);

    // A template the bundle does not hold: nothing is run.
    framework::Dialog missing(31999);
    EXPECT_EQ(missing.DoModal(), IDCANCEL);
    EXPECT_EQ(services_->modals.titles.size(), 2u);
}

TEST_F(Services, FormControlsAreFoundById) {
    MakeApp(false);
    TestFormView form;
    ASSERT_TRUE(form.CreateForm());
    EXPECT_NE(form.Item<QTreeWidget>(52301), nullptr);
    EXPECT_EQ(form.Item<QLabel>(52301), nullptr) << "wrong kind";
    EXPECT_EQ(form.GetDlgItem(12345), nullptr);
    form.SetDlgItemText(1147, "SPL -3.2 dB");
    EXPECT_EQ(form.GetDlgItemText(1147), "SPL -3.2 dB");
}

// A box belongs to the window the user works in (a tool dialog in front of
// the main window), so a window manager keeps it, and that window, in front;
// and when it closes the focus is where the user left it, whatever the
// window did with it meanwhile.
TEST_F(Services, ABoxBelongsToTheWindowInUseAndGivesTheFocusBack) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(framework::MessageParent(), main);

    QDialog tool(main);
    auto* list = new QLineEdit(&tool);
    auto* next = new QPushButton(QStringLiteral("Exit"), &tool);
    auto* box = new QVBoxLayout(&tool);
    box->addWidget(list);
    box->addWidget(next);
    tool.show();
    tool.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tool; }));
    list->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list);

    // The window moves the focus on while the box is up (as a button that an
    // operation disables passes it on).
    services_->messages.onShow = [&](const QString&) { next->setFocus(); };
    framework::MessageBox(QStringLiteral("The operation completed successfully."));
    ASSERT_EQ(services_->messages.shown.size(), 1u);
    EXPECT_EQ(services_->messages.shown[0].parent, &tool) << "the box belongs to the tool dialog";
    EXPECT_EQ(QApplication::focusWidget(), list) << "the focus is back where the user was";

    // A file dialog opened from it belongs to it too.
    framework::FileDialogs().Run(framework::FileDialogRequest{}, framework::MessageParent());
    ASSERT_EQ(services_->files.parents.size(), 1u);
    EXPECT_EQ(services_->files.parents[0], &tool);

    // Gone from the screen, it owns nothing any more: the main window does.
    tool.hide();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }));
    EXPECT_EQ(framework::MessageParent(), main);
}

// A window that goes while a box of its own is up takes the box with it: the
// call ends as a box closed without a button would, and nothing is deleted twice.
TEST_F(Services, ABoxWhoseWindowGoesEndsAsClosed) {
    MakeApp(false);
    auto previous = framework::InstallMessageService(nullptr);  // the program's own boxes
    auto* tool = new QDialog;
    tool->show();
    QTimer::singleShot(100, [tool] { delete tool; });
    const QPointer<QDialog> watched = tool;
    EXPECT_EQ(services_->messages.shown.size(), 0u);
    EXPECT_EQ(framework::Messages().Show(QStringLiteral("Read the file?"), framework::MB_YESNO, tool), IDNO);
    EXPECT_TRUE(watched.isNull());
    framework::InstallMessageService(std::move(previous));
}

}  // namespace
}  // namespace fwtest
