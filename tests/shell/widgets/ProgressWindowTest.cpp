// The progress window: time estimate in the title, the cancel sequence with a worker thread
// polling, the 60-character cut of status lines, the single instance, and the core's view of it.
#include "WidgetTestSupport.h"

#include "model/Progress.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ScriptedServices.h"
#include "platform/framework/WindowPlacement.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "shell/widgets/CDlgMsgImport.h"
#include "shell/widgets/CDlgProgress.h"
#include "shell/widgets/ShellProgressWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <thread>
#include <tuple>

namespace {

using widgets_test::App;

class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(widgets_test::UseLanguage(9));
        CDlgProgress::SetClock([this] { return now_.load(); });
    }
    void TearDown() override {
        CDlgProgress::CloseProgress();
        CDlgMsgImport::CloseMessage();
        CDlgProgress::SetClock({});
    }

    void PressCancel(CDlgProgress& window) {
        auto* cancel = framework::FindControlAs<QPushButton>(&window, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    }

    std::atomic<std::int64_t> now_{1000000};  // milliseconds
    framework::ScriptedServices services_;
};

TEST_F(ProgressWindow, TitleShowsRemainingAndElapsedTime) {
    struct Case {
        const char* what;
        int lower, upper, pos;
        std::int64_t elapsed;
        const char* title;
    };
    const Case cases[] = {
        {"a minute and more in, half done", 0, 10, 5, 100000, "Remaining 0:01:40 - Elapsed 0:01:40"},
        {"lower bound not zero", 10, 30, 15, 600000, "Remaining 0:30:00 - Elapsed 0:10:00"},
        {"a few seconds: the clock counts", 0, 10, 5, 3000, "Remaining 0:00:03 - Elapsed 0:00:03"},
        {"fewer seconds than steps", 0, 40, 10, 7000, "Remaining 0:00:21 - Elapsed 0:00:07"},
        {"25 hours: hours within the day, remaining not in days", 0, 100, 1, 90000000,
         "Remaining 2475:00:00 - Elapsed 1:00:00"},
        {"minutes of the hour", 0, 4, 2, 3725000, "Remaining 1:02:05 - Elapsed 1:02:05"},
        // Less than a second's pace tells nothing yet: the caption stays (not "Remaining 0:00:00").
        {"70 % in under a second", 0, 10, 7, 400, nullptr},
        // Less than a second left is still some time left: it rounds up.
        {"70 % in a second and a half", 0, 10, 7, 1500, "Remaining 0:00:01 - Elapsed 0:00:01"},
        {"done", 0, 10, 10, 1500, "Remaining 0:00:00 - Elapsed 0:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
        const QString caption = window->windowTitle();
        window->SetRange(c.lower, c.upper, 1);
        now_ += c.elapsed;
        window->SetPos(c.pos);
        window->UpdateTitle();
        EXPECT_EQ(window->windowTitle().toStdString(), c.title ? std::string(c.title) : caption.toStdString());
        CDlgProgress::CloseProgress();
    }
}

TEST_F(ProgressWindow, TitleKeepsCaptionAtLowerBound) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    const QString caption = window->windowTitle();
    window->SetRange(5, 50, 1);
    now_ += 500000;
    window->UpdateTitle();
    EXPECT_EQ(window->windowTitle(), caption);
    window->StepIt();
    EXPECT_EQ(window->Position(), 6);
    EXPECT_EQ(window->windowTitle().toStdString(), "Remaining 6:06:40 - Elapsed 0:08:20");
    // The next phase starts its own pace: the estimate of the last one goes.
    window->SetRange(0, 10, 1);
    EXPECT_EQ(window->windowTitle(), caption);
}

TEST_F(ProgressWindow, CancelIsReportedOnceAndTitleStaysCancelling) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    window->SetRange(0, 10, 1);
    EXPECT_FALSE(window->IsCancelRequested());

    PressCancel(*window);
    PressCancel(*window);
    const QString cancelling = framework::LoadString(IDS_CANCELLING);
    EXPECT_EQ(window->windowTitle(), cancelling);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(window->IsCancelRequested());

    EXPECT_TRUE(window->CheckCancel());
    ASSERT_EQ(services_.messages.shown.size(), 1u);
    EXPECT_EQ(services_.messages.shown[0].text, framework::LoadString(IDS_CANCELLED));
    EXPECT_FALSE(window->IsCancelRequested());
    // Reported, the cancel stays in force: a step that let the answer go cannot carry the
    // operation on; the next check ends it, without a second message.
    EXPECT_TRUE(window->CheckCancel());
    PressCancel(*window);
    EXPECT_TRUE(window->CheckCancel());
    EXPECT_EQ(services_.messages.shown.size(), 1u);

    now_ += 60000;
    window->StepIt();
    EXPECT_EQ(window->windowTitle(), cancelling);
    EXPECT_EQ(CDlgProgress::GetProgress(), window) << "the window stays open after Cancel";
}

