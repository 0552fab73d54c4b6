// The users-to-update list: adding and removing names in MOX.SEC, byte for byte.
#include "editor/update_list.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>

#include "fixture/writer.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"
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
    shell::SystemDirectory = Directory + "/";
    ListPath = Directory + "/MOX.SEC";
  }
  void TearDown() override {
    shell::SystemDirectory.clear();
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

TEST(UpperCaseText, TurnsOnlyAToZIntoCapitals) {
  struct Case {
    std::string In, Out;
  } cases[] = {
      {"night owl", "NIGHT OWL"},
      {"Night Owl 2nd", "NIGHT OWL 2ND"},
      {"@AZ[`az{", "@AZ[`AZ{"},                  // the neighbours of the letters stay
      {"J\x81rgen \x84ke", "J\x81RGEN \x84KE"},  // code-page letters stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::UpperCaseText(c.In), c.Out) << c.In;
}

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

  Toggle("alice", 'y');
  EXPECT_EQ(Entries(), (std::set<std::string>{"MOX.SEC"}));
  EXPECT_EQ(List(), "NIGHT OWL\r\n");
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

TEST_F(UpdateListTest, AnUnwritableDirectoryEndsTheProgramWithTheListUntouched) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  fixture::WriteFile(ListPath, "NIGHT OWL\r\n");
  fs::permissions(Directory, fs::perms::owner_read | fs::perms::owner_exec);
  int code = support::ExitCodeOf([&] { Toggle("night owl", 'y'); });
  test::OnIdle(nullptr);
  fs::permissions(Directory, fs::perms::owner_all);
  EXPECT_EQ(code, platform::AccessDenied);
  EXPECT_EQ(List(), "NIGHT OWL\r\n");
}

}  // namespace
