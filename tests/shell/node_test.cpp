// Node selection: the node prompt's flows, the node's files, CONFIG.BBS, the
// error-log offer and the reset of the list state.
#include <sys/stat.h>

#include <cstdlib>

#include "bbs/state.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"
#include "support/in_child.hpp"

namespace {

using platform::test::PushChars;
using platform::test::PushKey;
using platform::test::ScriptExhausted;
using shell_test::BbsTest;
using shell_test::Named;
using support::ExitCodeOf;
using support::RowsAre;

// The two refusals differ: this one is for a number without a line in the node list, the next for
// a line whose directory cannot be found.
const char* const NotSoMany = "There are not so many node directories in TOV.CFG.";
const char* const NoDirectory = "The directory of this node does NOT exist.";

class NodePrompt : public BbsTest {
 protected:
  // Writing a node list is what makes the prompt appear. The three nodes have different callers,
  // and node 2 is listed with its trailing separator to show that it is not doubled.
  void SetUp() override {
    BbsTest::SetUp();
    One = Node("N1", Named({"Ada"}));
    Two = Node("N2", Named({"Bea"}));
    Three = Node("N3", Named({"Cyd"}));
    // The second line already ends in a separator, the others do not.
    NodeList({One, Two + "/", Three});
  }
  std::string One, Two, Three;
};

TEST_F(NodePrompt, DrawsTheBoxWithTheFieldAndWaits) {
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(
      RowsAre(12,
              {"┌─────────────────────────────────────┐", "│                                     │",
               "│ Enter the number of the node: 0     │", "│                                     │",
               "└─────────────────────────────────────┘"},
              5));
  EXPECT_TRUE(support::AttrsAre(12, 5, 43, 0x17));
  EXPECT_TRUE(support::AttrsAre(14, 7, 35, 0x1E));
  // The caption is 30 characters from column 7, so the field starts at column 37 and is five
  // columns wide. It opens with 0 already in it.
  EXPECT_TRUE(support::AttrsAre(14, 37, 41, 0x1F));
  EXPECT_EQ(platform::test::AttrAt(45, 13), 8);  // the shadow
}

// Typed is the complete key script, Enter included, and may hold a rejected attempt before the one
// that counts.
struct ChosenCase {
  const char* Typed;
  int Node;  // 1..3
};

class Chosen : public NodePrompt, public ::testing::WithParamInterface<ChosenCase> {};

TEST_P(Chosen, TheLineOfTheNumberBecomesTheNodeDirectory) {
  PushChars(GetParam().Typed);
  shell::ChooseNode();
  const std::string expected[] = {One + "/", Two + "/", Three + "/"};
  // Nodes count from 1 and the array from 0. The directory ends in exactly one separator whichever
  // way the line was written.
  EXPECT_EQ(bbs::NodeDirectory, expected[GetParam().Node - 1]) << GetParam().Typed;
  EXPECT_EQ(platform::test::KeysLeft(), 0u) << GetParam().Typed;
}

// A leading blank, plus or dollar sign is accepted. In "2x\r1\r" the first entry is rejected
// silently and the 1 goes into the reopened field; a message box would have swallowed that 1 as
// its dismissal.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Chosen,
    ::testing::Values(ChosenCase{"3\r", 3}, ChosenCase{"2\r", 2}, ChosenCase{"1\r", 1},
                      ChosenCase{" +3\r", 3}, ChosenCase{"$2\r", 2},
                      // Not a number: the field comes back with no message to dismiss.
                      ChosenCase{"2x\r1\r", 1}, ChosenCase{"-\r3\r", 3}));

TEST_F(NodePrompt, ShowsACursorInTheFieldOnlyWhileItIsOpen) {
  // No Enter, so the field is still open when the script runs out. The 2 has replaced the 0 at
  // column 37, which puts the cursor at 38.
  PushChars("2");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_EQ(platform::test::CursorShape(), 2);
  EXPECT_EQ(platform::test::CursorColumn(), 38);
  EXPECT_EQ(platform::test::CursorRow(), 14);
  support::FreshConsole();
  PushChars("2\r");
  shell::ChooseNode();
  EXPECT_EQ(platform::test::CursorShape(), 3);
}

