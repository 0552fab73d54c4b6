// Alt-U on MOX.SEC with the real binary, where the list or its directory does
// not let tov's user do what the sysop asks, where the list is not what it was
// when read, and where a caller's name holds a line end: a message says why,
// the list stays as it was, and tov goes on to end normally.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

constexpr const char* UnreadableMessage = "MOX.SEC cannot be read: the list is left as it is.";
constexpr const char* UnwritableMessage = "MOX.SEC cannot be written: the list is left as it is.";
constexpr const char* LinkMessage = "MOX.SEC is a symbolic link: the list is left as it is.";
constexpr const char* UnfitNameMessage =
    "The name holds a line or text end: it cannot go on MOX.SEC.";
constexpr const char* AddQuestion = "Add user to MOX.SEC? (y/N)";
constexpr const char* RemoveQuestion = "Remove user from MOX.SEC? (y/N)";

// A one-node BBS whose top caller is `top`, in a directory every user may enter;
// its record files may be written by anyone, as tov opens them for writing.
class UpdateListEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("update-list-e2e")).string();
    Bbs = Root + "/BBS/";
    fs::create_directories(Bbs);
    fs::permissions(Root, fs::perms::all);
    fs::permissions(Bbs, fs::perms::all);
  }
  void TearDown() override {
    if (Session) e2e::Finish(Session);
    fs::permissions(Bbs, fs::perms::all);
    fs::remove_all(Root);
  }

  void WriteBbs(const std::string& top) {
    std::vector<fixture::CallerSpec> callers(2);
    callers[0].Name = "Clara Wexley";
    callers[1].Name = top;
    fixture::WriteFile(Bbs + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
    fixture::WriteFile(Bbs + "CONFIG.BBS", fixture::ConfigBytes(10, "The Sysop", "Test BBS"));
    for (const char* file : {"SLCALLER.BBS", "CONFIG.BBS"})
      fs::permissions(Bbs + file, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::group_write |
                                      fs::perms::others_read | fs::perms::others_write);
  }

  // A list file with its mode and owner.
  void WriteList(const std::string& name, const std::string& text, mode_t mode, uid_t owner,
                 gid_t group) {
    const std::string path = Bbs + name;
    fixture::WriteFile(path, text);
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // tov on the BBS, as root or, unprivileged, as nobody.
  void StartTov(bool unprivileged) {
    e2e::Options options;
    if (unprivileged) {
      options.Program = "/usr/bin/setpriv";
      options.Arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TOV_BINARY, Bbs};
      // In the sanitizer build: LeakSanitizer's stopping of threads may be refused to nobody.
      options.Env["ASAN_OPTIONS"] = "detect_leaks=0";
    } else {
      options.Arguments = {Bbs};
    }
    options.WorkingDirectory = Root;
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << e2e::ScreenText(Session);
    e2e::WaitQuiet(Session);
  }

  // Alt-U, then the screens it shows, each answered: y to a question, Esc to a message.
  void ToggleThrough(const std::vector<const char*>& shown) {
    e2e::Send(Session, "\x1bu");
    for (const char* text : shown) {
      ASSERT_TRUE(e2e::WaitForText(Session, text)) << e2e::ScreenText(Session);
      const bool question = std::string(text).find("(y/N)") != std::string::npos;
      e2e::Send(Session, question ? "y" : "\x1b");
      if (!question) e2e::PauseAfterEscape();
      e2e::WaitQuiet(Session);
    }
  }

  // Quit? and yes: a normal end, the terminal as it was found.
  void QuitNormally() {
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitForText(Session, "Quit? (Y/n)")) << e2e::ScreenText(Session);
    e2e::Send(Session, "y");
    EXPECT_EQ(e2e::WaitExit(Session), 0) << e2e::RawOutput(Session);
    EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
    EXPECT_EQ(e2e::RawOutput(Session).find("run-time error"), std::string::npos);
  }

  static struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }

  std::string Root, Bbs;
  e2e::Session* Session = nullptr;
};

// As nobody: a list it may not read, one it may read but not write, a directory
// it may not change. Each is told; the list keeps its bytes, mode and owner, and
// no Mox.$$$ is left.
struct RightsCase {
  const char* What;
  std::string List;  // the list's text; the top caller is Night Owl
  mode_t Mode;
  bool DirectoryClosed;
  std::vector<const char*> Shown;
};

void PrintTo(const RightsCase& c, std::ostream* os) {
  *os << c.What;
}

