// Following the BBS while a pass runs: the caller list reloaded when its file
// changes (the bar kept on its caller or put on the top row), changes made while
// a window is open taken when the list is back, a file that goes told once, the
// delete's own checks, no second error-log offer, and the user view after the
// user editor. The headless platform's watch is told of each change by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "fixture/users.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using platform::test::PushKey;
using platform::test::PushKeys;
using platform::test::SignalFileChanged;
using shell_test::BbsTest;
using shell_test::Named;
using support::RowsAre;

constexpr const char* GoneMessage =
    "SLCALLER.BBS is gone or empty: the list stays as it was last loaded.";
constexpr const char* ChangedMessage =
    "SLCALLER.BBS has changed meanwhile: list reloaded, nothing deleted.";

// The list rows (1..15) that carry the bar.
std::vector<int> BarRows() {
  std::vector<int> rows;
  for (int row = 1; row <= 15; ++row)
    if (platform::test::AttrAt(5, row + 5) == 0x4F) rows.push_back(row);
  return rows;
}

// The names in list rows 1..count as they show (from column 5).
std::vector<std::string> Rows(const std::vector<std::string>& names) {
  std::vector<std::string> rows;
  for (const std::string& name : names) rows.push_back("  " + name);
  return rows;
}

std::vector<std::string> Numbered(int count, const std::string& prefix) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

fixture::CallerSpec Caller(const std::string& name) {
  fixture::CallerSpec caller;
  caller.Name = name;
  return caller;
}

