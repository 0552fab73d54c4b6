// The real tov under a memory limit (prlimit --as, and a memory control group
// of the test's making) on an ERRORS.LOG of about 100 MB of empty lines: it is
// never killed; the viewer opens, or a message box says there is not enough
// memory, and the terminal is left as it was found. And a report on a list far
// larger than the limit, which it never holds whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr const char* Prlimit = "/usr/bin/prlimit";
constexpr const char* Offer = "ERRORS.LOG found. Press ESC to abort - other key to view.";
constexpr const char* Refused = "Not enough memory to load all of ERRORS.LOG.";
constexpr const char* Opened = "From to there have been occured 0 errors.";
constexpr int LoadTimeoutMs = 120000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// A "Name:  N kB" field of /proc/<pid>/status, in bytes (0 when unreadable).
std::uint64_t StatusField(int pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name)) return std::stoull(line.substr(name.size())) * 1024;
  return 0;
}

class MemoryLimit : public e2e::DemoTest {
 protected:
  MemoryLimit() : e2e::DemoTest("memory-e2e") {}
  void SetUp() override {
    // The sanitizer's shadow memory alone is far more address space than any such limit.
    if (AddressSanitizer)
      GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    if (!fs::exists(Prlimit)) GTEST_SKIP() << "no " << Prlimit;
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    // 100 MiB of empty lines, each a single LF: a hundred million lines.
    std::ofstream log(Root + "/BBS/NODE1/ERRORS.LOG", std::ios::binary | std::ios::trunc);
    const std::string block(MiB, '\n');
    for (int i = 0; i < 100; ++i)
      log.write(block.data(), static_cast<std::streamsize>(block.size()));
    ASSERT_TRUE(log.good());
  }

  // tov under `prlimit --as=limit`, at the error-log offer of node 1.
  void StartUnder(std::uint64_t limit) { StartThrough(Prlimit, {"--as=" + std::to_string(limit)}); }
  // tov started by the program with the arguments before its own, at the offer.
  void StartThrough(const std::string& program, std::vector<std::string> arguments) {
    e2e::Options options;
    options.Program = program;
    arguments.insert(arguments.end(), {TOV_BINARY, Root + "/BBS"});
    options.Arguments = arguments;
    options.Env["TOV_PRINTER"] = Root + "/printer.txt";
    options.WorkingDirectory = Root;
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    Mapped = StatusField(e2e::ProcessId(Session), "VmSize:");
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, Offer)) << Screen();
  }
  // Any key opens the viewer; waits until it is open or has been refused.
  bool OpenViewer() {
    e2e::Send(Session, " ");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LoadTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shows(Opened) || Shows(Refused)) return true;
      if (e2e::WaitExit(Session, 0) != -1) return false;  // ended (a kill shows at once)
      e2e::WaitForText(Session, Opened, 200);
    }
    return false;
  }
  // Closes the viewer or its message with the key; at the caller list, Quit,
  // then node 0 ends the program.
  void CloseAndQuit(const char* key) {
    e2e::Send(Session, key);
    e2e::WaitQuiet(Session);
    std::cout << "[ memory   ] resident after the viewer "
              << StatusField(e2e::ProcessId(Session), "VmRSS:") / MiB << " MiB\n";
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitForText(Session, "Quit? (Y/n)")) << Screen();
    e2e::Send(Session, "y");
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "0\r");
    EXPECT_EQ(e2e::WaitExit(Session), 0) << Screen();
    EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
  }
  std::string Screen() { return e2e::ScreenText(Session); }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }

  std::uint64_t Mapped = 0;  // address space of tov at the node prompt
};

TEST_F(MemoryLimit, OneGibibyteOpensTheLogOfAHundredMillionEmptyLines) {
  StartUnder(1024 * MiB);
  ASSERT_TRUE(OpenViewer()) << "tov ended or hung while loading, exit "
                            << e2e::WaitExit(Session, 100) << "\n"
                            << Screen();
  const int pid = e2e::ProcessId(Session);
  std::cout << "[ memory   ] peak resident " << StatusField(pid, "VmHWM:") / MiB
            << " MiB, peak mapped " << StatusField(pid, "VmPeak:") / MiB
            << " MiB, for a file of 100 MiB\n";
  // Both outcomes keep tov alive; with its lines at about a byte and a quarter
  // each, the viewer has the room.
  EXPECT_TRUE(Shows(Opened)) << Screen();
  CloseAndQuit(Shows(Opened) ? "\x1b" : "\r");
}

TEST_F(MemoryLimit, ALimitTooSmallForTheListGivesTheMessageInsteadOfAKill) {
  // Find what tov maps before it loads anything, then allow it 100 MiB more:
  // less than the list of a hundred million lines needs.
  StartUnder(1024 * MiB);
  ASSERT_GT(Mapped, 0u) << "no /proc/<pid>/status";
  const std::uint64_t limit = Mapped + 100 * MiB;
  e2e::Finish(Session);
  Session = nullptr;

  StartUnder(limit);
  ASSERT_TRUE(OpenViewer()) << "tov ended or hung while loading, exit "
                            << e2e::WaitExit(Session, 100) << "\n"
                            << Screen();
  EXPECT_TRUE(Shows(Refused)) << Screen();
  CloseAndQuit("\r");  // the message box; the viewer has closed with it
}

