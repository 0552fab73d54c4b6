// The terminal backend's file watches without a console: inotify on the file's
// directory (writes, renames over it, names in another case; other files left
// out), one change told once, the rest after a burst, and the once-a-second
// look standing in where the kernel's events are not to be had.
#include "platform/watch.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "fixture/writer.hpp"
#include "platform/terminal/terminal.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the key wait does with the watches: waits up to timeoutMs on the event
// descriptor (when it is not resting) and takes its events, then looks.
void Wait(int timeoutMs) {
  timeoutMs = platform::terminal::WatchWaitLimitMs(timeoutMs);
  pollfd p{platform::terminal::WatchDescriptor(), POLLIN, 0};
  if (poll(&p, 1, timeoutMs) > 0 && p.revents) platform::terminal::TakeWatchEvents();
  platform::terminal::LookAtWatches();
}

// Waits until the watch fires, at most `limit`; true when it did.
bool FiresWithin(platform::WatchId watch, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (platform::WatchFired(watch)) return true;
    Wait(50);
  }
  return platform::WatchFired(watch);
}

class Watches : public ::testing::Test {
 protected:
  void SetUp() override { Root = fixture::TempDirectory("watch"); }
  void TearDown() override {
    for (platform::WatchId watch : Started) platform::EndWatch(watch);
    fs::remove_all(Root);
  }
  platform::WatchId Watch(const std::string& name) {
    Started.push_back(platform::WatchFile(Root + "/" + name));
    // Whatever the watch saw of the files being written before it began.
    while (platform::WatchFired(Started.back())) {
    }
    return Started.back();
  }
  std::string Root;
  std::vector<platform::WatchId> Started;
};