fixture::Bytes Concat(fixture::Bytes a, const fixture::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Live : public BbsTest {
 protected:
  void TearDown() override {
    platform::test::OnIdle(nullptr);
    platform::test::OnChild(nullptr);
    BbsTest::TearDown();
  }

  std::string Callers() const { return Root + "/SLCALLER.BBS"; }
  void WriteCallers(const std::vector<fixture::CallerSpec>& callers) const {
    fixture::WriteFile(Callers(), fixture::CallerFileBytes(callers));
  }
  void Append(const fixture::Bytes& bytes) const {
    fixture::WriteFile(Callers(), Concat(fixture::ReadFile(Callers()), bytes));
  }

  // Runs a pass. Each time it waits with no keys left, the next step runs (it
  // may change files, tell the watch, push keys, look at the screen); after the
  // last one the pass is quit.
  void RunPass(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    platform::test::OnIdle([&] {
      if (platform::test::KeysLeft() > 0) return;
      if (next < steps.size()) return steps[next++]();
      PushKeys({screen::KeyEsc, 'y'});
    });
    shell::RunCallerList();
    platform::test::OnIdle(nullptr);
    EXPECT_EQ(next, steps.size()) << "the pass ended before every step was reached";
  }
};

// --- the bar on its caller ------------------------------------------------------

TEST_F(Live, TheBarStaysOnItsCallerOrGoesToTheTopRow) {
  const std::vector<std::string> five = {"Eve Evans", "Dan Dobbs", "Cat Crane", "Bob Brown",
                                         "Night Owls"};
  const std::vector<std::string> fifteen = Numbered(15, "Caller ");
  struct Case {
    const char* What;
    std::vector<std::string> Before;  // in file order: the last is the top row
    int Downs;                        // the bar moved down so many rows first
    std::function<fixture::Bytes(const fixture::Bytes& file)> Change;
    std::vector<std::string> TopRows;  // the list after the change, from the top
    int BarRow;
  };
  auto record = [](const std::string& name) { return fixture::CallerRecordBytes(Caller(name)); };
  const Case cases[] = {
      {"one caller appended: the bar moves down with its row",
       five,
       1,
       [&](const fixture::Bytes& file) { return Concat(file, record("New Comer")); },
       {"New Comer", "Night Owls", "Bob Brown"},
       3},
      {"two callers appended at once",
       five,
       3,
       [&](const fixture::Bytes& file) {
         return Concat(Concat(file, record("New One")), record("New Two"));
       },
       {"New Two", "New One", "Night Owls"},
       6},
      {"the bar's caller falls out of the fifteen",
       fifteen,
       14,
       [&](const fixture::Bytes& file) { return Concat(file, record("New Comer")); },
       {"New Comer", "Caller 15"},
       1},
      {"a BBS that drops its oldest record: the bar follows its caller's bytes",
       fifteen,
       4,
       [&](const fixture::Bytes& file) {
         fixture::Bytes rest(file.begin() + 86, file.end());
         return Concat(rest, record("New Comer"));
       },
       {"New Comer", "Caller 15"},
       6},
      {"the bar's own record rewritten: another caller, so the top row",
       five,
       2,
       [&](const fixture::Bytes& file) {
         fixture::Bytes changed = file;
         changed[2 * 86 + 80 + 1] = '0';  // Cat Crane's log-off time
         return changed;
       },
       {"Night Owls", "Bob Brown", "Cat Crane"},
       1},
      {"the top caller's record is the bar's: it stays on it as the rows move",
       five,
       0,
       [&](const fixture::Bytes& file) { return Concat(file, record("New Comer")); },
       {"New Comer", "Night Owls"},
       2},
  };
  for (const Case& c : cases) {
    support::FreshConsole();
    WriteCallers(Named(c.Before));
    std::vector<int> downs(static_cast<std::size_t>(c.Downs), screen::KeyDown);
    std::vector<int> bar;
    std::string screen;
    RunPass({[&] { PushKeys(downs); },
             [&] {
               fixture::WriteFile(Callers(), c.Change(fixture::ReadFile(Callers())));
               SignalFileChanged("SLCALLER.BBS");
             },
             [&] {
               bar = BarRows();
               screen = platform::test::ScreenText();
             }});
    EXPECT_EQ(bar, std::vector<int>{c.BarRow}) << c.What << "\n" << screen;
    EXPECT_EQ(callers::SelectedRow, c.BarRow) << c.What;
    for (std::size_t i = 0; i < c.TopRows.size(); ++i)
      EXPECT_NE(screen.find("  " + c.TopRows[i]), std::string::npos) << c.What;
    EXPECT_TRUE(RowsAre(6, Rows(c.TopRows), 5)) << c.What;
  }
}

TEST_F(Live, TheBarKeepsItsNameScrollOnlyWhileItStaysOnItsCaller) {
  WriteCallers(Named({"Alexandra Longname-Smythe", "Bartholomew Longname-Jones"}));
  int offset = 0;
  RunPass({[&] {
             PushKeys({screen::KeyDown, screen::KeyRight});
           },
           [&] {
             Append(fixture::CallerRecordBytes(Caller("Cy")));
             SignalFileChanged();
           },
           [&] { offset = callers::NameOffset; }});
  EXPECT_EQ(offset, 6);
  EXPECT_EQ(callers::SelectedRow, 3);
  // The rows without the bar show their names from the start.
  EXPECT_TRUE(RowsAre(6, {"  Cy", "  Bartholomew Lon"}, 5));
}

TEST_F(Live, AHalfWrittenRecordIsIgnoredUntilItIsWhole) {
  WriteCallers(Named({"Ada", "Bea"}));
  const fixture::Bytes record = fixture::CallerRecordBytes(Caller("Cyd"));
  bool twoRows = false, nothingBelow = false;
  RunPass({[&] {
             Append(fixture::Bytes(record.begin(), record.begin() + 40));
             SignalFileChanged();
           },
           [&] {
             twoRows = RowsAre(6, {"  Bea", "  Ada"}, 5);
             nothingBelow = RowsAre(8, {std::string(20, ' ')}, 5);
             Append(fixture::Bytes(record.begin() + 40, record.end()));
             SignalFileChanged();
           },
           [] {}});
  EXPECT_TRUE(twoRows);
  EXPECT_TRUE(nothingBelow) << "no third row while the record is half";
  EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea", "  Ada"}, 5));
  EXPECT_EQ(BarRows(), std::vector<int>{2});
}

TEST_F(Live, WithoutAChangeToldTheListIsNotReadAgain) {
  WriteCallers(Named({"Ada", "Bea"}));
  RunPass({[&] { Append(fixture::CallerRecordBytes(Caller("Cyd"))); }, [] {}});
  EXPECT_TRUE(RowsAre(6, {"  Bea", "  Ada"}, 5));
  EXPECT_EQ(callers::CallerCount, 2);
}

// --- windows open while the file changes ---------------------------------------

TEST_F(Live, AChangeWhileAWindowIsOpenIsTakenWhenTheListIsBack) {
  struct Case {
    const char* What;
    std::vector<int> Open;
    const char* Shows;  // what the window shows while the file changes
    int Close;
  };
  const Case cases[] = {
      {"the help box", {'?'}, "Enter -- View user", screen::KeyEsc},
      {"a question in a box", {screen::KeyAltU}, "Add user to MOX.SEC? (y/N)", 'n'},
      {"a message box", {screen::KeyEnter}, "Cannot view user without USERS.BBS!", ' '},
  };
  for (const Case& c : cases) {
    support::FreshConsole();
    WriteCallers(Named({"Ada", "Bea"}));
    bbs::UserBasePresent = false;
    std::string during;
    RunPass({[&] { PushKeys(c.Open); },
             [&] {
               Append(fixture::CallerRecordBytes(Caller("Cyd")));
               SignalFileChanged();
             },
             [&] {
               during = platform::test::ScreenText();
               PushKey(c.Close);
             },
             [] {}});
    EXPECT_NE(during.find(c.Shows), std::string::npos) << c.What << "\n" << during;
    EXPECT_EQ(during.find("Cyd"), std::string::npos) << c.What << ": nothing redrawn under it";
    EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea", "  Ada"}, 5)) << c.What;
    EXPECT_EQ(BarRows(), std::vector<int>{2}) << c.What;
  }
}

// --- a file that goes ----------------------------------------------------------

TEST_F(Live, AFileThatGoesIsToldOnceAndTheLoadedListStays) {
  struct Case {
    const char* What;
    std::function<void(const std::string& file)> Take;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& file) { fs::remove(file); }},
      {"a directory in its place",
       [](const std::string& file) {
         fs::remove(file);
         fs::create_directory(file);
       }},
      {"emptied", [](const std::string& file) { fs::resize_file(file, 0); }},
      {"cut within its first record", [](const std::string& file) { fs::resize_file(file, 50); }},
  };
  for (const Case& c : cases) {
    support::FreshConsole();
    fs::remove_all(Callers());
    WriteCallers(Named({"Ada", "Bea"}));
    std::string first, second;
    RunPass({[&] {
               c.Take(Callers());
               SignalFileChanged();
             },
             [&] {
               first = platform::test::ScreenText();
               PushKey(' ');
             },
             [&] { SignalFileChanged(); }, [&] { second = platform::test::ScreenText(); },
             [&] {
               // Back again: followed as before, and a second going is told again.
               fs::remove_all(Callers());
               WriteCallers(Named({"Ada", "Bea", "Cyd"}));
               SignalFileChanged();
             },
             [&] {
               EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea", "  Ada"}, 5)) << c.What;
               fs::remove(Callers());
               SignalFileChanged();
             },
             [&] {
               EXPECT_NE(platform::test::ScreenText().find(GoneMessage), std::string::npos)
                   << c.What;
               PushKey(' ');
             }});
    EXPECT_NE(first.find(GoneMessage), std::string::npos) << c.What << "\n" << first;
    EXPECT_EQ(second.find(GoneMessage), std::string::npos) << c.What << ": told once\n" << second;
    EXPECT_NE(second.find("  Bea"), std::string::npos) << c.What << ": the list stays";
    EXPECT_EQ(callers::CallerCount, 3) << c.What;
  }
}