class UnprivilegedList : public UpdateListEndToEnd,
                         public ::testing::WithParamInterface<RightsCase> {};

TEST_P(UnprivilegedList, IsToldAndLeftAsItWas) {
  const RightsCase& c = GetParam();
  WriteBbs("Night Owl");
  WriteList("MOX.SEC", c.List, c.Mode, Nobody, NoGroup);
  if (c.DirectoryClosed) {
    ASSERT_EQ(chmod(Bbs.c_str(), 0755), 0);
  }
  const struct stat before = StatOf(Bbs + "MOX.SEC");
  ASSERT_NO_FATAL_FAILURE(StartTov(true));
  ASSERT_NO_FATAL_FAILURE(ToggleThrough(c.Shown));
  QuitNormally();
  ASSERT_EQ(chmod(Bbs.c_str(), 0777), 0);
  const struct stat after = StatOf(Bbs + "MOX.SEC");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, Nobody);
  EXPECT_EQ(fixture::ReadText(Bbs + "MOX.SEC"), c.List);
  EXPECT_FALSE(fs::exists(Bbs + "Mox.$$$"));
}

INSTANTIATE_TEST_SUITE_P(
    Rights, UnprivilegedList,
    ::testing::Values(
        RightsCase{"WriteOnly", "ALICE\r\nBOB\r\n", 0200, false, {UnreadableMessage}},
        RightsCase{"WriteOnlyWithTheName", "NIGHT OWL\r\n", 0200, false, {UnreadableMessage}},
        RightsCase{"ReadOnlyAdd", "ALICE\r\n", 0444, false, {AddQuestion, UnwritableMessage}},
        RightsCase{"ReadOnlyRemove",
                   "ALICE\r\nNIGHT OWL\r\n",
                   0444,
                   false,
                   {RemoveQuestion, UnwritableMessage}},
        RightsCase{"ClosedDirectoryRemove",
                   "ALICE\r\nNIGHT OWL\r\n",
                   0644,
                   true,
                   {RemoveQuestion, UnwritableMessage}}),
    [](const ::testing::TestParamInfo<RightsCase>& kind) { return std::string(kind.param.What); });

// Nor is a list created in a directory nobody may not write to.
TEST_F(UpdateListEndToEnd, NoListIsCreatedInADirectoryTheUserMayNotWrite) {
  WriteBbs("Night Owl");
  ASSERT_EQ(chmod(Bbs.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(StartTov(true));
  ASSERT_NO_FATAL_FAILURE(ToggleThrough({AddQuestion, UnwritableMessage}));
  QuitNormally();
  EXPECT_FALSE(fs::exists(Bbs + "MOX.SEC"));
}

// As root: removing a name from a lower-case mox.sec of mode 0640 that belongs to
// another user and group gives back mox.sec, 0640, with that owner and group.
TEST_F(UpdateListEndToEnd, ARemovalKeepsTheListsNameModeOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give the new file another owner";
  WriteBbs("Night Owl");
  WriteList("mox.sec", "Alice\r\nNight Owl\r\nBob\r\n", 0640, Nobody, NoGroup);
  ASSERT_NO_FATAL_FAILURE(StartTov(false));
  ASSERT_NO_FATAL_FAILURE(ToggleThrough({RemoveQuestion}));
  QuitNormally();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Bbs)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.BBS", "SLCALLER.BBS", "mox.sec"}));
  const struct stat after = StatOf(Bbs + "mox.sec");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, Nobody);
  EXPECT_EQ(after.st_gid, NoGroup);
  EXPECT_EQ(fixture::ReadText(Bbs + "mox.sec"), "Alice\r\nBob\r\n");
}

// A caller's name with CR LF in it (a damaged or hostile SLCALLER.BBS) would put
// a second name on the list: it is refused. The list row shows the two bytes as
// their glyphs, and nothing else of the screen moves.
TEST_F(UpdateListEndToEnd, ANameWithALineEndIsRefusedAndShownAsGlyphs) {
  WriteBbs("Mallory\r\nALICE");
  WriteList("MOX.SEC", "BOB\r\n", 0644, 0, 0);
  ASSERT_NO_FATAL_FAILURE(StartTov(false));
  EXPECT_NE(e2e::Row(Session, 6).find("  Mallory♪◙ALICE  "), std::string::npos)
      << e2e::ScreenText(Session);
  EXPECT_NE(e2e::Row(Session, 7).find("  Clara Wexley  "), std::string::npos)
      << e2e::ScreenText(Session);
  ASSERT_NO_FATAL_FAILURE(ToggleThrough({UnfitNameMessage}));
  EXPECT_NE(e2e::Row(Session, 6).find("  Mallory♪◙ALICE  "), std::string::npos)
      << e2e::ScreenText(Session);
  QuitNormally();
  EXPECT_EQ(fixture::ReadText(Bbs + "MOX.SEC"), "BOB\r\n");
}