TEST_F(Watches, TheKernelTellsEachWayTheBbsChangesTheFile) {
  struct Case {
    const char* What;
    const char* OnDisk;  // the name the file has in the directory
    std::function<void(const std::string& root)> Change;
    bool Fires;
  };
  const Case cases[] = {
      {"written", "LOG.TXT",
       [](const std::string& r) { fixture::WriteFile(r + "/LOG.TXT", "abc"); }, true},
      {"another file renamed over it", "LOG.TXT",
       [](const std::string& r) {
         fixture::WriteFile(r + "/LOG.NEW", "new");
         fs::rename(r + "/LOG.NEW", r + "/LOG.TXT");
       },
       true},
      {"deleted", "LOG.TXT", [](const std::string& r) { fs::remove(r + "/LOG.TXT"); }, true},
      {"written under its name in small letters", "log.txt",
       [](const std::string& r) { fixture::WriteFile(r + "/log.txt", "dos copy"); }, true},
      {"another file of the directory written", "LOG.TXT",
       [](const std::string& r) { fixture::WriteFile(r + "/OTHER.TXT", "x"); }, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(Root);
    fs::create_directories(Root);
    fixture::WriteFile(Root + "/" + c.OnDisk, "first");
    const platform::WatchId watch = Watch("LOG.TXT");
    std::this_thread::sleep_for(250ms);  // past the rest after the events of the set-up
    Wait(0);
    while (platform::WatchFired(watch)) {
    }
    c.Change(Root);
    // The kernel's events come at once; the look each second is not waited for.
    EXPECT_EQ(FiresWithin(watch, 400ms), c.Fires) << c.What;
    EXPECT_FALSE(platform::WatchFired(watch)) << c.What << ": told once";
    platform::EndWatch(watch);
    Started.clear();
  }
}

TEST_F(Watches, ABurstOfWritesIsToldAFewTimesASecondAndItsEndIsNeverLost) {
  fixture::WriteFile(Root + "/LOG.TXT", "");
  const platform::WatchId watch = Watch("LOG.TXT");
  int told = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    fixture::WriteFile(Root + "/LOG.TXT", std::string(static_cast<std::size_t>(i), 'x'));
    Wait(0);
    if (platform::WatchFired(watch)) ++told;
    std::this_thread::sleep_for(1ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(told, static_cast<int>(seconds * 5) + 2) << "at most five a second";
  EXPECT_GE(told, 1);
  // The last write is told after the rest (the bound only matters on a loaded machine).
  EXPECT_TRUE(FiresWithin(watch, 3000ms)) << "the burst's end";
}

TEST_F(Watches, AWatchEndedLeavesTheOtherOnItsDirectoryWatching) {
  fixture::WriteFile(Root + "/A.TXT", "a");
  fixture::WriteFile(Root + "/B.TXT", "b");
  const platform::WatchId a = Watch("A.TXT");
  const platform::WatchId b = Watch("B.TXT");
  platform::EndWatch(a);
  std::this_thread::sleep_for(250ms);
  Wait(0);
  fixture::WriteFile(Root + "/B.TXT", "bb");
  EXPECT_TRUE(FiresWithin(b, 400ms));
  EXPECT_FALSE(platform::WatchFired(a)) << "an ended watch tells nothing";
}

// A node directory renamed away is watched no more where it went (the kernel
// would go on telling its writes, and hold one of the user's watches for it);
// a directory put in its place is watched when the look finds it.
TEST_F(Watches, ADirectoryRenamedAwayIsNoLongerWatchedWhereItWent) {
  const std::string node = Root + "/NODE1", moved = Root + "/NODE1.OLD";
  fs::create_directories(node);
  fixture::WriteFile(node + "/LOG.TXT", "first");
  const platform::WatchId watch = Watch("NODE1/LOG.TXT");
  std::this_thread::sleep_for(250ms);
  Wait(0);
  fs::rename(node, moved);
  EXPECT_TRUE(FiresWithin(watch, 400ms)) << "the file is gone from its place";
  fs::create_directories(node);
  fixture::WriteFile(node + "/LOG.TXT", "again");
  EXPECT_TRUE(FiresWithin(watch, 1500ms)) << "the directory in its place";
  std::this_thread::sleep_for(250ms);  // past the rest after the events taken
  Wait(0);
  while (platform::WatchFired(watch)) {
  }
  for (int i = 0; i < 10; ++i) fixture::WriteFile(moved + "/LOG.TXT", std::to_string(i));
  const int descriptor = platform::terminal::WatchDescriptor();
  ASSERT_GE(descriptor, 0);
  pollfd p{descriptor, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0) << "writes in the directory that went away wake the wait";
  fixture::WriteFile(node + "/LOG.TXT", "third");
  EXPECT_TRUE(FiresWithin(watch, 400ms)) << "the kernel watches the new directory";
}

// On a local disk the kernel tells every change, so the look each second
// leaves its files alone (a thousand nodes' files would cost a share of a core
// idle); a file whose directory the kernel cannot watch yet is looked at until
// it can.
TEST_F(Watches, TheLookEachSecondStampsOnlyWhatTheKernelMayMiss) {
  struct statfs disk {};
  ASSERT_EQ(statfs(Root.c_str(), &disk), 0);
  const unsigned long type = static_cast<unsigned long>(disk.f_type);
  if (type != 0xEF53UL && type != 0x01021994UL && type != 0x58465342UL && type != 0x9123683EUL)
    GTEST_SKIP() << "the test directory is not on a local disk tov trusts";
  const int before = platform::terminal::WatchesLookedAt();
  fixture::WriteFile(Root + "/LOG.TXT", "first");
  Watch("LOG.TXT");
  Watch("USERS.BBS");  // not there yet: the directory's watch tells its coming
  const platform::WatchId later = Watch("NODE2/LOG.TXT");
  // Written by its target's name, which the kernel does not watch here.
  fs::create_directories(Root + "/SHARED");
  fixture::WriteFile(Root + "/SHARED/REAL.TXT", "shared");
  fs::create_symlink(Root + "/SHARED/REAL.TXT", Root + "/LINK.TXT");
  const platform::WatchId linked = Watch("LINK.TXT");
  EXPECT_EQ(platform::terminal::WatchesLookedAt() - before, 2)
      << "only the one without a directory and the link";
  fs::create_directories(Root + "/NODE2");
  fixture::WriteFile(Root + "/NODE2/LOG.TXT", "second");
  EXPECT_TRUE(FiresWithin(later, 1500ms)) << "the look finds the file come";
  EXPECT_EQ(platform::terminal::WatchesLookedAt() - before, 1) << "the kernel watches it now";
  std::this_thread::sleep_for(250ms);  // past the rest after the events of the set-up
  Wait(0);
  while (platform::WatchFired(linked)) {
  }
  std::ofstream(Root + "/SHARED/REAL.TXT", std::ios::app) << " more";
  EXPECT_TRUE(FiresWithin(linked, 1500ms)) << "the look finds the link's target written";
  fixture::WriteFile(Root + "/NODE2/LOG.TXT", "third");
  EXPECT_TRUE(FiresWithin(later, 400ms)) << "its kernel watch tells the next change";
}

// Without the kernel's events (the test variable, or no descriptor left for
// inotify) the look each second finds the change.
TEST(WatchesWithoutTheKernel, TheLookEachSecondFindsTheChange) {
  struct Case {
    const char* What;
    std::function<void()> Prepare;  // before the first watch
    std::function<void()> Restore;  // after it
  };
  static rlimit files{};
  const Case cases[] = {
      {"TOV_TEST_WATCH_FALLBACK set", [] { setenv("TOV_TEST_WATCH_FALLBACK", "1", 1); }, [] {}},
      {"no file descriptor left for inotify",
       [] {
         getrlimit(RLIMIT_NOFILE, &files);
         rlimit none{0, files.rlim_max};
         setrlimit(RLIMIT_NOFILE, &none);
       },
       [] { setrlimit(RLIMIT_NOFILE, &files); }},
  };
  // A fresh process for each: the choice of the first watch is made once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    const std::string root = fixture::TempDirectory("watch-fallback");
    fixture::WriteFile(root + "/LOG.TXT", "first");
    auto run = [&] {
      c.Prepare();
      const platform::WatchId watch = platform::WatchFile(root + "/LOG.TXT");
      c.Restore();
      int code = 2;  // the kernel still used
      if (platform::terminal::WatchDescriptor() < 0) {
        std::ofstream(root + "/LOG.TXT", std::ios::app) << "more";
        code = FiresWithin(watch, 2000ms) ? 0 : 1;
      }
      fs::remove_all(root);
      std::_Exit(code);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "")
        << c.What << " (2: inotify was used, 1: never told)";
    fs::remove_all(root);
  }
}

}  // namespace