// A BBS that rewrites the file (Pascal's Rewrite, a shell's >) cuts it to nothing
// first and writes it again a moment later: that is no going, and nothing is told.
TEST_F(Live, AFileCutToNothingAndWrittenAgainAMomentLaterIsNoGoing) {
  struct Case {
    const char* What;
    std::function<void(const std::string& file)> Cut;
  };
  const Case cases[] = {
      {"emptied", [](const std::string& file) { fs::resize_file(file, 0); }},
      {"part of its first record written",
       [](const std::string& file) { fs::resize_file(file, 50); }},
      {"deleted before it is created again", [](const std::string& file) { fs::remove(file); }},
  };
  for (const Case& c : cases) {
    support::FreshConsole();
    fs::remove_all(Callers());
    WriteCallers(Named({"Ada", "Bea"}));
    bool lookedAgain = false;
    platform::test::OnLookAgain([&] {
      lookedAgain = true;
      WriteCallers(Named({"Ada", "Bea", "Cyd"}));
    });
    std::string cut, after;
    RunPass({[&] {
               c.Cut(Callers());
               SignalFileChanged();
             },
             [&] { after = platform::test::ScreenText(); }});
    platform::test::OnLookAgain(nullptr);
    EXPECT_TRUE(lookedAgain) << c.What;
    EXPECT_EQ(after.find(GoneMessage), std::string::npos) << c.What << "\n" << after;
    EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea", "  Ada"}, 5)) << c.What << "\n" << after;
    EXPECT_EQ(callers::CallerCount, 3) << c.What;
  }
}

