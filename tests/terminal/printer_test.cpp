// The real LPT1 of the terminal platform: TOV_PRINTER as a file or device, as a
// print command after "|", and unset (LPT1.PRN here).
#include "platform/printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixture/writer.hpp"
#include "terminal/process_group.hpp"

namespace {

// Every byte value once, CR LF line ends and a form feed: what the viewers send.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "\r\n+++ TOV v1.20 +++\r\n\x0c";
}

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    Directory = fixture::TempDirectory("printer");
    if (const char* setting = std::getenv("TOV_PRINTER")) Saved = setting;
    std::error_code ignored;
    Before = std::filesystem::current_path(ignored);
    std::filesystem::current_path(Directory);
  }
  void TearDown() override {
    if (Saved)
      setenv("TOV_PRINTER", Saved->c_str(), 1);
    else
      unsetenv("TOV_PRINTER");
    std::filesystem::current_path(Before);
    std::filesystem::remove_all(Directory);
  }
  static void Set(const std::string& setting) { setenv("TOV_PRINTER", setting.c_str(), 1); }
  std::string Path(const std::string& name) const { return Directory + "/" + name; }

  std::string Directory;
  std::optional<std::string> Saved;
  std::filesystem::path Before;
};

TEST_F(Printer, UnsetAppendsToLpt1PrnInTheCurrentDirectory) {
  unsetenv("TOV_PRINTER");
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(platform::Print("second\r\n"), "");
  EXPECT_EQ(fixture::ReadText(Path("LPT1.PRN")), AllBytes() + "second\r\n");
  Set("");  // empty counts as unset
  EXPECT_EQ(platform::Print("third"), "");
  EXPECT_EQ(fixture::ReadText(Path("LPT1.PRN")), AllBytes() + "second\r\nthird");
}

TEST_F(Printer, APathIsAppendedToAndKeepsWhatWasThere) {
  fixture::WriteFile(Path("out.prn"), std::string("earlier\r\n"));
  Set(Path("out.prn"));
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(fixture::ReadText(Path("out.prn")), "earlier\r\n" + AllBytes());
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1.PRN")));
}

TEST_F(Printer, APrinterThatCannotBeWrittenIsATextNotAnEnd) {
  struct Case {
    std::string Setting, Expected;
  };
  std::filesystem::create_directory(Path("folder"));
  for (const Case& c :
       {Case{"missing/out.prn", "cannot open missing/out.prn: No such file or directory"},
        Case{"folder", "cannot open folder: Is a directory"},
        Case{"/dev/full", "cannot write to /dev/full: No space left on device"}}) {
    SCOPED_TRACE(c.Setting);
    Set(c.Setting);
    EXPECT_EQ(platform::Print("text\r\n"), c.Expected);
  }
  if (geteuid() != 0) {  // root may write anywhere
    fixture::WriteFile(Path("locked.prn"), std::string());
    chmod(Path("locked.prn").c_str(), 0444);
    Set("locked.prn");
    EXPECT_EQ(platform::Print("text"), "cannot open locked.prn: Permission denied");
  }
}

TEST_F(Printer, ACommandGetsEachPrintActionAsOneRun) {
  Set("|cat >> jobs.prn; echo end >> jobs.prn");
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(platform::Print("page two\r\n"), "");
  EXPECT_EQ(fixture::ReadText(Path("jobs.prn")), AllBytes() + "end\n" + "page two\r\nend\n");
}

// The printed text only ever reaches the command's input: nothing in it runs.
TEST_F(Printer, PrintedTextIsNeverACommand) {
  Set("|cat > job.prn");
  const std::string text = "Eve $(touch made1) `touch made2`; touch made3 | touch made4\r\n";
  EXPECT_EQ(platform::Print(text), "");
  EXPECT_EQ(fixture::ReadText(Path("job.prn")), text);
  for (const char* name : {"made1", "made2", "made3", "made4"})
    EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
}

// A command that closes its output at once still gets all of a long text.
TEST_F(Printer, ALongTextReachesACommandWithoutOutput) {
  Set("|cat > /dev/null 2>&1; cat >> /dev/null");
  EXPECT_EQ(platform::Print(std::string(1 << 20, 'x')), "");
  Set("|exec >&- 2>&-; wc -c > count.txt");
  EXPECT_EQ(platform::Print(std::string(300000, 'y')), "");
  EXPECT_EQ(fixture::ReadText(Path("count.txt")), "300000\n");
}