// The users-to-update list is written as it is read: a MOX.SEC far larger than
// the address space tov is given still gives the whole JSON document.
TEST(ReportMemory, AHugeUpdateListUnderASmallLimitIsWrittenWhole) {
  if (AddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  if (!fs::exists(Prlimit)) GTEST_SKIP() << "no " << Prlimit;
  e2e::TempDir root("memory-e2e");
  constexpr int Names = 3'000'000;  // 42 MB of names, hundreds of MB held as JSON values
  {
    std::ofstream list(root.Path + "/MOX.SEC", std::ios::binary);
    char line[32];
    for (int i = 0; i < Names; ++i)
      list.write(line, std::snprintf(line, sizeof line, "USER %07d\r\n", i));
    ASSERT_TRUE(list.good());
  }
  const std::string out = root.Path + "/names.json", err = root.Path + "/err.txt";
  const std::string command = std::string(Prlimit) + " --as=" + std::to_string(48 * MiB) + " '" +
                              TOV_BINARY + "' update-list --format json '" + root.Path + "' > '" +
                              out + "' 2> '" + err + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << fixture::ReadText(err);
  EXPECT_EQ(fixture::ReadText(err), "");
  std::ifstream names(out);
  std::string first, previous, current;
  std::getline(names, first);
  int count = 0;
  for (std::string next; std::getline(names, next); ++count) {
    previous = std::move(current);
    current = std::move(next);
  }
  EXPECT_EQ(first, "{\"names\":[");
  EXPECT_EQ(count, Names + 1);  // a line per name and the closing one
  EXPECT_EQ(previous, ",\"USER " + std::to_string(Names - 1) + "\"");
  EXPECT_EQ(current, "]}");
}

// A memory control group made for the test under the group it runs in: version
// 2 where its memory controller is given to the groups below, else version 1's
// memory hierarchy. Removed at the end; Directory is empty when none could be
// made (no rights, no memory controller).
struct MemoryGroup {
  std::string Directory;
  std::string Version;
  ~MemoryGroup() {
    if (!Directory.empty()) rmdir(Directory.c_str());
  }
};

bool WriteTo(const std::string& name, const std::string& text) {
  std::ofstream out(name);
  out << text;
  out.flush();
  return out.good();
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test's own group of each version, from /proc/self/cgroup.
std::string OwnGroup(bool version2) {
  std::ifstream lines("/proc/self/cgroup");
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (version2 && line.substr(0, first) == "0" && controllers.empty()) return path;
    if (!version2 && ("," + controllers + ",").find(",memory,") != std::string::npos) return path;
  }
  return {};
}

void MakeGroup(MemoryGroup& group, std::uint64_t limit) {
  const std::string name = "tov-memory-e2e-" + std::to_string(getpid());
  struct Way {
    const char* Version;
    std::string Parent;
    const char* LimitFile;
  };
  const std::string own2 = OwnGroup(true), own1 = OwnGroup(false);
  std::vector<Way> ways;
  for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
    if (!own2.empty() &&
        ReadAll(std::string(mount) + own2 + "/cgroup.subtree_control").find("memory") !=
            std::string::npos)
      ways.push_back({"2", std::string(mount) + own2, "memory.max"});
  if (!own1.empty()) ways.push_back({"1", "/sys/fs/cgroup/memory" + own1, "memory.limit_in_bytes"});
  for (const Way& way : ways) {
    std::string directory = way.Parent;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    directory += "/" + name;
    if (mkdir(directory.c_str(), 0755) != 0) continue;
    if (WriteTo(directory + "/" + way.LimitFile, std::to_string(limit))) {
      group.Directory = directory;
      group.Version = way.Version;
      return;
    }
    rmdir(directory.c_str());
  }
}

// The kills the kernel has made in the group for want of memory.
int OomKills(const MemoryGroup& group) {
  const std::string events =
      ReadAll(group.Directory + (group.Version == "2" ? "/memory.events" : "/memory.oom_control"));
  const std::size_t at = events.find("oom_kill ");
  return at == std::string::npos ? 0 : std::stoi(events.substr(at + 9));
}

class MemoryGroupLimit : public MemoryLimit {};

// tov in a control group whose limit is too small for the file kept whole, or
// for its lines at all: it loads the lines copied, or says there is not enough
// memory before it has taken any, and is never killed. The file's pages are not
// in the page cache at the start, so that reading it charges them to the group.
TEST_F(MemoryGroupLimit, TheGroupsLimitGivesTheMessageOrTheLinesNeverAKill) {
  const std::string log = Root + "/BBS/NODE1/ERRORS.LOG";
  struct Case {
    std::uint64_t Limit;
    bool Opens;
  };
  // The file kept whole takes about 230 MiB, its lines copied 127 MiB.
  const Case cases[] = {
      {110 * MiB, false}, {140 * MiB, false}, {180 * MiB, true}, {300 * MiB, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Limit / MiB) + " MiB");
    MemoryGroup group;
    MakeGroup(group, c.Limit);
    if (group.Directory.empty())
      GTEST_SKIP() << "no memory control group can be made here (rights, controller)";
    std::cout << "[ memory   ] control group version " << group.Version << " of " << c.Limit / MiB
              << " MiB\n";
    int file = open(log.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    fdatasync(file);
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    close(file);
    // The shell moves itself into the group, then becomes tov.
    StartThrough("/bin/sh",
                 {"-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", group.Directory});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OpenViewer()) << "tov ended or hung while loading, exit "
                              << e2e::WaitExit(Session, 100) << "\n"
                              << Screen();
    EXPECT_TRUE(Shows(c.Opens ? Opened : Refused)) << Screen();
    CloseAndQuit(Shows(Opened) ? "\x1b" : "\r");
    e2e::Finish(Session);
    Session = nullptr;
    EXPECT_EQ(OomKills(group), 0);
  }
}

}  // namespace