// A BBS that rewrites a thousand times a second can be caught in its cut by the
// look and by the look again a moment later; each look reads the file again
// after short pauses, and one of those sees it written again: nothing is told.
TEST_F(Live, AFileCaughtInItsCutByBothLooksIsReadAgainAndNoGoingIsTold) {
  WriteCallers(Named({"Ada", "Bea"}));
  int looksAgain = 0;
  platform::test::OnLookAgain([&] {
    ++looksAgain;
    fs::resize_file(Callers(), 0);  // cut again, just as the look again comes
  });
  platform::test::OnPause([&] {
    // The first look's pauses all meet the cut; the look again's first does not.
    if (platform::test::Pauses() == bbs::RereadTries + 1)
      WriteCallers(Named({"Ada", "Bea", "Cyd"}));
  });
  std::string after;
  RunPass({[&] {
             fs::resize_file(Callers(), 0);
             SignalFileChanged();
           },
           [&] { after = platform::test::ScreenText(); }});
  platform::test::OnLookAgain(nullptr);
  platform::test::OnPause(nullptr);
  EXPECT_EQ(looksAgain, 1);
  EXPECT_EQ(after.find(GoneMessage), std::string::npos) << after;
  EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea", "  Ada"}, 5)) << after;
}

// --- the delete's own checks -----------------------------------------------------