TEST_F(ProgressWindow, CancelNotifiesTheParentOnly) {
    struct Case {
        const char* what;
        bool withParent;
        int notifications;
    };
    for (const Case& c : {Case{"with a parent", true, 1}, Case{"without a parent", false, 0}}) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        CDlgProgress* window = CDlgProgress::OpenProgress(c.withParent ? &main : nullptr);
        QSignalSpy notified(window, &CDlgProgress::progressCancelled);
        PressCancel(*window);
        ASSERT_EQ(notified.count(), c.notifications);
        if (c.notifications) {
            EXPECT_EQ(notified[0][0].value<CDlgProgress*>(), window);
            EXPECT_EQ(notified[0][1].toInt(), IDD_PROGRESS);
        }
        EXPECT_TRUE(window->IsCancelRequested()) << "the request is raised either way";
        CDlgProgress::CloseProgress();
    }
}

TEST_F(ProgressWindow, PositionOutsideTheRangeGoesToTheNearerEnd) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    window->SetRange(10, 100, 1);
    struct Case {
        int asked, shown;
    };
    for (const Case& c : {Case{30, 30}, Case{150, 100}, Case{5, 10}, Case{100, 100}}) {
        window->SetPos(c.asked);
        EXPECT_EQ(window->Position(), c.shown) << "asked " << c.asked;
    }
    // A worker's position beyond the end arrives as the end, too.
    window->SetPos(40);
    std::thread worker([window] { window->SetPos(250); });
    worker.join();
    widgets_test::Pump();
    EXPECT_EQ(window->Position(), 100);
}

TEST_F(ProgressWindow, LongDetailLineDoesNotWidenTheWindow) {
    for (int language : {9, 17}) {
        ASSERT_TRUE(widgets_test::UseLanguage(language));
        CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
        widgets_test::Pump();
        const QSize before = window->size();
        const std::string detail =
            "Threads: 12/[125Hz][160Hz][200Hz][250Hz][315Hz][400Hz][500Hz][630Hz][800Hz][1000Hz]"
            "[1250Hz][1600Hz] (Memory - Free: 1843200K Required: 195312K)";
        window->SetText1(detail);
        window->SetText2(std::string(100, 'W'));
        widgets_test::Pump();
        EXPECT_EQ(window->size(), before) << "language " << language;
        EXPECT_EQ(window->Text(1).toStdString(), detail) << "the line itself is kept whole";
        widgets_test::Grab(*window, language == 17 ? "progress_long_jpn" : "progress_long_eng");
        CDlgProgress::CloseProgress();
    }
    widgets_test::UseLanguage(9);
}

