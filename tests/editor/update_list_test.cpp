// The users-to-update list: adding and removing names in MOX.SEC, byte for byte.
#include "editor/update_list.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/in_child.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;
namespace test = platform::test;

constexpr const char* AddQuestion = "Add user to MOX.SEC? (y/N)";
constexpr const char* RemoveQuestion = "Remove user from MOX.SEC? (y/N)";

class UpdateListTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Directory = fixture::TempDirectory("update-list");
    bbs::SystemDirectory = Directory + "/";
    ListPath = Directory + "/MOX.SEC";
  }
  void TearDown() override {
    bbs::SystemDirectory.clear();
    fs::remove_all(Directory);
  }

  // Runs the toggle, answering its question with the key once it waits; returns
  // the screen text while the question was shown.
  std::string Toggle(const std::string& name, int answer) {
    std::string shown;
    bool answered = false;
    test::OnIdle([&] {
      if (answered) return;
      shown = test::ScreenText();
      test::PushKey(answer);
      answered = true;
    });
    editor::ToggleUpdateEntry(name);
    test::OnIdle(nullptr);
    return shown;
  }

  std::optional<std::string> List() const {
    if (!fs::exists(ListPath)) return std::nullopt;
    return fixture::ReadText(ListPath);
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Directory))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string Directory;
  std::string ListPath;
};

// One toggle on a list as it was (nullopt: no list), answered with one key.
struct ToggleCase {
  const char* What;
  std::optional<std::string> Before;
  std::string Name;
  int Answer;
  const char* Question;
  std::optional<std::string> After;
};

