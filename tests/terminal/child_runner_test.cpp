// The real child runner that starts the user editor, run on real programs, with
// the terminal's hand-over counted instead of done.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "fixture/writer.hpp"
#include "platform/child.hpp"
#include "platform/terminal/terminal.hpp"

namespace platform::terminal {

int Suspends = 0;
int Resumes = 0;
bool IntIgnoredWhileSuspended = false;
bool QuitIgnoredWhileSuspended = false;
bool StopByDefaultWhileSuspended = false;
bool StopByDefaultWhenResumed = false;

bool Ignored(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

bool ByDefault(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

void Suspend() {
  ++Suspends;
  IntIgnoredWhileSuspended = Ignored(SIGINT);
  QuitIgnoredWhileSuspended = Ignored(SIGQUIT);
  StopByDefaultWhileSuspended = ByDefault(SIGTSTP);
}

void Resume() {
  ++Resumes;
  StopByDefaultWhenResumed = ByDefault(SIGTSTP);
}

}  // namespace platform::terminal

namespace {

namespace fs = std::filesystem;
namespace terminal = platform::terminal;

volatile sig_atomic_t SignalsSeen = 0;
void CountSignal(int) {
  SignalsSeen = SignalsSeen + 1;
}

// Each test runs in a directory of its own, which is also the current one, so a
// command smuggled into an argument would leave its file there.
class ChildRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("child-runner")).string();
    SavedDirectory = fs::current_path();
    fs::current_path(Root);
    terminal::Suspends = terminal::Resumes = 0;
  }
  void TearDown() override {
    fs::current_path(SavedDirectory);
    fs::remove_all(Root);
  }

  std::string Program(const std::string& name, const std::string& text,
                      fs::perms perms = fs::perms::owner_all) {
    const std::string path = Root + "/" + name;
    fixture::WriteFile(path, text);
    fs::permissions(path, perms);
    return path;
  }

  std::string Root;
  fs::path SavedDirectory;
};

TEST_F(ChildRunnerTest, HandsOverExactlyOneArgumentAsItStands) {
  const std::string program = Program("MOX.EXE",
                                      "#!/bin/sh\n"
                                      "printf '%s|' \"$#\" \"$@\" > '" +
                                          Root + "/got'\n");
  const std::string arguments[] = {
      "-UNight Owl",
      "-Ux; touch PWNED",
      "-U$(touch PWNED)",
      "-U`touch PWNED` && touch PWNED",
      "-U\"Quoted\" 'Name' | tee PWNED > PWNED",
      "-U  two  blanks  *",
      "-S-5",
  };
  for (const auto& argument : arguments) {
    SCOPED_TRACE(argument);
    terminal::Suspends = terminal::Resumes = 0;
    EXPECT_EQ(platform::RunChild(program, argument), "");
    EXPECT_EQ(fixture::ReadText(Root + "/got"), "1|" + argument + "|");
    EXPECT_FALSE(fs::exists(Root + "/PWNED"));
    EXPECT_EQ(terminal::Suspends, 1);
    EXPECT_EQ(terminal::Resumes, 1);
    EXPECT_TRUE(terminal::IntIgnoredWhileSuspended);
    EXPECT_TRUE(terminal::QuitIgnoredWhileSuspended);
  }
}

// Ctrl-C and Ctrl-\ on the terminal reach every process of the foreground group:
// the editor must get them, tov must not; tov's own handling is back afterwards.
TEST_F(ChildRunnerTest, KeyboardSignalsGoToTheChildNotToTov) {
  const std::string program = Program("MOX.EXE",
                                      "#!/bin/sh\n"
                                      "kill -INT $PPID\n"
                                      "kill -QUIT $PPID\n"
                                      "kill -INT $$\n"
                                      "echo survived > '" +
                                          Root + "/survived'\n");
  struct sigaction counting {
  }, savedInt{}, savedQuit{};
  counting.sa_handler = CountSignal;
  sigemptyset(&counting.sa_mask);
  sigaction(SIGINT, &counting, &savedInt);
  sigaction(SIGQUIT, &counting, &savedQuit);
  SignalsSeen = 0;

  std::string failure = platform::RunChild(program, "-UNight Owl");
  raise(SIGINT);  // tov's handler must be in place again
  struct sigaction afterInt {
  }, afterQuit{};
  sigaction(SIGINT, &savedInt, &afterInt);
  sigaction(SIGQUIT, &savedQuit, &afterQuit);

  EXPECT_EQ(failure, "");  // the editor's end, by a signal too, is its own business
  EXPECT_EQ(SignalsSeen, 1);
  EXPECT_FALSE(fs::exists(Root + "/survived"));
  EXPECT_EQ(afterInt.sa_handler, CountSignal);
  EXPECT_EQ(afterQuit.sa_handler, CountSignal);
}

