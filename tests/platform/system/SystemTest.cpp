#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform/system/ChildProcess.h"
#include "platform/system/SystemInfo.h"

namespace {

TEST(Meminfo, ReadsTotalAndAvailable) {
  const auto s = sys::ParseMeminfo(
      "MemTotal:       16303512 kB\nMemFree:          901234 kB\nMemAvailable:    8123456 kB\n");
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.totalKB, 16303512u);
  EXPECT_EQ(s.availableKB, 8123456u);
  // A kernel without MemAvailable gives no status rather than a wrong one.
  EXPECT_FALSE(sys::ParseMeminfo("MemTotal: 100 kB\nMemFree: 50 kB\n").valid);
  EXPECT_FALSE(sys::ParseMeminfo("MemTotalX: 1 kB\nMemAvailable: 1 kB\n").valid);
  EXPECT_TRUE(sys::GetMemoryStatus().valid);
  EXPECT_GE(sys::ProcessorCount(), 1u);
}

TEST(ChildProcess, RefusesEveryPidItDidNotSpawn) {
  for (int pid : {0, -1, static_cast<int>(getpid()), 1, static_cast<int>(getppid())}) {
    EXPECT_FALSE(sys::Terminate(pid, std::chrono::milliseconds(10))) << pid;
    EXPECT_FALSE(sys::TryReap(pid)) << pid;
  }
}

TEST(ChildProcess, TerminatesAndReapsItsOwnChild) {
  const int pid = sys::Spawn({"/bin/sleep", {"30"}, {}, {}});
  EXPECT_TRUE(sys::IsOwnChild(pid));
  EXPECT_TRUE(sys::Terminate(pid, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(sys::IsOwnChild(pid));
  EXPECT_FALSE(sys::Terminate(pid)) << "a reaped pid may belong to someone else now";
}

TEST(ChildProcess, KillsAChildThatIgnoresTerm) {
  const int pid = sys::Spawn({"/bin/sh", {"-c", "trap '' TERM; while :; do sleep 1; done"}, {}, {}});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the trap be set
  EXPECT_TRUE(sys::Terminate(pid, std::chrono::milliseconds(100)));
  EXPECT_FALSE(sys::IsOwnChild(pid));
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(ChildProcess, PassesDescriptorsEnvironmentAndExitCode) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  const int pid = sys::Spawn({"/bin/sh", {"-c", "printf %s \"$GREETING\" >&3; exit 7"}, {{p[1], 3}}, {"GREETING=hi"}});
  close(p[1]);
  char buf[8] = {};
  EXPECT_EQ(read(p[0], buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "hi");
  close(p[0]);
  const auto status = sys::WaitFor(pid, std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 7);
  EXPECT_TRUE(sys::LiveChildren().empty());
}

TEST(ChildProcess, MissingProgramFails) {
  EXPECT_THROW(sys::Spawn({"/no/such/program", {}, {}, {}}), sys::SystemError);
  EXPECT_TRUE(sys::LiveChildren().empty());
}

}  // namespace
