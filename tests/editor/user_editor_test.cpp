// Starting the user editor: the search for MOX.EXE, the argument text, the
// screens around the run, and the level question for new users.
#include "editor/user_editor.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;
namespace test = platform::test;

// The snapshot is returned by value, so a test can hold one from before a run and compare it with
// the screen afterwards.
screen::ScreenCopy CurrentScreen() {
  screen::ScreenCopy copy;
  screen::SaveScreenTo(copy);
  return copy;
}

// The line character takes several bytes in UTF-8, so it can't be repeated with the std::string(n,
// c) constructor. Line(9) fills nine columns but holds 27 bytes.
std::string Line(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "─";
  return line;
}

// Each test runs in a directory of its own with a PATH of its own; both are put
// back afterwards.
class UserEditorTest : public support::ConsoleTest {
 protected:
  // The directories must exist before the current one is changed. Every path is built on Root,
  // which is absolute, so it stays valid after that change.
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Root = fs::canonical(fixture::TempDirectory("user-editor")).string();
    fs::create_directories(Root + "/work");
    fs::create_directories(Root + "/bbs");
    SavedDirectory = fs::current_path();
    fs::current_path(Root + "/work");
    // The value is copied before unsetenv, because the pointer from getenv may not outlive a
    // change to the environment. With PATH unset, a test that sets none of its own can find a
    // program only in the work directory.
    if (const char* path = std::getenv("PATH")) SavedPath = path;
    unsetenv("PATH");
    bbs::SystemDirectory = Root + "/bbs/";
    bbs::NewUserLevel = 10;
    // Something on the screen, so that "as it was" means something.
    screen::SetColours(14, 2);
    screen::ClearWindow();
    screen::WriteAt(3, 4, 12, 3, "the user record screen");
    // Shape 3 differs from the shape 2 that the level box shows, so a cursor that isn't put back
    // is noticed.
    screen::SetCursorShape(3);
  }
  // The current directory lies inside Root, so it is left before Root is removed. The idle and
  // child hooks are dropped because their lambdas refer to the fixture or to locals of a finished
  // test.
  void TearDown() override {
    fs::current_path(SavedDirectory);
    if (SavedPath)
      setenv("PATH", SavedPath->c_str(), 1);
    else
      unsetenv("PATH");
    bbs::SystemDirectory.clear();
    bbs::NewUserLevel = 0;
    test::OnIdle(nullptr);
    test::OnChild(nullptr);
    fs::remove_all(Root);
  }

  // An executable file (or a directory) at the path, under Root.
  void Program(const std::string& relative, bool executable = true) {
    std::string path = Root + "/" + relative;
    fixture::WriteFile(path, "#!/bin/sh\nexit 0\n");
    // The permissions are replaced as a whole: the owner gets either read, write and execute, or
    // only read and write, which makes a file that is present but can't be run.
    fs::permissions(
        path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }

  // The tests here depend only on whether this file exists, not on the name in it.
  void UpdateList() { fixture::WriteFile(Root + "/bbs/MOX.SEC", "NIGHT OWL\r\n"); }

  // Answers the first message box with Enter and keeps its screen in Message.
  void AnswerMessage() {
    Message.clear();
    // The screen is captured before Enter is pushed, while the box is still up. Once Message holds
    // text the hook does nothing, so a second box would get no key. A Message that is still empty
    // after the run means the hook never captured a screen.
    test::OnIdle([this] {
      if (!Message.empty()) return;
      Message = test::ScreenText();
      test::PushKey(screen::KeyEnter);
    });
  }

  std::string Root;
  fs::path SavedDirectory;
  // Empty when PATH was not set at all, which TearDown restores differently from a PATH set to an
  // empty text.
  std::optional<std::string> SavedPath;
  std::string Message;
};