TEST_F(NodePrompt, RestoresTheScreenItDrewOver) {
  // Something must stand where the box opens, or a box that was merely blanked on closing would
  // pass as well.
  screen::WriteAt(1, 14, 14, 2, "what the previous pass left on the screen");
  std::string before = platform::test::ScreenText();
  PushChars("2\r");
  shell::ChooseNode();
  EXPECT_EQ(platform::test::ScreenText(), before);
}

struct RefusedCase {
  const char* Typed;
  const char* Message;
};

class Refused : public NodePrompt, public ::testing::WithParamInterface<RefusedCase> {};

// Played twice: first the script ends at the message so that it can be read, then the same entry
// is followed by a blank that dismisses it and by a valid number.
TEST_P(Refused, ShowsTheMessageAndOffersTheFieldAgain) {
  PushChars(GetParam().Typed);
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted) << GetParam().Typed;
  EXPECT_TRUE(ScreenHolds(GetParam().Message)) << platform::test::ScreenText();
  // Dismissed, the field takes a new number.
  platform::test::Reset();
  support::FreshConsole();
  PushChars(GetParam().Typed);
  PushChars(" 1\r");
  shell::ChooseNode();
  EXPECT_EQ(bbs::NodeDirectory, One + "/");
}

// With three lines in the list, 4 is one too many and -1 is below the first. Of 12345 the first
// three digits are used, and 123 is too large as well.
INSTANTIATE_TEST_SUITE_P(Numbers, Refused,
                         ::testing::Values(RefusedCase{"4\r", NotSoMany},
                                           RefusedCase{"-1\r", NotSoMany},
                                           // five digits: only "123" counts
                                           RefusedCase{"12345\r", NotSoMany}));

TEST_F(NodePrompt, AMissingNodeDirectoryIsRefused) {
  NodeList({One, Root + "/gone"});
  PushChars("2\r");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds(NoDirectory)) << platform::test::ScreenText();
}

TEST_F(NodePrompt, NodeZeroEndsTheProgram) {
  // A bare Enter accepts the 0 already in the field, and Esc counts as 0. "00003" is cut to its
  // first three characters, "000", so it ends the program and does not choose node 3.
  for (const char* typed : {"0\r", "\r", "\x1b", "00003\r", "-0\r"}) {
    support::FreshConsole();
    PushChars(typed);
    EXPECT_EQ(ExitCodeOf([] { shell::ChooseNode(); }), 0) << typed;
    EXPECT_TRUE(RowsAre(1, {"TOV - Tarnwick Last Caller Utility version 1.20."})) << typed;
  }
}

TEST_F(NodePrompt, AnEmptyNodeListHasNoNodes) {
  // A list without lines still brings up the prompt, but even number 1 is beyond its end.
  NodeList({});
  PushChars("1\r");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds(NotSoMany));
}

TEST_F(NodePrompt, ADosPathIsMappedThroughItsDrive) {
  Node("DRIVE/BBS/NODE2", Named({"Dee"}));
  // The variable stands in for drive C:, and the backslashes of the rest become slashes, so the
  // line leads to the directory created above.
  setenv("TOV_DRIVE_C", (Root + "/DRIVE").c_str(), 1);
  NodeList({One, "C:\\BBS\\NODE2"});
  PushChars("2\r");
  shell::ChooseNode();
  unsetenv("TOV_DRIVE_C");
  EXPECT_EQ(bbs::NodeDirectory, Root + "/DRIVE/BBS/NODE2/");
}

TEST_F(NodePrompt, AnUnmappedDriveIsAMissingDirectory) {
  // The machine running the tests might define this variable, so it is removed first.
  unsetenv("TOV_DRIVE_Q");
  NodeList({"Q:\\BBS"});
  PushChars("1\r");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds(NoDirectory));
}

TEST_F(NodePrompt, AnUnmappedDriveSaysWhichVariableToSet) {
  unsetenv("TOV_DRIVE_Q");
  // Taking the notes also empties them. What earlier tests left is thrown away here, so that the
  // comparison at the end sees this test's note alone.
  platform::TakeExitNotes();
  NodeList({One, "Q:\\BBS\\NODE2"});
  PushChars("2\r");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds(std::string(NoDirectory) + " Set TOV_DRIVE_Q."))
      << platform::test::ScreenText();
  // Compared as a whole: the note must appear once, however often the path was looked at on the
  // way.
  EXPECT_EQ(platform::TakeExitNotes(),
            "tov: drive Q: is not mapped; set TOV_DRIVE_Q to the directory that stands for it\n");
}