// A stop (Ctrl-Z in the editor's cooked modes reaches the whole foreground group)
// must stop tov by the default action, so the shell sees the job stopped and
// continues both, and tov draws nothing in between; tov's own handling of stops
// is back only once the terminal is tov's again.
TEST_F(ChildRunnerTest, StopsWhileTheChildRunsAreTheChildsJobControl) {
  const std::string program = Program("MOX.EXE", "#!/bin/sh\nexit 0\n");
  struct sigaction counting {
  }, saved{};
  counting.sa_handler = CountSignal;
  sigemptyset(&counting.sa_mask);
  sigaction(SIGTSTP, &counting, &saved);
  terminal::StopByDefaultWhileSuspended = terminal::StopByDefaultWhenResumed = false;

  EXPECT_EQ(platform::RunChild(program, "-S20"), "");
  struct sigaction after {};
  sigaction(SIGTSTP, &saved, &after);

  EXPECT_TRUE(terminal::StopByDefaultWhileSuspended);
  EXPECT_TRUE(terminal::StopByDefaultWhenResumed);
  EXPECT_EQ(after.sa_handler, CountSignal);
}

// The editor runs in a process group of its own (so that tov can end it with
// whatever it started), and what tov ignores is the editor's default again, exec
// keeping an ignored signal ignored: Ctrl-C and Ctrl-\ (ignored by tov while the
// editor runs), SIGPIPE and SIGXFSZ (ignored by tov throughout).
TEST_F(ChildRunnerTest, TheChildHasAGroupOfItsOwnAndTheDefaultOfWhatTovIgnores) {
  const std::string program = Program("MOX.EXE",
                                      "#!/bin/sh\n"
                                      "grep SigIgn /proc/$$/status > '" +
                                          Root +
                                          "/ignored'\n"
                                          "cat /proc/$$/stat > '" +
                                          Root + "/stat'\n");
  struct sigaction ignore {
  }, savedPipe{}, savedSize{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigaction(SIGXFSZ, &ignore, &savedSize);
  const std::string failure = platform::RunChild(program, "-S20");
  sigaction(SIGXFSZ, &savedSize, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);
  EXPECT_EQ(failure, "");

  const std::string line = fixture::ReadText(Root + "/ignored");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ})
    EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << strsignal(sig) << " ignored: " << line;

  // The fields after the command's name: state, parent, process group.
  const std::string stat = fixture::ReadText(Root + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  char state = 0;
  long parent = 0, group = 0;
  ASSERT_TRUE(fields >> state >> parent >> group) << stat;
  EXPECT_EQ(parent, getpid());
  EXPECT_NE(group, getpgrp()) << "in tov's own group";
  EXPECT_EQ(group, std::stol(stat)) << "not the leader of its group";
}

struct StartCase {
  const char* What;
  std::string Text;  // the program file
  fs::perms Perms;
  std::string Argument;
  std::string Failure;  // what RunChild says; empty: started
  int Handovers;        // how often the terminal was handed over and taken back
};

TEST_F(ChildRunnerTest, TellsWhyAProgramCouldNotBeStarted) {
  const StartCase cases[] = {
      {"a program that ends with an error code was started", "#!/bin/sh\nexit 3\n",
       fs::perms::owner_all, "-S0", "", 1},
      {"a file of another system's format", "MZ this is no program for Linux\n",
       fs::perms::owner_all, "-S0", "not a program this system can run", 1},
      {"a script whose interpreter is missing", "#!/nonexistent/interpreter\n",
       fs::perms::owner_all, "-S0", "the program or its interpreter is missing", 1},
      {"a file that may not be run", "#!/bin/sh\nexit 0\n",
       fs::perms::owner_read | fs::perms::owner_write, "-S0", "permission denied", 1},
      {"an argument with a zero byte is not cut short", "#!/bin/sh\nexit 0\n", fs::perms::owner_all,
       std::string("-UNight\0Owl", 11), "the argument holds a zero byte", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    terminal::Suspends = terminal::Resumes = 0;
    const std::string program = Program("MOX.EXE", c.Text, c.Perms);
    EXPECT_EQ(platform::RunChild(program, c.Argument), c.Failure);
    EXPECT_EQ(terminal::Suspends, c.Handovers);
    EXPECT_EQ(terminal::Resumes, c.Handovers);
    EXPECT_FALSE(terminal::Ignored(SIGINT));
  }
}

}  // namespace