TEST_F(UserEditorTest, ShowsTheLoadingScreenRunsTheEditorAndPutsTheScreenBack) {
  Program("work/MOX.EXE");
  const screen::ScreenCopy before = CurrentScreen();
  // The checks inside the child hook count only if the hook is called; without this flag a run
  // that started nothing would skip them silently.
  bool ran = false;
  test::OnChild([&] {
    ran = true;
    EXPECT_TRUE(support::RowsAre(1, {"Please wait - loading Mox...   "}));
    EXPECT_TRUE(support::AttrsAre(1, 1, 80, 0x0F));
    for (int row = 2; row <= 25; ++row) {
      EXPECT_EQ(support::Text(row, 1, 80), std::string(80, ' ')) << row;
      EXPECT_TRUE(support::AttrsAre(row, 1, 80, 0x0F));
    }
    EXPECT_EQ(screen::CursorColumn(), 1);
    EXPECT_EQ(screen::CursorRow(), 2);
    // This spoils the screen on purpose, so the comparison after the run holds only if the old
    // contents were really put back.
    screen::WriteText("the editor drew this");  // as a real editor would
  });
  editor::StartUserEditor("-UNight Owl");

  EXPECT_TRUE(ran);
  ASSERT_EQ(test::ChildCalls().size(), 1u);
  // Compares the files rather than the path texts, because a program in the current directory is
  // started as "./MOX.EXE".
  EXPECT_TRUE(fs::equivalent(test::ChildCalls()[0].Program, Root + "/work/MOX.EXE"));
  EXPECT_EQ(test::ChildCalls()[0].Argument, "-UNight Owl");
  EXPECT_TRUE(before == CurrentScreen()) << test::ScreenText();
  EXPECT_EQ(test::CursorShape(), 3);
}

// The argument is one text handed over as it stands: nothing in it is a command.
TEST_F(UserEditorTest, PassesTheArgumentTextUnchanged) {
  Program("work/MOX.EXE");
  // Separators, substitutions, quotes, pipes and repeated or trailing blanks would all come out
  // changed if a shell or word splitting touched the text.
  const std::string arguments[] = {
      "-UNight Owl",
      "-Ux; rm -rf ~",
      "-U$(reboot)",
      "-U`id` && echo hi",
      "-U\"Quoted\" 'Name' | more > out",
      "-U  two  blanks  ",
      "-S-5",
  };
  for (const auto& argument : arguments) {
    // The list of calls grows with each run, so it is emptied to make the size check count this
    // argument alone.
    test::ChildCalls().clear();
    editor::StartUserEditor(argument);
    ASSERT_EQ(test::ChildCalls().size(), 1u) << argument;
    EXPECT_EQ(test::ChildCalls()[0].Argument, argument);
  }
}

struct SearchCase {
  const char* What;
  // A trailing '-' is dropped from the name and makes a file without execute permission.
  std::vector<std::string> Programs;  // under Root; a trailing '/' makes a directory
  // nullopt unsets PATH, while "" sets it to an empty text; both are tried.
  std::optional<std::string> Path;    // PATH, with "@" standing for Root
  std::optional<std::string> Found;   // the program that runs, exactly as started
};

TEST_F(UserEditorTest, SearchesTheCurrentDirectoryThenEachPathEntry) {
  const SearchCase cases[] = {
      {"the current directory comes first", {"work/MOX.EXE", "a/MOX.EXE"}, "@/a", "./MOX.EXE"},
      {"then the PATH entries in their order",
       {"a/MOX.EXE", "b/MOX.EXE"},
       "@/a:@/b",
       "@/a/MOX.EXE"},
      {"an entry without a trailing slash", {"b/MOX.EXE"}, "@/a:@/b", "@/b/MOX.EXE"},
      {"an entry with a trailing slash", {"b/MOX.EXE"}, "@/a/:@/b/", "@/b/MOX.EXE"},
      {"an empty entry is skipped", {"b/MOX.EXE"}, "::@/b", "@/b/MOX.EXE"},
      {"the name in any case", {"b/mox.exe"}, "@/b", "@/b/mox.exe"},
      {"a directory named MOX.EXE does not count",
       {"work/MOX.EXE/", "b/MOX.EXE"},
       "@/b",
       "@/b/MOX.EXE"},
      {"a file that may not be run does not count",
       {"work/MOX.EXE-", "b/MOX.EXE"},
       "@/b",
       "@/b/MOX.EXE"},
      {"an empty PATH leaves the current directory", {"b/MOX.EXE"}, "", std::nullopt},
      {"no PATH leaves the current directory", {"b/MOX.EXE"}, std::nullopt, std::nullopt},
      {"not anywhere", {}, "@/a:@/b", std::nullopt},
  };
  // Each '@' is replaced in turn, so "@/a:@/b" becomes Root/a:Root/b. The search restarts from the
  // front every time, so the loop ends only because Root itself holds no '@'.
  auto rooted = [&](std::string text) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, Root);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // All three directories are emptied so that a program from an earlier case can't be found in
    // this one.
    for (const char* dir : {"work", "a", "b"}) {
      fs::create_directories(Root + "/" + dir);
      for (const auto& entry : fs::directory_iterator(Root + "/" + dir)) fs::remove_all(entry);
    }
    for (const auto& program : c.Programs) {
      if (program.back() == '/')
        fs::create_directories(Root + "/" + program);
      else if (program.back() == '-')
        Program(program.substr(0, program.size() - 1), false);
      else
        Program(program);
    }
    if (c.Path)
      setenv("PATH", rooted(*c.Path).c_str(), 1);
    else
      unsetenv("PATH");
    test::ChildCalls().clear();
    // Installed even where a program should be found: an unexpected box is then answered and shows
    // up as a Message that isn't empty.
    AnswerMessage();
    editor::StartUserEditor("-UNight Owl");
    test::OnIdle(nullptr);

    if (c.Found) {
      ASSERT_EQ(test::ChildCalls().size(), 1u);
      // The exact text matters here: the entries "@/b" and "@/b/" must both give a single slash
      // before the name.
      EXPECT_EQ(test::ChildCalls()[0].Program, rooted(*c.Found));
      EXPECT_EQ(Message, "");
    } else {
      EXPECT_TRUE(test::ChildCalls().empty());
      EXPECT_NE(Message.find("│ Mox not found on path I guess.  │"), std::string::npos) << Message;
    }
  }
}