// A node line is a path and is taken whole, however long; on Linux a cut one
// names another directory.
TEST_F(NodePrompt, ANodeLineOf200CharactersIsTakenWhole) {
  std::string deep = Node(std::string(100, 'x') + "/" + std::string(100, 'y'), Named({"Dee"}));
  // Guards the premise: if the path were shorter, the test would pass without showing anything
  // about long lines.
  ASSERT_GT(deep.size(), 200u);
  NodeList({One, deep, Three});
  PushChars("2\r");
  shell::ChooseNode();
  EXPECT_EQ(bbs::NodeDirectory, deep + "/");
  // A line longer than any path stays too long: it is not cut into another one.
  std::filesystem::create_directories(Root + "/" + std::string(255, 'z'));
  // The directory with 255 z's exists, and the line goes on far beyond it. Cut at the right place
  // it would name that directory and be accepted, so the refusal proves that it was not cut.
  NodeList({Root + "/" + std::string(255, 'z') + std::string(platform::PathMaxLength, 'z')});
  support::FreshConsole();
  PushChars("1\r");
  EXPECT_THROW(shell::ChooseNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds(NoDirectory));
}

TEST_F(NodePrompt, AnUnreadableNodeListIsARunTimeError) {
  // A missing list is a different matter from an empty one: instead of a refusal at the prompt the
  // program ends, with exit code 2.
  std::filesystem::remove(Root + "/TOV.CFG");
  PushChars("1\r");
  EXPECT_EQ(ExitCodeOf([] { shell::ChooseNode(); }), 2);
}

// --- PrepareNode ---------------------------------------------------------------

TEST_F(NodePrompt, ANodeWithoutCallersIsReportedAndTheNodeAskedForAgain) {
  std::string empty = Node("EMPTY", {});
  NodeList({One, empty});
  PushChars("2\r");
  EXPECT_THROW(shell::PrepareNode(), ScriptExhausted);
  // The message gives the full path of the caller file. The same text covers a file that has no
  // callers in it.
  EXPECT_TRUE(ScreenHolds(empty + "/SLCALLER.BBS not found!")) << platform::test::ScreenText();

  support::FreshConsole();
  PushChars("2\r \x1b");  // the message dismissed, then node 0 at the prompt
  EXPECT_EQ(ExitCodeOf([] { shell::PrepareNode(); }), 0);
}

// Writes no node list, so PrepareNode takes the system directory without asking. These tests push
// no node number, and a prompt would run out of keys.
class SingleNode : public BbsTest {};

TEST_F(SingleNode, TheSystemDirectoryIsTheNode) {
  fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named({"Ada"})));
  shell::PrepareNode();
  EXPECT_EQ(bbs::NodeDirectory, Root + "/");
}

TEST_F(SingleNode, MissingOrEmptyCallersEndTheProgramAfterTheMessage) {
  // The missing file has to come first, because the empty one written in the second round stays on
  // disk.
  for (bool empty : {false, true}) {
    support::FreshConsole();
    if (empty) fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::Bytes{});
    EXPECT_THROW(shell::PrepareNode(), ScriptExhausted);
    EXPECT_TRUE(ScreenHolds(Root + "/SLCALLER.BBS not found!")) << platform::test::ScreenText();
    support::FreshConsole();
    PushKey(' ');
    // After the blank there is no prompt to go back to, as there is with several nodes, so the
    // program ends with code 0.
    EXPECT_EQ(ExitCodeOf([] { shell::PrepareNode(); }), 0);
    EXPECT_TRUE(RowsAre(1, {"TOV - Tarnwick Last Caller Utility version 1.20."}));
  }
}

