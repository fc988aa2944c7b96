// The core's progress interface without a screen: what engine tests rely on.
#include "model/Progress.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ProgressInterface, WithoutAShellTheCoreGetsScreenlessWindows) {
    model::SetProgressWindows(nullptr);
    model::ProgressWindows& windows = model::GetProgressWindows();
    EXPECT_EQ(windows.GetProgress(), nullptr);
    model::Progress* progress = windows.OpenProgress(model::ProgressWindows::Owner::None);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(windows.OpenProgress(), progress) << "one window at a time";
    progress->SetRange(0, 9, 1);
    progress->StepIt();
    progress->SetText2("Calculating Initial TL of Each Part...");
    auto& null = static_cast<model::NullProgress&>(*progress);
    EXPECT_EQ(null.Pos(), 1);
    EXPECT_EQ(null.Text2(), "Calculating Initial TL of Each Part...");
    windows.CloseProgress();
    EXPECT_EQ(windows.GetProgress(), nullptr);
}

TEST(ProgressInterface, NullProgressReportsACancelOnceAndWorkersOnlyRead) {
    model::NullProgressWindows windows;
    auto* progress = static_cast<model::NullProgress*>(windows.OpenProgress());
    std::thread cancel([progress] { progress->RequestCancel(); });
    cancel.join();
    std::thread worker([progress] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(progress->IsCancelRequested());
        progress->SetPos(50);
    });
    worker.join();
    EXPECT_THROW(progress->CheckCancelOrThrow(), model::UserCancelled);
    EXPECT_TRUE(progress->CheckCancel()) << "a reported cancel stays in force";
    EXPECT_EQ(progress->CancelsReported(), 1);
    EXPECT_EQ(progress->Pos(), 50);

    windows.SetMessage("not open");
    EXPECT_EQ(windows.Message(), "");
    windows.OpenMessage();
    windows.SetMessage("[TRELVA]Sedan.hbx");
    EXPECT_EQ(windows.Message(), "[TRELVA]Sedan.hbx");
}

}  // namespace
