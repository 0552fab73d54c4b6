// One demo session of the real tov under valgrind, in a pseudo-terminal: the
// error log, the caller list, the user view, the system log viewer with its help
// and a print, the list's help, the answers viewer, the users-to-update question
// and quit. Valgrind's exit code says whether it saw an invalid access or a
// definite leak. Skipped where valgrind is missing, and in a sanitizer build,
// whose own checks cover the same ground and which valgrind cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TOV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOV_SANITIZED_BUILD 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr const char* KeyEsc = "\x1b";
constexpr const char* ValgrindFailed = "99";
// Everything runs some twenty times slower under valgrind.
constexpr int SlowMs = 60000;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

class UnderValgrind : public e2e::DemoTest {
 protected:
  UnderValgrind() : e2e::DemoTest("valgrind-e2e") {}
  void SetUp() override {
#ifdef TOV_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitizer build: its own checks run instead of valgrind";
#endif
    Valgrind = FindOnPath("valgrind");
    if (Valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";
    e2e::DemoTest::SetUp();
  }

  std::string Screen() const {
    return e2e::ScreenText(Session);
  }
  std::string Log() const {
    return fixture::ReadText(Root + "/valgrind.log");
  }

  // Sends keys and waits until the text shows.
  ::testing::AssertionResult Press(const std::string& keys, const std::string& text) {
    e2e::Send(Session, keys);
    if (e2e::WaitForText(Session, text, SlowMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "after " << KeyNames(keys) << ", no \"" << text << "\" on the screen:\n"
           << Screen() << Log();
  }

  // Sends keys and waits until the text has gone (a window closed).
  ::testing::AssertionResult PressUntilGone(const std::string& keys, const std::string& text) {
    e2e::Send(Session, keys);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(SlowMs);
         std::chrono::steady_clock::now() < end;) {
      e2e::WaitQuiet(Session, 20, 100);  // reads what the program wrote meanwhile
      if (Screen().find(text) == std::string::npos) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "after " << KeyNames(keys) << ", \"" << text << "\" is still on the screen:\n"
           << Screen() << Log();
  }

  static std::string KeyNames(const std::string& keys) {
    std::string names;
    for (char c : keys)
      names += c == '\x1b' ? std::string("<Esc>") : c == '\r' ? "<Enter>" : std::string(1, c);
    return names;
  }

  std::string Valgrind;
};

TEST_F(UnderValgrind, ADemoSessionHasNoInvalidAccessAndNoLeak) {
  e2e::Options options;
  options.Program = Valgrind;
  options.Arguments = {"--error-exitcode=" + std::string(ValgrindFailed),
                       "--leak-check=full",
                       "--errors-for-leak-kinds=definite",
                       "--track-fds=no",
                       "--log-file=" + Root + "/valgrind.log",
                       TOV_BINARY,
                       Root + "/BBS"};
  options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
  options.Env["TOV_PRINTER"] = Root + "/printer.txt";
  options.WorkingDirectory = Root;
  Session = e2e::Start(options);

  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:", SlowMs))
      << Screen() << Log();
  // The error log of node 1 with its help, then the caller list.
  ASSERT_TRUE(Press("1\r", "ERRORS.LOG found."));
  ASSERT_TRUE(Press("v", "there have been occured"));
  ASSERT_TRUE(Press("?", "Alt-D -- Delete error log"));
  ASSERT_TRUE(Press(" \r", "LogOff"));
  // The third caller's user record, with the password shown.
  ASSERT_TRUE(Press(std::string(KeyDown) + KeyDown + "\r", "User's Name  :"));
  ASSERT_TRUE(Press("p", "STARBOARD"));
  // The caller's visit: scrolled, printed, its help.
  ASSERT_TRUE(Press(KeyF10, " System Log "));
  e2e::Send(Session, std::string(KeyPgDn) + KeyRight + KeyPgUp + "\x1bp");
  e2e::WaitQuiet(Session, 300, SlowMs);  // Alt-P must not run into the next key
  ASSERT_TRUE(Press("?", "Alt-A -- Print the whole system log"));
  ASSERT_TRUE(PressUntilGone("x", "Alt-A -- Print the whole system log"));
  ASSERT_TRUE(PressUntilGone(KeyEsc, " System Log "));
  // Back to the list, its help, the answers viewer, a question answered no.
  ASSERT_TRUE(Press("\r", "LogOff"));
  ASSERT_TRUE(Press("?", "Alt-D -- Delete user from last caller list"));
  ASSERT_TRUE(PressUntilGone("x", "Alt-D -- Delete user from last caller list"));
  ASSERT_TRUE(Press(KeyF9, " New User Answers "));
  ASSERT_TRUE(PressUntilGone(KeyEsc, " New User Answers "));
  ASSERT_TRUE(Press("\x1bu", "MOX.SEC? (y/N)"));
  e2e::WaitQuiet(Session, 300, SlowMs);
  ASSERT_TRUE(PressUntilGone("n", "MOX.SEC? (y/N)"));
  // Quit, and node 0 ends the program.
  ASSERT_TRUE(Press(KeyEsc, "Quit? (Y/n)"));
  ASSERT_TRUE(Press("y", "Enter the number of the node:"));
  e2e::Send(Session, "0\r");

  int code = e2e::WaitExit(Session, SlowMs);
  EXPECT_EQ(code, 0) << (code == std::atoi(ValgrindFailed) ? "valgrind found errors:\n" : "")
                     << Log() << Screen();
  // The log says so too, which shows the session really ran under valgrind.
  EXPECT_NE(Log().find("ERROR SUMMARY: 0 errors"), std::string::npos) << Log();
  EXPECT_NE(fixture::ReadText(Root + "/printer.txt").find("+++ TOV v1.20 + "), std::string::npos);
}

}  // namespace