TEST_F(SingleNode, ALongPathKeepsNotFoundInTheBox) {
  std::string deep = Root + "/" + std::string(40, 'd') + "/" + std::string(30, 'e');
  std::filesystem::create_directories(deep);
  bbs::SystemDirectory = deep + "/";
  EXPECT_THROW(shell::PrepareNode(), ScriptExhausted);
  // The path is too long for the box and loses its beginning, not its end, so the file name and
  // "not found!" remain readable.
  EXPECT_TRUE(ScreenHolds("eeeee/SLCALLER.BBS not found!")) << platform::test::ScreenText();
}

TEST_F(SingleNode, AnUnmappedSystemDriveSaysWhichVariableToSet) {
  unsetenv("TOV_DRIVE_D");
  platform::TakeExitNotes();
  bbs::SystemDirectory = platform::NativePath("D:\\BBS\\");
  bool boxSeen = false;
  // One run has to show the box and also get past it. The callback looks at the screen while the
  // program waits, then supplies the key that dismisses the message; boxSeen keeps a sighting even
  // if the callback runs again.
  platform::test::OnIdle([&] {
    boxSeen = boxSeen || ScreenHolds("D:/BBS/SLCALLER.BBS not found! Set TOV_DRIVE_D.");
    PushKey(' ');
  });
  EXPECT_EQ(ExitCodeOf([] { shell::PrepareNode(); }), 0);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(platform::TakeExitNotes(),
            "tov: drive D: is not mapped; set TOV_DRIVE_D to the directory that stands for it\n");
}

TEST_F(SingleNode, ASystemDirectoryOf200CharactersIsTheNodeWhole) {
  std::string deep = Node(std::string(100, 'x') + "/" + std::string(100, 'y'), Named({"Ada"}));
  // Checks the long path a second time: the BBS name can come from this file only if the directory
  // was also whole when CONFIG.BBS was opened.
  fixture::WriteFile(deep + "/CONFIG.BBS", fixture::ConfigBytes(7, "Mara Quill", "Far Shore"));
  bbs::SystemDirectory = deep + "/";
  shell::PrepareNode();
  EXPECT_EQ(bbs::NodeDirectory, deep + "/");
  EXPECT_EQ(bbs::BbsName, "Far Shore");
}

class Prepared : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named({"Ada", "Bea"})));
  }
  void Config(const fixture::Bytes& bytes) const {
    fixture::WriteFile(Root + "/CONFIG.BBS", bytes);
  }
};

TEST_F(Prepared, TakesTheThreeFieldsOfConfig) {
  // A negative level has to survive the reading, so the field is signed.
  Config(fixture::ConfigBytes(-3, "Mara Quill", "Harbour Lights"));
  shell::PrepareNode();
  EXPECT_EQ(bbs::NewUserLevel, -3);
  EXPECT_EQ(bbs::SysopName, "Mara Quill");
  EXPECT_EQ(bbs::BbsName, "Harbour Lights");
  // The names and the separator make 14 + 3 + 10 = 27 characters; 11 blanks fill them up to 38.
  EXPECT_EQ(callers::MarqueeText, "Harbour Lights - Mara Quill" + std::string(11, ' '));
}

TEST_F(Prepared, MarqueeLengths) {
  // Both names at their full length give 40 + 3 + 35 = 78 characters, kept whole. The short pair
  // below gives 5 and is filled with 33 blanks to 38.
  Config(fixture::ConfigBytes(10, std::string(35, 's'), std::string(40, 'b')));
  shell::PrepareNode();
  EXPECT_EQ(callers::MarqueeText, std::string(40, 'b') + " - " + std::string(35, 's'));
  Config(fixture::ConfigBytes(10, "S", "B"));
  shell::PrepareNode();
  EXPECT_EQ(callers::MarqueeText, "B - S" + std::string(33, ' '));
}

TEST_F(Prepared, CutsLengthBytesLargerThanTheirFields) {
  fixture::Bytes config = fixture::ConfigBytes(10, "", "");
  // The length bytes claim 250 and 41 characters where the fields hold 35 and 40. The result must
  // stop at the field, also when the claim is just one too large.
  fixture::PutRawString(config, bbs::SysopNameOffset, 250, std::string(60, 's'));
  fixture::PutRawString(config, bbs::BbsNameOffset, 41, std::string(60, 'b'));
  Config(config);
  shell::PrepareNode();
  EXPECT_EQ(bbs::SysopName, std::string(35, 's'));
  EXPECT_EQ(bbs::BbsName, std::string(40, 'b'));
}