TEST_F(UserEditorTest, TellsWhyTheEditorCouldNotBeStarted) {
  Program("work/MOX.EXE");
  const screen::ScreenCopy before = CurrentScreen();
  test::FailChild("Exec format error");
  AnswerMessage();
  editor::StartUserEditor("-UNight Owl");
  // TearDown does not reset the failure text, so it is cleared here to keep it from later tests.
  test::FailChild("");
  EXPECT_NE(Message.find("Mox could not be started: Exec format error"), std::string::npos)
      << Message;
  // The error box appears over the loading screen, before the old screen returns.
  EXPECT_NE(Message.find("Please wait - loading Mox..."), std::string::npos);
  EXPECT_TRUE(before == CurrentScreen()) << test::ScreenText();
  EXPECT_EQ(test::CursorShape(), 3);
}

// No program is created and SetUp has unset PATH, so the search ends at the empty work directory.
TEST_F(UserEditorTest, NotFoundLeavesTheScreenAsItWas) {
  const screen::ScreenCopy before = CurrentScreen();
  AnswerMessage();
  editor::StartUserEditor("-UNight Owl");
  EXPECT_NE(Message.find("Mox not found on path I guess."), std::string::npos);
  EXPECT_TRUE(before == CurrentScreen()) << test::ScreenText();
  EXPECT_EQ(test::CursorShape(), 3);
}

// The level box waits in its field; running out of keys there leaves it on screen.
TEST_F(UserEditorTest, TheLevelBoxWarnsWhenTheListIsMissing) {
  for (bool listExists : {false, true}) {
    SCOPED_TRACE(listExists ? "with MOX.SEC" : "without MOX.SEC");
    // The exception leaves the box on the screen, so each pass needs a new console.
    support::FreshConsole();
    fs::remove(Root + "/bbs/MOX.SEC");
    if (listExists) UpdateList();
    // No keys are pushed, so the field's first wait for one throws and the box can be examined as
    // drawn.
    EXPECT_THROW(editor::RaiseNewUserLevels(), test::ScriptExhausted);

    // 43 blanks and two borders make 45 columns, which is 15 to 59 on the screen.
    const std::string inside = "│" + std::string(43, ' ') + "│";
    EXPECT_TRUE(support::RowsAre(
        5, {"┌" + Line(43) + "┐", inside, "│ Raise new users' security levels TO 0     │", inside},
        15));
    EXPECT_TRUE(support::AttrsAre(5, 15, 59, 0x1F));
    EXPECT_TRUE(support::AttrsAre(7, 17, 51, 0x1E));
    EXPECT_TRUE(support::AttrsAre(7, 53, 57, 0x1B));
    EXPECT_TRUE(support::AttrsAre(10, 17, 61, 0x08));  // the shadow
    if (listExists) {
      EXPECT_TRUE(support::RowsAre(9, {"└" + Line(43) + "┘"}, 15));
      EXPECT_TRUE(support::AttrsAre(9, 15, 59, 0x1F));
    } else {
      EXPECT_TRUE(
          support::RowsAre(9, {"└" + Line(9) + " MOX.SEC does NOT exist! " + Line(9) + "┘"}, 15));
      EXPECT_TRUE(support::AttrsAre(9, 15, 24, 0x1F));
      // The warning starts after the corner and nine line characters, at 15 + 1 + 9 = 25, and its
      // 25 characters end at column 49.
      EXPECT_TRUE(support::AttrsAre(9, 25, 49, 0x4F));
      EXPECT_TRUE(support::AttrsAre(9, 50, 59, 0x1F));
    }
    EXPECT_EQ(test::CursorShape(), 2);
    EXPECT_EQ(test::CursorColumn(), 53);
    EXPECT_EQ(test::CursorRow(), 7);
  }
}