// What tov ignores is the command's default again (exec keeps an ignored signal
// ignored): SIGPIPE, and SIGXFSZ, which tov ignores so that a write past the file
// size limit fails instead of killing it; a print command past the limit dies by
// it as it would from the shell.
TEST_F(Printer, TheCommandGetsTheDefaultOfWhatTovIgnores) {
  struct sigaction ignore {
  }, savedPipe{}, savedSize{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigaction(SIGXFSZ, &ignore, &savedSize);
  Set("|grep SigIgn /proc/$$/status > ignored.txt");
  const std::string failure = platform::Print("page\r\n");
  sigaction(SIGXFSZ, &savedSize, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);
  EXPECT_EQ(failure, "");
  const std::string line = fixture::ReadText(Path("ignored.txt"));
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
    EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << strsignal(sig) << " ignored: " << line;
}

TEST_F(Printer, AFailingCommandIsReportedWithWhatItSaid) {
  struct Case {
    std::string Setting, Expected;
  };
  for (const Case& c : {
           Case{"|exit 3", "print command failed (exit code 3)"},
           Case{"|cat > /dev/null; echo 'lp: printer jammed' >&2; exit 1",
                "print command failed (exit code 1): lp: printer jammed"},
           Case{"|kill -9 $$", "print command ended by signal 9"},
           Case{"|true", "print command did not take all the text"},
           Case{"|tov-no-such-print-command", "print command not found: "},
           Case{"|", "TOV_PRINTER has no command after |"},
           Case{"|   ", "TOV_PRINTER has no command after |"},
       }) {
    SCOPED_TRACE(c.Setting);
    Set(c.Setting);
    // More than a pipe holds, so a command that does not read cannot take it all.
    std::string failure = platform::Print(std::string(1 << 20, 'z'));
    EXPECT_EQ(failure.substr(0, c.Expected.size()), c.Expected) << failure;
    EXPECT_FALSE(failure.empty());
  }
}

// The failure text goes into a message box after "Printer not ready: " and must
// stay whole there: a long path gives way in its middle, the reason never does,
// and a command's own words are cut at their end.
TEST_F(Printer, ALongFailureTextFitsItsBoxWithTheReasonWhole) {
  struct Case {
    std::string Setting, Expected;
  };
  fixture::WriteFile(Path("plain"), std::string());
  std::filesystem::create_symlink("/dev/full", Path("printer-device-with-a-long-name"));
  for (const Case& c : {
           Case{"a-folder-that-is-not-there/and-another-one/out.prn",
                "cannot open a-fo.../out.prn: No such file or directory"},
           Case{"missing/a-file-name-far-too-long-for-the-box.prn",
                "cannot open miss...-box.prn: No such file or directory"},
           Case{"plain/first-folder/second-folder/third/out.prn",
                "cannot open plain/first...ird/out.prn: Not a directory"},
           Case{"printer-device-with-a-long-name",
                "cannot write to prin...g-name: No space left on device"},
           Case{"|cat > /dev/null; echo 'lp: the printer queue named office-2 is gone' >&2; "
                "exit 1",
                "print command failed (exit code 1): lp: the printer..."},
       }) {
    SCOPED_TRACE(c.Setting);
    Set(c.Setting);
    std::string failure = platform::Print("text\r\n");
    EXPECT_EQ(failure, c.Expected);
    EXPECT_LE(failure.size(), platform::PrintFailureWidth);
  }
}

// A FIFO as the printer: a spooler or a program of the sysop's reads it.
class FifoPrinter : public Printer {
 protected:
  void SetUp() override {
    Printer::SetUp();
    for (const char* name : {"fifo", "nobody.fifo", "stops.fifo", "steady.fifo"})
      ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0) << name;
  }
  void TearDown() override {
    for (pid_t pid : Helpers) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (pid_t group : Groups) kill(-group, SIGKILL);
    Printer::TearDown();
  }
  // Runs body in a process of its own, ended at the end of the test.
  template <typename Body>
  pid_t InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    Helpers.push_back(pid);
    return pid;
  }
  // A reader that takes `first` bytes (all when 0) and then, unless it stops
  // there, more bytes `step` at a time with `pause` before each; what it got
  // goes into the file `keep` once the writer has gone.
  pid_t StartReader(const std::string& fifo, std::size_t first, bool stops, int steps = 0,
                    std::chrono::milliseconds pause = {}) {
    const std::string keep = fifo + ".got";
    return InChild([=] {
      int fd = open(fifo.c_str(), O_RDONLY);
      std::string got;
      char buffer[65536];
      auto take = [&](std::size_t most) {
        ssize_t n = read(fd, buffer, std::min(most, sizeof buffer));
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
      };
      while ((first == 0 || got.size() < first) &&
             take(first == 0 ? sizeof buffer : first - got.size())) {
      }
      if (stops) {
        fixture::WriteFile(keep, got);
        pause_forever();
      }
      for (int i = 0; i < steps; ++i) {
        std::this_thread::sleep_for(pause);
        take(sizeof buffer);
      }
      while (take(sizeof buffer)) {
      }
      fixture::WriteFile(keep, got);
    });
  }
  [[noreturn]] static void pause_forever() {
    for (;;) pause();
  }

  std::vector<pid_t> Helpers;
  std::vector<pid_t> Groups;  // of print runs, ended whatever happened
};