TEST_F(Prepared, WithoutConfigTheMarqueeShowsTheCopyrightAndTheLevelStays) {
  Config(fixture::ConfigBytes(25, "Mara Quill", "Harbour Lights"));
  shell::PrepareNode();
  std::filesystem::remove(Root + "/CONFIG.BBS");
  shell::PrepareNode();
  EXPECT_EQ(callers::MarqueeText.substr(0, std::string(shell::CopyrightLine).size()),
            shell::CopyrightLine);
  EXPECT_GE(callers::MarqueeText.size(), 38u);
  EXPECT_EQ(bbs::NewUserLevel, 25);
  EXPECT_EQ(bbs::SysopName, "Mara Quill");
}

TEST_F(Prepared, AShortConfigIsAFailedRead) {
  // The file ends before the data that is read from it. Unlike a missing CONFIG.BBS, which is
  // tolerated, this ends the program with code 100.
  Config(fixture::ConfigBytes(10, "Mara Quill", "Harbour Lights", 9710));
  EXPECT_EQ(ExitCodeOf([] { shell::PrepareNode(); }), 100);
}

TEST_F(Prepared, NotesWhichUserBaseFilesHoldData) {
  struct Case {
    bool Users, UsersEmpty, Ext;
  };
  // An empty USERS.BBS counts as absent, and the case that pairs it with a filled SUSERS.BBS shows
  // that the two flags are set independently.
  for (Case c : {Case{false, false, false}, Case{true, true, true}, Case{true, false, false},
                 Case{true, false, true}}) {
    // Both files are removed first, or those of the previous case would still be there.
    std::filesystem::remove(Root + "/USERS.BBS");
    std::filesystem::remove(Root + "/SUSERS.BBS");
    if (c.Users) fixture::WriteFile(Root + "/USERS.BBS", fixture::Bytes(c.UsersEmpty ? 0 : 158, 1));
    if (c.Ext) fixture::WriteFile(Root + "/SUSERS.BBS", fixture::Bytes(684, 1));
    shell::PrepareNode();
    EXPECT_EQ(bbs::UserBasePresent, c.Users && !c.UsersEmpty);
    EXPECT_EQ(bbs::ExtUserBasePresent, c.Ext);
  }
}

TEST_F(Prepared, ResetsTheListState) {
  // Each value is set to something other than what a new pass starts with, so a reset that is left
  // out shows in the checks below.
  callers::SelectedRow = 4;
  callers::NameOffset = 11;
  callers::MarqueeStart = 6;
  shell::QuitRequested = true;
  users::UserNotFound = true;
  users::LoadedUserName = "Ada";
  screen::ClockRedraw = false;
  shell::PrepareNode();
  EXPECT_EQ(callers::SelectedRow, 1);
  EXPECT_EQ(callers::NameOffset, 1);
  EXPECT_EQ(callers::MarqueeStart, 1);
  EXPECT_FALSE(shell::QuitRequested);
  EXPECT_FALSE(users::UserNotFound);
  EXPECT_EQ(users::LoadedUserName, "");
  EXPECT_TRUE(screen::ClockRedraw);
}