TEST_F(UpdateListTest, TogglesTheListAsAskedAndAnswered) {
  const std::string longLine(300, 'X');
  const std::string junk(200, '#');
  const ToggleCase cases[] = {
      {"adding to a missing list creates it", std::nullopt, "night owl", 'y', AddQuestion,
       "NIGHT OWL\r\n"},
      {"capital Y answers yes", std::nullopt, "night owl", 'Y', AddQuestion, "NIGHT OWL\r\n"},
      {"N leaves the list absent", std::nullopt, "night owl", 'N', AddQuestion, std::nullopt},
      {"Esc leaves the list absent", std::nullopt, "night owl", screen::KeyEsc, AddQuestion,
       std::nullopt},
      {"Enter leaves the list absent", std::nullopt, "night owl", screen::KeyEnter, AddQuestion,
       std::nullopt},
      {"n leaves an existing list unchanged", "ALICE\r\n", "night owl", 'n', AddQuestion,
       "ALICE\r\n"},
      {"a match in any case is removed, the others keep theirs", "alice\r\nNight Owl\r\nBob\r\n",
       "NIGHT OWL", 'y', RemoveQuestion, "alice\r\nBob\r\n"},
      {"a name on two lines is dropped twice", "NIGHT OWL\r\nalice\r\nnight owl\r\n", "Night Owl",
       'y', RemoveQuestion, "alice\r\n"},
      {"Esc on removal changes nothing", "Night Owl\r\n", "night owl", screen::KeyEsc,
       RemoveQuestion, "Night Owl\r\n"},
      {"Enter on removal changes nothing", "Night Owl\r\n", "night owl", screen::KeyEnter,
       RemoveQuestion, "Night Owl\r\n"},
      {"blank lines stay when a name goes", "ALICE\r\n\r\nNIGHT OWL\r\n\r\n", "night owl", 'y',
       RemoveQuestion, "ALICE\r\n\r\n\r\n"},
      {"a trailing blank is another name", "Night Owl \r\n", "Night Owl", 'y', AddQuestion,
       "Night Owl \r\nNIGHT OWL\r\n"},
      {"a leading blank is another name", " NIGHT OWL\r\n", "night owl", 'y', AddQuestion,
       " NIGHT OWL\r\nNIGHT OWL\r\n"},
      {"the end-of-file mark goes, the new line follows directly", "ALICE\r\n\x1a", "night owl",
       'y', AddQuestion, "ALICE\r\nNIGHT OWL\r\n"},
      {"a mark among the last 128 bytes is cut with what follows it",
       "ALICE\r\n\x1a" + std::string(100, '#'), "night owl", 'y', AddQuestion,
       "ALICE\r\nNIGHT OWL\r\n"},
      {"names behind the mark are not on the list", "ALICE\r\n\x1aNIGHT OWL\r\n", "night owl", 'y',
       AddQuestion, "ALICE\r\nNIGHT OWL\r\n"},
      // Readers stop at the first mark, wherever it is: the new name must come before it.
      {"a mark far from the end is cut too", "ALICE\r\n\x1a" + junk, "night owl", 'y', AddQuestion,
       "ALICE\r\nNIGHT OWL\r\n"},
      {"a last line without its line end gets one", "ALICE", "night owl", 'y', AddQuestion,
       "ALICE\r\nNIGHT OWL\r\n"},
      {"removing the only name leaves an empty list", "NIGHT OWL\r\n", "night owl", 'y',
       RemoveQuestion, ""},
      {"lines come back in DOS form, cut to 255 characters", "Alice\n" + longLine + "\nnight owl\n",
       "NIGHT OWL", 'y', RemoveQuestion, "Alice\r\n" + longLine.substr(0, 255) + "\r\n"},
      {"the last line without a line end is still a name", "alice\r\nnight owl", "Night Owl", 'y',
       RemoveQuestion, "alice\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(ListPath);
    if (c.Before) fixture::WriteFile(ListPath, *c.Before);
    std::string shown = Toggle(c.Name, c.Answer);
    EXPECT_NE(shown.find(c.Question), std::string::npos) << shown;
    EXPECT_EQ(List(), c.After);
    EXPECT_FALSE(fs::exists(Directory + "/Mox.$$$"));
  }
}

TEST_F(UpdateListTest, AsksInACentredBoxAndLeavesTheScreenAsItWas) {
  screen::WriteAt(1, 12, 14, 2, std::string(80, '+'));
  const screen::ScreenCopy before = [] {
    screen::ScreenCopy copy;
    screen::SaveScreenTo(copy);
    return copy;
  }();
  Toggle("night owl", 'n');
  screen::ScreenCopy after;
  screen::SaveScreenTo(after);
  EXPECT_TRUE(before == after) << test::ScreenText();

  // The box as the message boxes draw it: 26 characters, so columns 25 to 55.
  bool checked = false;
  test::OnIdle([&] {
    if (checked) return;
    EXPECT_TRUE(support::RowsAre(10, {"┌", "│", "│ Add user to MOX.SEC? (y/N)  │", "│", "└"}, 25));
    EXPECT_TRUE(support::AttrsAre(12, 27, 52, 0x1F));
    test::PushKey('n');
    checked = true;
  });
  editor::ToggleUpdateEntry("night owl");
  test::OnIdle(nullptr);
  EXPECT_TRUE(checked);
}

TEST_F(UpdateListTest, FindsAListWrittenInLowerCaseAndKeepsOneFile) {
  fixture::WriteFile(Directory + "/mox.sec", "ALICE\r\n");
  Toggle("Night Owl", 'y');
  EXPECT_EQ(Entries(), (std::set<std::string>{"mox.sec"}));
  EXPECT_EQ(fixture::ReadText(Directory + "/mox.sec"), "ALICE\r\nNIGHT OWL\r\n");

  // The rewrite keeps the name the list was found with.
  Toggle("alice", 'y');
  EXPECT_EQ(Entries(), (std::set<std::string>{"mox.sec"}));
  EXPECT_EQ(fixture::ReadText(Directory + "/mox.sec"), "NIGHT OWL\r\n");
}

// Mox.$$$ is never replaced, whatever the case of its name: the program ends
// before anything has changed.
TEST_F(UpdateListTest, AnExistingScratchFileEndsTheProgramWithTheListUntouched) {
  const std::string list = "ALICE\r\nNIGHT OWL\r\n";
  for (const char* scratch : {"Mox.$$$", "mox.$$$"}) {
    SCOPED_TRACE(scratch);
    fixture::WriteFile(ListPath, list);
    fixture::WriteFile(Directory + "/" + scratch, "someone else's\r\n");
    int code = support::ExitCodeOf([&] { Toggle("night owl", 'y'); });
    test::OnIdle(nullptr);
    EXPECT_EQ(code, platform::AccessDenied);
    EXPECT_EQ(List(), list);
    EXPECT_EQ(fixture::ReadText(Directory + "/" + scratch), "someone else's\r\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"MOX.SEC", scratch}));
    fs::remove(Directory + "/" + scratch);
  }
}

// A disk that fills up while MOX.SEC is written: the program ends with the disk
// write error and the list is exactly as it was, nothing half-written, no
// Mox.$$$ left behind.
struct FullDiskCase {
  const char* What;
  std::optional<std::string> Before;
  std::string Name;
  rlim_t Room;  // bytes a file may hold
};

TEST_F(UpdateListTest, AFullDiskLeavesTheListAsItWas) {
  std::string longList;
  for (int i = 0; i < 40; ++i) longList += "USER NUMBER " + std::to_string(i) + "\r\n";
  const FullDiskCase cases[] = {
      {"removing a name from a long list", longList + "NIGHT OWL\r\n", "night owl", 100},
      {"adding half a name", "ALICE\r\n", "night owl", 10},
      {"adding behind an end-of-file mark", "ALICE\r\n\x1a", "night owl", 10},
      {"adding to a list that was not there", std::nullopt, "night owl", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(ListPath);
    if (c.Before) fixture::WriteFile(ListPath, *c.Before);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = c.Room;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int code = support::ExitCodeOf([&] { Toggle(c.Name, 'y'); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    test::OnIdle(nullptr);

    EXPECT_EQ(code, platform::DiskWriteError);
    EXPECT_EQ(List(), c.Before);
    EXPECT_FALSE(fs::exists(Directory + "/Mox.$$$"));
  }
}

constexpr const char* UnreadableMessage = "MOX.SEC cannot be read: the list is left as it is.";
constexpr const char* UnwritableMessage = "MOX.SEC cannot be written: the list is left as it is.";
constexpr const char* ChangedMessage = "MOX.SEC has changed meanwhile: the list is left as it is.";
constexpr const char* LinkMessage = "MOX.SEC is a symbolic link: the list is left as it is.";
constexpr const char* UnfitNameMessage =
    "The name holds a line or text end: it cannot go on MOX.SEC.";

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// Runs code with the rights of an unprivileged user: as root, with the effective
// ids of nobody and no supplementary groups (put back afterwards); otherwise as
// the user the tests run as, whom the file modes below deny alike.
template <typename F>
void AsUnprivilegedUser(F&& code) {
  if (geteuid() != 0) return code();
  support::EffectiveNobody nobody;
  ASSERT_TRUE(nobody.Ok()) << "cannot act as nobody";
  code();
}

// A toggle that may wait more than once: at each wait the screen is kept and the
// next key given; a wait with no key left fails the run.
class UpdateListRun : public UpdateListTest {
 protected:
  std::vector<std::string> Run(const std::string& name, const std::vector<int>& keys,
                               const std::function<void(std::size_t)>& atWait = {}) {
    std::vector<std::string> screens;
    test::OnIdle([&] {
      if (test::KeysLeft() > 0) return;
      if (screens.size() == keys.size())
        throw std::runtime_error("waited once more than keys given");
      if (atWait) atWait(screens.size());
      screens.push_back(test::ScreenText());
      test::PushKey(keys[screens.size() - 1]);
    });
    editor::ToggleUpdateEntry(name);
    test::OnIdle(nullptr);
    return screens;
  }
};

bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// A list this user may not read, or may read but not write, or a directory in
// which nothing may be renamed or created: a message says so, the list is never
// created anew or emptied, and the program goes on.
struct PermissionCase {
  const char* What;
  std::optional<std::string> Before;
  fs::perms ListMode;
  fs::perms DirectoryMode;
  std::string Name;
  std::vector<const char*> Shown;  // at each wait, answered: 'y' to a question, Esc to a message
  std::optional<std::string> After;
};

TEST_F(UpdateListRun, WhatTheUserMayNotDoIsToldAndNothingChanges) {
  using P = fs::perms;
  const P writeOnly = P::owner_write;
  const P readOnly = P::owner_read | P::group_read | P::others_read;
  const P readWrite = P::owner_read | P::owner_write | P::others_read | P::others_write;
  const P open = P::all;
  const P closed = P::owner_read | P::owner_exec | P::others_read | P::others_exec;
  const PermissionCase cases[] = {
      {"a write-only list is not taken for a missing one",
       "ALICE\r\nBOB\r\n",
       writeOnly,
       open,
       "night owl",
       {UnreadableMessage},
       "ALICE\r\nBOB\r\n"},
      {"nor when the name is on it",
       "NIGHT OWL\r\n",
       writeOnly,
       open,
       "night owl",
       {UnreadableMessage},
       "NIGHT OWL\r\n"},
      {"a read-only list is not appended to",
       "ALICE\r\n",
       readOnly,
       open,
       "night owl",
       {AddQuestion, UnwritableMessage},
       "ALICE\r\n"},
      {"nor rewritten",
       "ALICE\r\nNIGHT OWL\r\n",
       readOnly,
       open,
       "night owl",
       {RemoveQuestion, UnwritableMessage},
       "ALICE\r\nNIGHT OWL\r\n"},
      {"a closed directory takes no Mox.$$$",
       "ALICE\r\nNIGHT OWL\r\n",
       readWrite,
       closed,
       "night owl",
       {RemoveQuestion, UnwritableMessage},
       "ALICE\r\nNIGHT OWL\r\n"},
      {"nor a new list",
       std::nullopt,
       readWrite,
       closed,
       "night owl",
       {AddQuestion, UnwritableMessage},
       std::nullopt},
      {"but a list it may write is appended to in place",
       "ALICE\r\n",
       readWrite,
       closed,
       "night owl",
       {AddQuestion},
       "ALICE\r\nNIGHT OWL\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    fs::permissions(Directory, P::all);
    fs::remove(ListPath);
    if (c.Before) {
      fixture::WriteFile(ListPath, *c.Before);
      fs::permissions(ListPath, c.ListMode);
    }
    fs::permissions(Directory, c.DirectoryMode);
    std::vector<int> keys;
    for (const char* shown : c.Shown)
      keys.push_back(std::string(shown).find("(y/N)") != std::string::npos ? 'y' : screen::KeyEsc);
    std::vector<std::string> screens;
    int code = 0;
    AsUnprivilegedUser([&] { code = support::ExitCodeOf([&] { screens = Run(c.Name, keys); }); });
    test::OnIdle(nullptr);
    fs::permissions(Directory, P::all);
    EXPECT_EQ(code, -1) << "the program ended";
    ASSERT_EQ(screens.size(), c.Shown.size());
    for (std::size_t i = 0; i < screens.size(); ++i)
      EXPECT_TRUE(Shows(screens[i], c.Shown[i])) << screens[i];
    EXPECT_EQ(Entries(), c.After ? std::set<std::string>{"MOX.SEC"} : std::set<std::string>{});
    if (c.After) {
      fs::permissions(ListPath, P::owner_all);
      EXPECT_EQ(List(), c.After);
    }
  }
}

// A directory in the list's place cannot be read as a list either: before, the
// add question came and creating the list over it ended the program.
TEST_F(UpdateListRun, ADirectoryNamedMoxSecIsNotAList) {
  fs::create_directory(ListPath);
  std::vector<std::string> screens = Run("night owl", {screen::KeyEsc});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], UnreadableMessage)) << screens[0];
  EXPECT_TRUE(fs::is_directory(ListPath));
  EXPECT_EQ(Entries(), (std::set<std::string>{"MOX.SEC"}));
}

// Removing a name writes the list anew: under the name it had, lower case
// included, with its permission bits, and (root may give files away) its owner
// and group.
TEST_F(UpdateListRun, ARewriteKeepsTheNameModeOwnerAndGroupOfTheList) {
  const std::string list = Directory + "/mox.sec";
  fixture::WriteFile(list, "alice\r\nNight Owl\r\nbob\r\n");
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(list.c_str(), Nobody, NoGroup), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(list.c_str(), &before), 0);

  std::vector<std::string> screens = Run("NIGHT OWL", {'y'});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], RemoveQuestion)) << screens[0];
  EXPECT_EQ(Entries(), (std::set<std::string>{"mox.sec"}));
  EXPECT_EQ(fixture::ReadText(list), "alice\r\nbob\r\n");
  struct stat after {};
  ASSERT_EQ(stat(list.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written anew";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

// A name from a damaged or hostile SLCALLER.BBS with a line end would become two
// lines, the second another user's name; with an end-of-file mark it would hide
// the lines behind it. It is refused; every other byte goes on the list as it is.
struct NameCase {
  const char* What;
  std::string Name;
  bool Refused;
  std::string Added;  // the line written when not refused
};

TEST_F(UpdateListRun, ANameWithALineOrTextEndIsRefused) {
  const std::string before = "ALICE\r\n";
  const NameCase cases[] = {
      {"CR LF", "Mallory\r\nAlice", true, ""},
      {"LF", "Mallory\nalice", true, ""},
      {"CR", "Mallory\ralice", true, ""},
      {"end-of-file mark", "Alice\x1aMallory", true, ""},
      {"a line end at the very start", "\nAlice", true, ""},
      {"a line end beyond the 255 characters kept", std::string(255, 'm') + "\r\nAlice", false,
       std::string(255, 'M')},
      {"other control bytes are kept", "Tab\tBs\bBel\aEsc\x1b", false, "TAB\tBS\bBEL\aESC\x1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (bool listThere : {true, false}) {
      fs::remove(ListPath);
      if (listThere) fixture::WriteFile(ListPath, before);
      std::vector<std::string> screens = Run(c.Name, {'y'});
      ASSERT_EQ(screens.size(), 1u);
      EXPECT_TRUE(Shows(screens[0], c.Refused ? UnfitNameMessage : AddQuestion)) << screens[0];
      std::optional<std::string> expected;
      if (listThere) expected = before;
      if (!c.Refused) expected = expected.value_or("") + c.Added + "\r\n";
      EXPECT_EQ(List(), expected);
    }
  }
}

// A MOX.SEC that is a symbolic link is never written through: to a file
// elsewhere (here /proc/self/comm, our own process name, which shows whether it
// was written), to nothing at all (before, Alt-U and y ended the program with
// run-time error 2), or to a list holding the name. A message box says it is a
// link, the link and its target stay as they were.
TEST_F(UpdateListRun, AListThatIsASymbolicLinkIsNeverWrittenThrough) {
  struct Case {
    const char* What;
    std::string Target;  // empty: /proc/self/comm
    std::optional<std::string> TargetText;
    const char* Question;
  };
  const std::string elsewhere = Directory + "/elsewhere";
  const Case cases[] = {
      {"to a file elsewhere", "", std::nullopt, AddQuestion},
      {"to nothing", Directory + "/missing/x", std::nullopt, AddQuestion},
      {"to a list holding the name", elsewhere, "ALICE\r\nNIGHT OWL\r\n", RemoveQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(ListPath);
    fs::remove(elsewhere);
    if (c.TargetText) fixture::WriteFile(c.Target, *c.TargetText);
    const std::string target = c.Target.empty() ? "/proc/self/comm" : c.Target;
    fs::create_symlink(target, ListPath);
    char name[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, name), 0);
    ASSERT_EQ(prctl(PR_SET_NAME, "ALICE\r\n"), 0);
    std::vector<std::string> screens;
    int code = support::ExitCodeOf([&] { screens = Run("night owl", {'y', screen::KeyEsc}); });
    test::OnIdle(nullptr);
    char after[17] = {};
    prctl(PR_GET_NAME, after);
    prctl(PR_SET_NAME, name);
    EXPECT_EQ(code, -1) << "the program ended";
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(Shows(screens[0], c.Question)) << screens[0];
    EXPECT_TRUE(Shows(screens[1], LinkMessage)) << screens[1];
    EXPECT_STREQ(after, "ALICE\r\n") << "written to";
    EXPECT_EQ(fs::read_symlink(ListPath), target);
    if (c.TargetText) {
      EXPECT_EQ(fixture::ReadText(c.Target), *c.TargetText);
    } else if (!c.Target.empty()) {
      EXPECT_FALSE(fs::exists(Directory + "/missing")) << "made through the link";
    }
    EXPECT_FALSE(fs::exists(Directory + "/Mox.$$$"));
  }
}

// A list that goes while the removal question waits is left alone: nothing is
// made in its place.
TEST_F(UpdateListRun, AListGoneWhileTheQuestionWaitsIsNotMadeAnew) {
  fixture::WriteFile(ListPath, "ALICE\r\nNIGHT OWL\r\n");
  std::vector<std::string> screens = Run("night owl", {'y', screen::KeyEsc}, [&](std::size_t at) {
    if (at == 0) fs::remove(ListPath);
  });
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_TRUE(Shows(screens[0], RemoveQuestion)) << screens[0];
  EXPECT_TRUE(Shows(screens[1], ChangedMessage)) << screens[1];
  EXPECT_EQ(Entries(), std::set<std::string>{});
}

// The messages are boxes over the screen like the questions, and leave it as it was.
TEST_F(UpdateListRun, TheMessagesLeaveTheScreenAsItWas) {
  screen::WriteAt(1, 12, 14, 2, std::string(80, '+'));
  screen::ScreenCopy before;
  screen::SaveScreenTo(before);
  std::vector<std::string> screens = Run("Mallory\r\nAlice", {screen::KeyEsc});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(Shows(screens[0], "│ The name holds a line or text end: it cannot go on MOX.SEC. │"))
      << screens[0];
  screen::ScreenCopy after;
  screen::SaveScreenTo(after);
  EXPECT_TRUE(before == after) << test::ScreenText();
}

// AddressSanitizer cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool AddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool AddressSanitizer = false;
#endif

[[noreturn]] void ThrowLengthError() {
  throw std::length_error("basic_string::_M_create");
}
[[noreturn]] void ThrowBadAlloc() {
  throw std::bad_alloc();
}
[[noreturn]] void ThrowNumber() {
  throw 42;
}

// Memory used up to its last small block, as when the JSON of a huge list meets
// an address-space limit: the failure's own line must not need the heap then.
[[noreturn]] void ThrowBadAllocWithNoMemoryLeft() {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = used + (4u << 20);
  setrlimit(RLIMIT_AS, &limit);
  void* chain = nullptr;  // each block holds the one before, so none is taken away as unused
  for (std::size_t size = 1u << 20; size >= sizeof(void*); size /= 2)
    for (void* block = std::malloc(size); block != nullptr; block = std::malloc(size)) {
      *static_cast<void**>(block) = chain;
      chain = block;
    }
  if (chain == nullptr) std::_Exit(99);  // the limit took nothing: no test
  throw std::bad_alloc();
}

// Where nothing may escape: the exception ends the program right here.
void Escape(void (*thrower)()) noexcept {
  thrower();
}

// The headless platform's exit throws, so that tests see the code; in the child
// of a death test it becomes the process's exit again.
std::terminate_handler ProgramTerminate = nullptr;
[[noreturn]] void TerminateAndExit() {
  try {
    ProgramTerminate();
  } catch (const test::ProgramExit& exit) {
    std::fflush(stderr);
    std::_Exit(exit.Code);
  }
  std::_Exit(1);
}

struct EscapeCase {
  const char* What;
  void (*Thrower)();
  int Code;
  const char* Line;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.What;
}

class EscapedException : public ::testing::TestWithParam<EscapeCase> {};

// An exception that nothing catches while a list is being rewritten ends the
// program like a run-time error: the undo steps put the list back, one line on
// standard error, a run-time error code, never an abort.
TEST_P(EscapedException, RunsTheUndoStepsAndEndsAsARunTimeError) {
  const EscapeCase& c = GetParam();
  if (AddressSanitizer && c.Thrower == ThrowBadAllocWithNoMemoryLeft)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  const std::string directory = fixture::TempDirectory("escaped");
  const std::string list = directory + "/MOX.SEC";
  fixture::WriteFile(list, "half a li");
  EXPECT_EXIT(
      {
        platform::EndEscapedExceptionsAsRuntimeErrors();
        ProgramTerminate = std::get_terminate();
        std::set_terminate(TerminateAndExit);
        platform::UndoOnFailure undo([&] { fixture::WriteFile(list, "ALICE\r\n"); });
        Escape(c.Thrower);
      },
      ::testing::ExitedWithCode(c.Code), c.Line);
  EXPECT_EQ(fixture::ReadText(list), "ALICE\r\n");
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EscapedException,
    ::testing::Values(
        EscapeCase{
            "length", ThrowLengthError, 201,
            "^tov: run-time error 201: unexpected failure in tov: basic_string::_M_create\n$"},
        EscapeCase{"memory", ThrowBadAlloc, 203,
                   "^tov: run-time error 203: unexpected failure in tov: out of memory\n$"},
        EscapeCase{"no_memory_left", ThrowBadAllocWithNoMemoryLeft, 203,
                   "^tov: run-time error 203: unexpected failure in tov: out of memory\n$"},
        EscapeCase{"other", ThrowNumber, 201,
                   "^tov: run-time error 201: unexpected failure in tov: an exception nothing "
                   "caught\n$"}),
    [](const ::testing::TestParamInfo<EscapeCase>& kind) { return std::string(kind.param.What); });

}  // namespace