TEST_F(FifoPrinter, AReaderGetsEveryByte) {
  pid_t reader = StartReader(Path("fifo"), 0, false);
  Set(Path("fifo"));
  const std::string text = AllBytes() + std::string(300000, 'f');
  EXPECT_EQ(platform::Print(text), "");
  ASSERT_EQ(waitpid(reader, nullptr, 0), reader);
  Helpers.clear();
  EXPECT_EQ(fixture::ReadText(Path("fifo.got")), text);
}

// No SIGPIPE: the test would die of it.
TEST_F(FifoPrinter, AReaderThatLeavesEarlyIsAFailureText) {
  InChild([this] {
    int fd = open(Path("fifo").c_str(), O_RDONLY);
    char buffer[10];
    [[maybe_unused]] ssize_t n = read(fd, buffer, sizeof buffer);
  });
  Set(Path("fifo"));
  std::string failure = platform::Print(std::string(1 << 20, 'p'));
  EXPECT_NE(failure.find("cannot write to "), std::string::npos) << failure;
  EXPECT_NE(failure.find(": Broken pipe"), std::string::npos) << failure;
}

// Runs one print action in a process of its own, so the hanging printers below
// all wait out their time together; the failure text comes back through a pipe.
struct PrintRun {
  pid_t Pid = 0;
  int Result = -1;
};

PrintRun PrintInChild(const std::string& setting, const std::string& bytes) {
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // so that the hang guard can end all it started
    close(result[0]);
    setenv("TOV_PRINTER", setting.c_str(), 1);
    std::string failure = platform::Print(bytes);
    [[maybe_unused]] ssize_t n = write(result[1], failure.data(), failure.size());
    _exit(0);
  }
  close(result[1]);
  return {pid, result[0]};
}

// The failure text of a run, or nothing when it has not ended by the deadline.
std::optional<std::string> Outcome(PrintRun& run, std::chrono::steady_clock::time_point until) {
  std::string text;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{run.Result, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) {
      kill(-run.Pid, SIGKILL);
      waitpid(run.Pid, nullptr, 0);
      close(run.Result);
      return std::nullopt;
    }
    char buffer[256];
    ssize_t n = read(run.Result, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(run.Result);
  waitpid(run.Pid, nullptr, 0);
  return text;
}

// Every way a printer can hang, at once: each is given up after ten seconds
// without progress, and a print command's whole process group goes with it. A
// slow printer that keeps taking bytes is not given up, however long it takes.
TEST_F(FifoPrinter, APrinterThatTakesNothingForTenSecondsTimesOut) {
  struct Case {
    std::string Name, Setting;
    std::size_t Bytes;
    std::string Expected;
    std::string GroupFile;  // where a command wrote its process group ($$)
  };
  const std::vector<Case> cases = {
      {"a FIFO without a reader", Path("nobody.fifo"), 1000, "timed out", ""},
      {"a FIFO whose reader stops", Path("stops.fifo"), 1 << 20, "timed out", ""},
      {"a FIFO whose reader is slow but steady", Path("steady.fifo"), 5 * 65536, "", ""},
      {"a command that never reads", "|echo $$ > never.pid; sleep 30", 1 << 20, "timed out",
       "never.pid"},
      {"a command that takes all and never ends",
       "|cat > /dev/null; echo $$ > endless.pid; sleep 30", 1 << 20, "timed out", "endless.pid"},
      {"a command that ignores SIGTERM",
       "|trap '' TERM; echo $$ > stubborn.pid; cat > /dev/null; sleep 30", 1 << 20, "timed out",
       "stubborn.pid"},
      {"a command that stops itself", "|echo $$ > stopped.pid; kill -STOP $$", 1 << 20, "timed out",
       "stopped.pid"},
      {"a command that talks and never reads", "|echo $$ > talks.pid; exec yes", 1 << 20,
       "timed out", "talks.pid"},
  };
  StartReader(Path("stops.fifo"), 1000, true);
  // Stalls of three seconds, twelve seconds in all.
  StartReader(Path("steady.fifo"), 0, false, 4, std::chrono::milliseconds(3000));
  auto text = [](std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
  };
  std::vector<PrintRun> runs;
  for (const Case& c : cases) {
    runs.push_back(PrintInChild(c.Setting, text(c.Bytes)));
    Groups.push_back(runs.back().Pid);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(45);  // hang guard
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    ASSERT_GT(runs[i].Pid, 0);
    std::optional<std::string> failure = Outcome(runs[i], until);
    if (!failure) {
      ADD_FAILURE() << "still waiting";
      continue;
    }
    EXPECT_EQ(*failure, c.Expected);
    if (!c.GroupFile.empty()) {
      pid_t group = std::atoi(fixture::ReadText(Path(c.GroupFile)).c_str());
      ASSERT_GT(group, 0);
      EXPECT_TRUE(process_group::Gone(group)) << process_group::LiveMembers(group) << " left";
    }
  }
  EXPECT_EQ(fixture::ReadText(Path("stops.fifo.got")), text(1000));
  for (int i = 0; i < 200 && !std::filesystem::exists(Path("steady.fifo.got")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fixture::ReadText(Path("steady.fifo.got")), text(5 * 65536));
}

}  // namespace