TEST_F(ProgressWindow, TheCancelButtonAndTheCloseBoxCancelAndEscapeDoesNothing) {
    // The Cancel button and the close box ask the operation to cancel; the window stays open
    // until the operation has wound down. Escape, pressed by chance, changes nothing.
    const std::tuple<const char*, std::function<void(CDlgProgress&)>, bool> ways[] = {
        {"Cancel button", [this](CDlgProgress& w) { PressCancel(w); }, true},
        {"close box", [](CDlgProgress& w) { w.close(); }, true},
        {"Escape", [](CDlgProgress& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
    };
    for (const auto& [way, dismiss, cancels] : ways) {
        SCOPED_TRACE(way);
        CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
        window->SetRange(0, 10, 1);
        const QString title = window->windowTitle();
        dismiss(*window);
        EXPECT_EQ(window->IsCancelRequested(), cancels);
        EXPECT_EQ(window->windowTitle(), cancels ? framework::LoadString(IDS_CANCELLING) : title);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(CDlgProgress::GetProgress(), window);
        EXPECT_EQ(window->CheckCancel(), cancels) << "the operation hears a cancel at its next check";
        CDlgProgress::CloseProgress();
    }
}

TEST_F(ProgressWindow, WorkerSeesCancelAndItsPositionArrivesByQueuedCall) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    window->SetRange(0, 100, 1);
    model::Progress* progress = window;

    std::atomic<int> steps{0};
    std::atomic<bool> sawCancel{false};
    std::thread worker([&] {
        // A band worker: sets the bar after each step, reads the request, never reports it.
        while (!progress->IsCancelRequested()) {
            const int step = steps.fetch_add(1) + 1;
            progress->SetPos(std::min(step, 100));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawCancel = true;
    });
    while (steps.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(window->Position(), 0) << "a worker's position waits for the user-interface thread";

    PressCancel(*window);
    worker.join();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(window->IsCancelRequested()) << "the worker must not clear the request";
    EXPECT_TRUE(services_.messages.shown.empty()) << "the worker must not report the request";

    EXPECT_TRUE(window->CheckCancel());
    EXPECT_EQ(window->Position(), std::min(steps.load(), 100));
    EXPECT_EQ(services_.messages.shown.size(), 1u);
    EXPECT_TRUE(window->CheckCancel());
    EXPECT_EQ(services_.messages.shown.size(), 1u);
}

TEST_F(ProgressWindow, PositionQueuedByAWorkerIsDroppedWhenTheWindowCloses) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    window->SetRange(0, 100, 1);
    std::thread worker([window] { window->SetPos(42); });
    worker.join();
    CDlgProgress::CloseProgress();
    widgets_test::Pump();  // the queued call must find no window and do nothing
    EXPECT_EQ(CDlgProgress::GetProgress(), nullptr);
}

TEST_F(ProgressWindow, StatusLinesTwoAndThreeKeepSixtyCharacters) {
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    // Characters, not bytes: a Japanese line keeps 60 characters like an English one, and
    // a character outside the basic plane counts once and is never split.
    QString japanese;
    for (int i = 0; i < 100; ++i) japanese += QChar(0x3042 + i % 40);
    const QString astral = QString::fromUcs4(U"\U00020BB7");
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"100 letters", QString(100, QChar('x')), QString(60, QChar('x'))},
        {"exactly 60", QString(60, QChar('y')), QString(60, QChar('y'))},
        {"100 kana: the first 60", japanese, japanese.left(60)},
        {"a kanji at the cut is kept whole", QString(59, QChar('a')) + QStringLiteral("漢b"),
         QString(59, QChar('a')) + QStringLiteral("漢")},
        {"outside the basic plane: one character, never split", QString(59, QChar('a')) + astral + "tail",
         QString(59, QChar('a')) + astral},
        {"half-width katakana and Latin-1 count one each", QString(30, QChar(0xFF71)) + QString(40, QChar(0xE9)),
         QString(30, QChar(0xFF71)) + QString(30, QChar(0xE9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->SetText2(c.text);
        window->SetText3(c.text.toStdString());
        EXPECT_EQ(window->Text(2), c.shown);
        EXPECT_EQ(window->Text(3), c.shown);
    }

    window->SetText1(japanese.toStdString());
    EXPECT_EQ(window->Text(1), japanese) << "the first line is shown whole";

    window->SetText2(std::string("short"), false);
    EXPECT_NE(window->Text(2), "short") << "without the update flag nothing is shown yet";
    window->SetText3(std::string("phase"), true);
    EXPECT_EQ(window->Text(2), "short");
    EXPECT_EQ(window->Text(3), "phase");
}

TEST_F(ProgressWindow, OneWindowAtATime) {
    QMainWindow main;
    CDlgProgress* first = CDlgProgress::OpenProgress(&main);
    first->SetRange(0, 20, 2);
    first->SetText2(std::string("step"));
    const std::int64_t start = first->StartTime();
    now_ += 10000;

    CDlgProgress* again = CDlgProgress::OpenProgress(nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->parentWidget(), &main) << "its parent stays";
    EXPECT_EQ(again->Text(2), "step");
    EXPECT_EQ(again->StartTime(), start);

    CDlgProgress::CloseProgress();
    EXPECT_EQ(CDlgProgress::GetProgress(), nullptr);
    CDlgProgress::CloseProgress();  // nothing open: nothing happens

    // Destroyed with its parent: no window is left behind in the static pointer.
    auto owner = std::make_unique<QWidget>();
    CDlgProgress::OpenProgress(owner.get());
    owner.reset();
    EXPECT_EQ(CDlgProgress::GetProgress(), nullptr);
}

// While the modeller opens a project file its one-line window shows beside
// the progress window, never over its Cancel: the user can still press it.
TEST_F(ProgressWindow, TheImportMessageLeavesTheProgressWindowsCancelInView) {
    QMainWindow main;
    const QRect area = main.screen()->availableGeometry();
    // The main window as the program opens it on a small screen: at its top-left corner, as large as it holds.
    main.resize(QSize(1200, 820).boundedTo(area.size().shrunkBy(framework::kFrameAllowance)));
    main.move(area.topLeft());
    main.show();
    CDlgProgress* progress = CDlgProgress::OpenProgress(&main);
    CDlgMsgImport* message = CDlgMsgImport::OpenMessage();
    QApplication::processEvents();
    auto* cancel = framework::FindControlAs<QPushButton>(progress, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    const QRect cancelOnScreen(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
    EXPECT_FALSE(message->frameGeometry().intersects(cancelOnScreen)) << "the message covers Cancel";
    EXPECT_FALSE(message->frameGeometry().intersects(progress->frameGeometry())) << "the message hides the progress";
    EXPECT_TRUE(area.contains(message->frameGeometry()));
}

TEST_F(ProgressWindow, CoreReachesTheWindowsThroughItsInterface) {
    QMainWindow main;
    widgets::ShellProgressWindows windows([&main] { return &main; });
    model::SetProgressWindows(&windows);

    model::ProgressWindows& core = model::GetProgressWindows();
    model::Progress* progress = core.OpenProgress(model::ProgressWindows::Owner::MainWindow);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress, CDlgProgress::GetProgress());
    EXPECT_EQ(CDlgProgress::GetProgress()->parentWidget(), &main);
    progress->SetRange(0, 3, 1);
    progress->StepIt();
    EXPECT_EQ(CDlgProgress::GetProgress()->Position(), 1);

    CDlgProgress::GetProgress()->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
    // The cancel is reported once (2149); the exception that unwinds the operation ends a
    // handler of the framework without a further message.
    EXPECT_FALSE(framework::Guarded([&] { progress->CheckCancelOrThrow(); }));
    ASSERT_EQ(services_.messages.shown.size(), 1u);
    EXPECT_EQ(services_.messages.shown[0].text, framework::LoadString(IDS_CANCELLED));
    core.CloseProgress();
    EXPECT_EQ(core.GetProgress(), nullptr);

    core.SetMessage("ignored: no window open");
    core.OpenMessage();
    core.SetMessage("[TRELVA]Sedan.hbx");
    ASSERT_NE(CDlgMsgImport::GetMessage(), nullptr);
    EXPECT_EQ(CDlgMsgImport::GetMessage()->Message(), "[TRELVA]Sedan.hbx");
    auto* line = framework::FindControlAs<QLabel>(CDlgMsgImport::GetMessage(), IDC_TEXT1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "[TRELVA]Sedan.hbx");
    core.CloseMessage();
    EXPECT_EQ(CDlgMsgImport::GetMessage(), nullptr);

    model::SetProgressWindows(nullptr);
}

TEST_F(ProgressWindow, WithoutItsTemplateTheWindowStillShowsAndCancels) {
    // No bundle in force: no template, no texts.
    std::unique_ptr<framework::ResourceBundle> saved = framework::InstallBundle(nullptr);
    CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
    ASSERT_NE(window, nullptr);
    window->SetRange(0, 4, 1);
    window->SetText3(std::string("Initializing..."));
    window->SetText2(std::string(80, 's'));
    window->SetText1(std::string("item"));
    now_ += 30000;
    window->StepIt();
    EXPECT_EQ(window->Position(), 1);
    EXPECT_EQ(window->Text(3), "Initializing...");
    EXPECT_EQ(window->Text(2), QString(60, QChar('s')));
    EXPECT_EQ(window->Text(1), "item");
    widgets_test::Grab(*window, "progress_no_template");
    PressCancel(*window);
    EXPECT_TRUE(window->CheckCancel());
    EXPECT_EQ(services_.messages.shown.size(), 1u) << "the built-in text stands in for 2149";
    CDlgProgress::CloseProgress();

    CDlgMsgImport* message = CDlgMsgImport::OpenMessage();
    message->SetMessage(QStringLiteral("Sedan.hbx"));
    auto* line = framework::FindControlAs<QLabel>(message, IDC_TEXT1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Sedan.hbx");
    CDlgMsgImport::CloseMessage();
    framework::InstallBundle(std::move(saved));
}

TEST_F(ProgressWindow, LooksRightInBothLanguages) {
    for (int language : {9, 17}) {
        ASSERT_TRUE(widgets_test::UseLanguage(language));
        CDlgProgress* window = CDlgProgress::OpenProgress(nullptr);
        window->SetRange(0, 40, 1);
        const bool japanese = language == 17;
        window->SetText3(japanese ? std::string("初期化しています...") : std::string("Initializing..."));
        window->SetText2(japanese ? std::string("各パーツの初期TLを計算しています...")
                                  : std::string("Calculating Initial TL of Each Part..."));
        window->SetText1(std::string("Threads: 2/--- (Memory - Free: 1843200K Required: 195312K)"));
        now_ += 754000;
        for (int i = 0; i < 13; ++i) window->StepIt();
        EXPECT_EQ(window->windowTitle().toStdString(),
                  japanese ? "残り時間 0:26:06 - 経過時間 0:12:34" : "Remaining 0:26:06 - Elapsed 0:12:34");
        const QImage image = widgets_test::Grab(*window, japanese ? "progress_jpn" : "progress_eng");
        EXPECT_FALSE(image.isNull());
        CDlgProgress::CloseProgress();

        CDlgMsgImport* message = CDlgMsgImport::OpenMessage();
        message->SetMessage(QStringLiteral("[TRELVA]Sedan_2026.hbx"));
        widgets_test::Grab(*message, japanese ? "msgimport_jpn" : "msgimport_eng");
        CDlgMsgImport::CloseMessage();
    }
    widgets_test::UseLanguage(9);
}

}  // namespace