// A MOX.SEC that is a symbolic link is never written through: to a file
// elsewhere (/proc/self/comm, tov's own process name), to nothing (before, Alt-U
// and y ended tov with run-time error 2), or to a list holding the name. A
// message box says it is a link; the link and what it points to stay as they were.
struct LinkCase {
  const char* What;
  std::string Target;  // empty: tov's /proc/PID/comm
  std::optional<std::string> TargetText;
  const char* Question;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.What;
}

class LinkedList : public UpdateListEndToEnd, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedList, IsNeverWrittenThrough) {
  const LinkCase& c = GetParam();
  WriteBbs("Night Owl");
  const std::string target = c.Target.empty() ? "/proc/self/comm" : Root + c.Target;
  if (c.TargetText) fixture::WriteFile(target, *c.TargetText);
  fs::create_symlink(target, Bbs + "MOX.SEC");
  ASSERT_NO_FATAL_FAILURE(StartTov(false));
  const std::string comm = "/proc/" + std::to_string(e2e::ProcessId(Session)) + "/comm";
  const std::string name = fixture::ReadText(comm);
  ASSERT_NO_FATAL_FAILURE(ToggleThrough({c.Question, LinkMessage}));
  EXPECT_EQ(fixture::ReadText(comm), name);
  QuitNormally();
  EXPECT_EQ(fs::read_symlink(Bbs + "MOX.SEC"), target);
  if (c.TargetText) {
    EXPECT_EQ(fixture::ReadText(target), *c.TargetText);
  } else if (!c.Target.empty()) {
    EXPECT_FALSE(fs::exists(target)) << "made through the link";
  }
  EXPECT_FALSE(fs::exists(Bbs + "Mox.$$$"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedList,
    ::testing::Values(LinkCase{"ToAProcFile", "", std::nullopt, AddQuestion},
                      LinkCase{"ToNothing", "/nonexistent/x", std::nullopt, AddQuestion},
                      LinkCase{"ToAListWithTheName", "/elsewhere.sec", "ALICE\r\nNIGHT OWL\r\n",
                               RemoveQuestion}),
    [](const ::testing::TestParamInfo<LinkCase>& kind) { return std::string(kind.param.What); });

// The user editor appends a name at the moment tov has written its new list
// beside MOX.SEC (the fault library hands over to a writer program there): tov
// sees the list changed before its rename, copies it again, and the name is kept.
TEST_F(UpdateListEndToEnd, ANameAppendedWhileANameIsRemovedIsKept) {
  WriteBbs("Night Owl");
  WriteList("MOX.SEC", "ALICE\r\nNIGHT OWL\r\n", 0644, 0, 0);
  const std::string signal = Root + "/handover";
  fixture::WriteFile(Root + "/late", "LATE NAME\r\n");
  e2e::Options options;
  options.Arguments = {Bbs};
  options.WorkingDirectory = Root;
  options.Env["LD_PRELOAD"] = TOV_FAULT_LIBRARY;
  options.Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.Env["TOV_FAULT_OP"] = "pause";
  options.Env["TOV_FAULT_PATH"] = "Mox.$$$";
  options.Env["TOV_FAULT_AT"] = "write";
  options.Env["TOV_FAULT_NTH"] = "1";
  options.Env["TOV_FAULT_SIGNAL"] = signal;
  Session = e2e::Start(options);
  ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  std::vector<std::string> args = {TOV_BBS_WRITER, "append", Bbs + "MOX.SEC", Root + "/late",
                                   signal};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t writer = 0;
  ASSERT_EQ(posix_spawn(&writer, TOV_BBS_WRITER, nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_NO_FATAL_FAILURE(ToggleThrough({RemoveQuestion}));
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer never got its turn";
  QuitNormally();
  EXPECT_EQ(fixture::ReadText(Bbs + "MOX.SEC"), "ALICE\r\nLATE NAME\r\n");
  EXPECT_FALSE(fs::exists(Bbs + "Mox.$$$"));
}

}  // namespace