// The reload after a refused delete that meets the BBS's cut reads the file again
// once the BBS has written it: the list shows the new file and the pass goes on
// (it once ended by itself, as after deleting the last caller). One that finds
// the file gone tells it as the node's opening does, and the pass ends.
TEST_F(Live, TheReloadAfterARefusedDeleteReadsACutFileAgainAndTellsAGoneOne) {
  struct Case {
    const char* What;
    std::function<void(const std::string& file)> Take;  // while the Del question is open
    bool WrittenAtThePause;
    std::vector<std::string> Messages;
  };
  const std::string notFound = Callers() + " not found!";
  const Case cases[] = {
      {"cut to nothing, written again",
       [](const std::string& f) { fs::resize_file(f, 0); },
       true,
       {ChangedMessage}},
      {"deleted, written again",
       [](const std::string& f) { fs::remove(f); },
       true,
       {ChangedMessage}},
      {"deleted for good",
       [](const std::string& f) { fs::remove(f); },
       false,
       {ChangedMessage, notFound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    support::FreshConsole();
    fs::remove_all(Callers());
    WriteCallers(Named({"Ada", "Bea", "Cyd"}));
    platform::test::OnPause([&] {
      if (c.WrittenAtThePause && platform::test::Pauses() == 1)
        WriteCallers(Named({"Ada", "Bea", "Cyd", "Dee"}));
    });
    std::vector<std::string> shown;
    std::vector<std::function<void()>> steps = {[] { PushKey(screen::KeyAltD); },
                                                [&] {
                                                  c.Take(Callers());
                                                  PushKey(screen::KeyDel);
                                                }};
    for (std::size_t i = 0; i < c.Messages.size(); ++i)
      steps.push_back([&] {
        shown.push_back(platform::test::ScreenText());
        PushKey(' ');
      });
    if (c.WrittenAtThePause)
      steps.push_back([&] { shown.push_back(platform::test::ScreenText()); });
    EXPECT_EQ(support::ExitCodeOf([&] { RunPass(steps); }), -1) << "no run-time error";
    platform::test::OnPause(nullptr);
    ASSERT_GE(shown.size(), c.Messages.size());
    for (std::size_t i = 0; i < c.Messages.size(); ++i)
      EXPECT_NE(shown[i].find(c.Messages[i]), std::string::npos) << shown[i];
    if (c.WrittenAtThePause) {
      EXPECT_TRUE(RowsAre(6, {"  Dee", "  Cyd", "  Bea", "  Ada"}, 5)) << shown.back();
      EXPECT_EQ(callers::CallerCount, 4);
    } else {
      EXPECT_EQ(callers::CallerCount, 0) << "the pass ended";
    }
  }
}

TEST_F(Live, ADeleteAgainstAFileThatChangedUnderItsQuestionIsStillRefused) {
  WriteCallers(Named({"Ada", "Bea", "Cyd"}));
  const fixture::Bytes newcomer = fixture::CallerRecordBytes(Caller("Dee"));
  const fixture::Bytes grown = Concat(fixture::ReadFile(Callers()), newcomer);
  std::string refusal;
  RunPass({[] { PushKey(screen::KeyAltD); },
           [&] {
             // The Del question is open: the list follows nothing meanwhile.
             fixture::WriteFile(Callers(), grown);
             SignalFileChanged();
             PushKey(screen::KeyDel);
           },
           [&] {
             refusal = platform::test::ScreenText();
             PushKey(' ');
           }});
  EXPECT_NE(refusal.find(ChangedMessage), std::string::npos) << refusal;
  EXPECT_TRUE(fixture::ReadFile(Callers()) == grown) << "nothing deleted";
  EXPECT_TRUE(RowsAre(6, {"  Dee", "  Cyd", "  Bea", "  Ada"}, 5));
}

// --- the error-log offer --------------------------------------------------------

TEST_F(Live, AnErrorLogThatGrowsBringsNoSecondOffer) {
  WriteCallers(Named({"Ada", "Bea"}));
  fixture::WriteFile(Root + "/ERRORS.LOG", fixture::DosText({"Date    : 03-02-94 02:14:07"}));
  std::string before, after;
  platform::test::PushKey(screen::KeyEsc);  // the offer when the node is opened
  RunPass({[&] {
             before = platform::test::ScreenText();
             fixture::WriteFile(Root + "/ERRORS.LOG",
                                fixture::DosText({"Date    : 03-02-94 02:14:07", "Error   : x"}));
             SignalFileChanged();
           },
           [&] { after = platform::test::ScreenText(); }});
  EXPECT_EQ(after.find("ERRORS.LOG found."), std::string::npos) << after;
  EXPECT_EQ(after, before);
}

// --- the user view after the user editor -----------------------------------------

class LiveUserView : public Live {
 protected:
  void SetUp() override {
    Live::SetUp();
    WriteCallers(Named({"Ada", "Night Owl"}));
    WriteUsers("Harbour Town");
    // The editor on a PATH of the test's own (the headless runner only records it).
    fs::create_directories(Root + "/bin");
    fixture::WriteFile(Root + "/bin/MOX.EXE", "#!/bin/sh\nexit 0\n");
    fs::permissions(Root + "/bin/MOX.EXE", fs::perms::owner_all);
    if (const char* path = std::getenv("PATH")) SavedPath = path;
    setenv("PATH", (Root + "/bin").c_str(), 1);
  }
  void TearDown() override {
    if (SavedPath.empty())
      unsetenv("PATH");
    else
      setenv("PATH", SavedPath.c_str(), 1);
    Live::TearDown();
  }
  std::string SavedPath;
  void WriteUsers(const std::string& domicile) const {
    fixture::UserSpec user;
    user.UserName = "Night Owl";
    user.Domicile = domicile;
    user.Password = "hoot5";
    fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes({user}));
  }
  // Enter, then Space with the editor doing `edit`; the screen before Space and
  // the one after the editor.
  void EditFromTheUserView(const std::function<void()>& edit, std::string& before,
                           std::string& after) {
    platform::test::OnChild(edit);
    RunPass({[] { PushKey(screen::KeyEnter); },
             [&] {
               before = platform::test::ScreenText();
               PushKey(' ');
             },
             [&] {
               after = platform::test::ScreenText();
               if (after.find("Sorry") != std::string::npos) PushKey(' ');
             }});
  }
};

TEST_F(LiveUserView, ShowsWhatTheEditorWrote) {
  std::string before, after;
  // Written within the same tick of the file clock, size unchanged: read anyway.
  EditFromTheUserView([&] { WriteUsers("Moved Away!!"); }, before, after);
  EXPECT_NE(before.find("Harbour Town"), std::string::npos) << before;
  EXPECT_NE(after.find("Moved Away!!"), std::string::npos) << after;
  EXPECT_NE(after.find("Space Load User Editor"), std::string::npos) << "still the user view";
}

TEST_F(LiveUserView, AnEditorThatChangedNothingLeavesTheScreenAsItWas) {
  std::string before, after;
  EditFromTheUserView([] {}, before, after);
  EXPECT_EQ(after, before);
}

TEST_F(LiveUserView, AUserTheEditorRemovedEndsTheViewWithTheMessage) {
  std::string before, after;
  EditFromTheUserView(
      [&] {
        fixture::UserSpec other;
        other.UserName = "Someone Else";
        fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes({other}));
      },
      before, after);
  EXPECT_NE(after.find("Sorry, this user doesn't belong anymore to your user base."),
            std::string::npos)
      << after;
  EXPECT_TRUE(RowsAre(6, {"  Night Owl", "  Ada"}, 5)) << "back on the list";
}

}  // namespace