struct LevelCase {
  bool ListExists;
  int NewUserLevel;
  std::vector<int> Keys;
  std::optional<std::string> Argument;  // nullopt: nothing starts
};

// Enter is added at the end, so the text is both typed and confirmed. The first character typed
// replaces the field's default "0", as "20" giving "-S20" shows.
std::vector<int> Typed(const std::string& text) {
  std::vector<int> keys(text.begin(), text.end());
  keys.push_back(screen::KeyEnter);
  return keys;
}

TEST_F(UserEditorTest, StartsTheEditorForLevelsAsTheRulesSay) {
  Program("work/MOX.EXE");
  // The argument is "-S" plus the text exactly as typed, sign, '$' and leading blank included. The
  // text must be a decimal or '$' hexadecimal number no greater than 32767. Without MOX.SEC the
  // level must also exceed NewUserLevel: $1F is 31, so it starts for 30 but not for 31, and -$10
  // is -16, so it starts for -20 but not for -16.
  const LevelCase cases[] = {
      {true, 10, {screen::KeyEnter}, "-S0"},
      // Esc cancels: the field's default "0" comes back, but nothing starts.
      {true, 10, {screen::KeyEsc}, std::nullopt},
      {true, 10, {'7', screen::KeyEsc}, std::nullopt},
      {false, -1, {screen::KeyEsc}, std::nullopt},
      {true, 10, {'7', screen::KeyBackspace, '0', screen::KeyEnter}, "-S0"},
      {false, 10, Typed("20"), "-S20"},
      {false, 10, Typed("10"), std::nullopt},
      {false, 10, Typed("5"), std::nullopt},
      {false, -1, {screen::KeyEnter}, "-S0"},
      {true, 10, {screen::KeyEnd, screen::KeyBackspace, screen::KeyEnter}, std::nullopt},
      {true, 10, {screen::KeyDel, screen::KeyEnter}, std::nullopt},
      {true, 10, Typed("32767"), "-S32767"},
      {true, 10, Typed("32768"), std::nullopt},
      {true, 10, Typed("99999"), std::nullopt},
      {true, 10, Typed("-5"), "-S-5"},
      {true, 10, Typed("+5"), "-S+5"},
      {true, 10, Typed(" 7"), "-S 7"},
      {true, 10, Typed("$1F"), "-S$1F"},
      {false, 30, Typed("$1f"), "-S$1f"},
      {false, 31, Typed("$1F"), std::nullopt},
      {true, 10, Typed("$7FFF"), "-S$7FFF"},
      {true, 10, Typed("$8000"), std::nullopt},
      {true, 10, Typed("-$10"), "-S-$10"},
      {false, -20, Typed("-$10"), "-S-$10"},
      {false, -16, Typed("-$10"), std::nullopt},
      {true, 10, Typed("12a"), std::nullopt},
      {true, 10, Typed("7 "), std::nullopt},
      {true, 10, Typed("-"), std::nullopt},
      {true, 10, Typed("$"), std::nullopt},
      {true, 10, Typed("$G"), std::nullopt},
  };
  for (const auto& c : cases) {
    std::string keys;
    for (int key : c.Keys) keys += std::to_string(key) + " ";
    SCOPED_TRACE((c.ListExists ? "with MOX.SEC, " : "without MOX.SEC, ") +
                 ("NewUserLevel " + std::to_string(c.NewUserLevel)) + ", keys " + keys);
    fs::remove(Root + "/bbs/MOX.SEC");
    if (c.ListExists) UpdateList();
    bbs::NewUserLevel = c.NewUserLevel;
    test::ChildCalls().clear();
    const screen::ScreenCopy before = CurrentScreen();
    test::PushKeys(c.Keys);

    editor::RaiseNewUserLevels();

    // Every key must be used up, since a leftover one would reach the next case. A refused level
    // therefore ends without asking for another key.
    EXPECT_EQ(test::KeysLeft(), 0u);
    if (c.Argument) {
      ASSERT_EQ(test::ChildCalls().size(), 1u);
      EXPECT_EQ(test::ChildCalls()[0].Argument, *c.Argument);
    } else {
      EXPECT_TRUE(test::ChildCalls().empty());
    }
    EXPECT_TRUE(before == CurrentScreen()) << test::ScreenText();
    EXPECT_EQ(test::CursorShape(), 3);
  }
}

}  // namespace