TEST_F(Prepared, OffersEvenAnEmptyErrorLog) {
  // The offer depends on the file being there, not on its having content.
  fixture::WriteFile(Root + "/ERRORS.LOG", fixture::Bytes{});
  EXPECT_THROW(shell::PrepareNode(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds("ERRORS.LOG found. Press ESC to abort - other key to view."));
}

TEST_F(Prepared, EscDeclinesTheErrorLog) {
  fixture::WriteFile(Root + "/ERRORS.LOG", fixture::DosText({"Version : 2.10"}));
  std::string before = platform::test::ScreenText();
  PushKey(screen::KeyEsc);
  shell::PrepareNode();
  // Declining must take the question off the screen again, and the Esc must be used up so that the
  // list does not receive it.
  EXPECT_EQ(platform::test::ScreenText(), before);
  EXPECT_EQ(platform::test::KeysLeft(), 0u);
}

TEST_F(Prepared, AnyOtherKeyOpensTheErrorLogViewer) {
  fixture::WriteFile(Root + "/ERRORS.LOG", fixture::DosText({"Version : 2.10"}));
  for (int key : {int('x'), int(screen::KeyEnter), int(screen::ScrollLockChanged)}) {
    support::FreshConsole();
    // Scroll Lock is a change of state and not a key in the script, so it has its own way in. It
    // still counts as a key other than Esc.
    if (key == screen::ScrollLockChanged)
      platform::test::PushScrollLock(true);
    else
      PushKey(key);
    // The viewer waits for its own keys.
    EXPECT_THROW(shell::PrepareNode(), ScriptExhausted) << "key " << key;
    EXPECT_TRUE(ScreenHolds(" Error Log ")) << "key " << key << "\n"
                                            << platform::test::ScreenText();
  }
}

// Read-only data (a backup, another owner's files, a read-only mount) is
// there: everything a pass reads works for a user who may not write it.
TEST_F(Prepared, ANodeThatCanOnlyBeReadIsPreparedAndLoaded) {
  Config(fixture::ConfigBytes(9, "Mara Quill", "Harbour Lights"));
  fixture::WriteFile(Root + "/USERS.BBS", fixture::Bytes(158, 1));
  fixture::WriteFile(Root + "/SUSERS.BBS", fixture::Bytes(684, 1));
  fixture::WriteFile(Root + "/ERRORS.LOG", fixture::DosText({"Version : 2.10"}));
  for (const char* name : {"SLCALLER.BBS", "CONFIG.BBS", "USERS.BBS", "SUSERS.BBS", "ERRORS.LOG"})
    chmod((Root + "/" + name).c_str(), 0444);
  // The directory loses its write permission too, so that creating a file beside the data would
  // fail as well.
  chmod(Root.c_str(), 0555);
  support::ChildResult result = support::InChild(
      [] {
        PushKey(screen::KeyEsc);  // declines the error log it offers
        shell::PrepareNode();
        // Each step returns its own number, so the child's result tells which one failed.
        if (!bbs::UserBasePresent || !bbs::ExtUserBasePresent) return 1;
        if (bbs::BbsName != "Harbour Lights" || bbs::NewUserLevel != 9) return 2;
        if (platform::test::KeysLeft() != 0) return 3;  // the offer was not made
        callers::LoadCallers();
        return callers::CallerCount == 2 ? 0 : 4;
      },
      true);
  // Restored before the result is checked, as the files in the directory cannot be deleted without
  // write permission on it.
  chmod(Root.c_str(), 0700);
  EXPECT_TRUE(support::ReturnedZero(result));
}

// A FIFO or a device in a data file's place is no file: it is never opened so
// that the pass could wait or read forever.
TEST_F(Prepared, AFifoOrADeviceInPlaceOfADataFileIsMissing) {
  struct Case {
    const char* Name;
    bool Fifo;
  };
  for (Case c : {Case{"ERRORS.LOG", true}, Case{"ERRORS.LOG", false}, Case{"CONFIG.BBS", true},
                 Case{"CONFIG.BBS", false}, Case{"USERS.BBS", true}, Case{"USERS.BBS", false}}) {
    std::string path = Root + "/" + c.Name;
    std::filesystem::remove(path);
    // Opening a FIFO for reading normally blocks until something writes to it, and /dev/zero has
    // no end, so the two stand for waiting and for reading forever.
    if (c.Fifo)
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    else
      std::filesystem::create_symlink("/dev/zero", path);
    SCOPED_TRACE(std::string(c.Name) + (c.Fifo ? " as a FIFO" : " as /dev/zero"));
    // Runs in a child with a limit of five seconds, so that a pass that hangs becomes a failure
    // and does not stop the whole test run.
    support::ChildResult result = support::InChild(
        [] {
          shell::PrepareNode();  // an offer of the error log would wait for a key
          if (bbs::UserBasePresent) return 1;
          if (callers::MarqueeText.rfind(shell::CopyrightLine, 0) != 0) return 2;
          return 0;
        },
        false, std::chrono::seconds(5));
    EXPECT_TRUE(support::ReturnedZero(result))
        << "a time-out means the pass waited or read forever";
    std::filesystem::remove(path);
  }
}

}  // namespace
