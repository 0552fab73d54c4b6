// The real tov under a memory limit (prlimit --as) on an ERRORS.LOG of about
// 100 MB of empty lines: it is never killed; the viewer opens, or a message box
// says there is not enough memory, and the terminal is left as it was found.
// And a report on a list far larger than the limit, which it never holds whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
  void StartUnder(std::uint64_t limit) {
    e2e::Options options;
    options.Program = Prlimit;
    options.Arguments = {"--as=" + std::to_string(limit), TOV_BINARY, Root + "/BBS"};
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
      if (e2e::ProcessId(Session) == 0) return false;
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

}  // namespace
