// The lanes of tov watch on their own: each run's input and environment as the
// shell is handed them (read from /proc, before the shell folds duplicate
// names), and how each kind of bad end is told.
#include "platform/commands.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Waits until the file is there (the run has started); false after 20 s.
bool Appears(const std::string& path) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) usleep(10000);
  return std::filesystem::exists(path);
}

// A directory of the test's own, gone with it.
struct Scratch {
  std::string Path =
      std::filesystem::temp_directory_path() / ("tov-lanes-" + std::to_string(getpid()));
  Scratch() { std::filesystem::create_directories(Path); }
  ~Scratch() { std::filesystem::remove_all(Path); }
};

struct Ends {
  std::mutex Lock;
  std::vector<platform::CommandEnd> Seen;
  void Take(const platform::CommandEnd& end) {
    std::lock_guard<std::mutex> hold(Lock);
    Seen.push_back(end);
  }
};

TEST(CommandLanes, TheRunGetsItsInputAndItsVariablesInPlaceOfTovsOwn) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("tov-lanes-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("TOV_EVENT_NAME", "stale", 1);
  Ends ends;
  {
    platform::CommandLanes lanes("tr '\\0' '\\n' < /proc/$$/environ > '" + dir + "/env'; cat > '" +
                                     dir + "/input'; touch '" + dir + "/done'",
                                 1, 4, std::chrono::seconds(20),
                                 [&](const platform::CommandEnd& end) { ends.Take(end); });
    ASSERT_TRUE(lanes.Queue(0, {"{\"kind\":\"logon\"}\n", {{"TOV_EVENT_NAME", "Ada $(x) `y`"}}}));
    ASSERT_TRUE(Appears(dir + "/done"));
    lanes.Finish();
  }
  unsetenv("TOV_EVENT_NAME");
  EXPECT_TRUE(ends.Seen.empty());
  EXPECT_EQ(ReadAll(dir + "/input"), "{\"kind\":\"logon\"}\n");
  std::istringstream lines(ReadAll(dir + "/env"));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("TOV_EVENT_NAME=")) names.push_back(line);
  EXPECT_EQ(names, std::vector<std::string>{"TOV_EVENT_NAME=Ada $(x) `y`"});
}

TEST(CommandLanes, EachBadEndIsToldAndAGoodOneIsNot) {
  struct Case {
    const char* Command;
    bool Told;
    int ExitCode, Signal;
    bool TimedOut;
  } const cases[] = {
      {"true", false, 0, 0, false},
      {"exit 3", true, 3, 0, false},
      {"kill -KILL $$", true, 0, SIGKILL, false},
      {"exec sleep 30", true, 0, SIGTERM, true},  // past the timeout: SIGTERM to its group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    const Scratch scratch;
    const std::string started = scratch.Path + "/started";
    Ends ends;
    {
      platform::CommandLanes lanes("touch '" + started + "'; " + c.Command, 2, 1,
                                   std::chrono::milliseconds(300),
                                   [&](const platform::CommandEnd& end) { ends.Take(end); });
      ASSERT_TRUE(lanes.Queue(1, {}));
      ASSERT_TRUE(Appears(started));
      lanes.Finish();  // the one running is waited for
    }
    ASSERT_EQ(ends.Seen.size(), c.Told ? 1u : 0u);
    if (!c.Told) continue;
    const platform::CommandEnd& end = ends.Seen[0];
    EXPECT_EQ(end.Lane, 1u);
    EXPECT_TRUE(end.Started);
    EXPECT_EQ(end.ExitCode, c.ExitCode);
    EXPECT_EQ(end.Signal, c.Signal);
    EXPECT_EQ(end.TimedOut, c.TimedOut);
  }
}

}  // namespace
