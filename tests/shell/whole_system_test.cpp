// The whole-system screen from the design's screens: Tab there, Esc back to
// each exactly as it was, and Enter opening a node's pass or a caller's view.
#include <functional>
#include <string>
#include <vector>

#include "fixture/users.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"

namespace {

using platform::test::PushChars;
using platform::test::PushKey;
using platform::test::PushKeys;
using shell_test::BbsTest;
using shell_test::Named;

constexpr const char* OverviewTitle = "Tarnwick System Overview";

screen::ScreenCopy Snapshot() {
  screen::ScreenCopy copy;
  screen::SaveScreenTo(copy);
  return copy;
}

class WholeSystem : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    platform::test::SetClock({1994, 3, 15, 12, 0, 0});
    One = Node("NODE1", Named({"Ada"}));
    Two = Node("NODE2", Named({"Bea", "Cyd"}));
    NodeList({One, Two});
    fixture::WriteFile(
        Two + "/SYSTEM.LOG",
        fixture::DosText({std::string(40, '*'), "15-Mar-94 10:01  Cyd online at 2400 baud",
                          "15-Mar-94 10:20  Download: X.ZIP (3 KB)",
                          "15-Mar-94 10:51  Cyd offline"}));
    fixture::UserSpec cyd;
    cyd.UserName = "Cyd";
    cyd.Domicile = "Portsmouth";
    fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes({cyd}));
  }

  // Runs `run`, answering each wait for a key with the next step: a step looks
  // at the screen and pushes the keys that go on.
  void Steps(const std::function<void()>& run, std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    platform::test::OnIdle([&] {
      if (platform::test::KeysLeft() != 0 || next >= steps.size()) return;
      steps[next++]();
    });
    try {
      run();
    } catch (const platform::test::ScriptExhausted&) {
      ADD_FAILURE() << "no key at step " << next << ":\n" << platform::test::ScreenText();
    }
    platform::test::OnIdle(nullptr);
    EXPECT_EQ(next, steps.size()) << platform::test::ScreenText();
  }

  std::string One, Two;
};

// Tab on the list, in the user view and at the node prompt; Esc puts back
// every cell of the screen it was opened from, and the pass goes on there.
TEST_F(WholeSystem, EscGoesBackToEachScreenAsItWas) {
  struct Case {
    const char* Where;
    std::vector<int> KeysBefore;  // from the node prompt to the screen Tab is pressed on
    std::vector<int> KeysAfter;   // from there to the pass's end
    int Row;                      // the list's bar row all along
  };
  const Case cases[] = {
      {"caller list", {'2', screen::KeyEnter, screen::KeyDown}, {screen::KeyEsc, 'y'}, 2},
      {"user view",
       {'2', screen::KeyEnter, screen::KeyEnter},
       {screen::KeyEnter, screen::KeyEsc, 'y'},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    support::FreshConsole();
    NodeList({One, Two});
    PushKeys(c.KeysBefore);
    screen::ScreenCopy before{}, during{}, after{};
    Steps([] { shell::RunCallerList(); }, {[&] {
                                             before = Snapshot();
                                             PushKey('\t');
                                           },
                                           [&] {
                                             during = Snapshot();
                                             PushKey(screen::KeyEsc);
                                           },
                                           [&] {
                                             after = Snapshot();
                                             PushKeys(c.KeysAfter);
                                           }});
    screen::RestoreScreenFrom(during);
    EXPECT_TRUE(ScreenHolds(OverviewTitle)) << platform::test::ScreenText();
    screen::RestoreScreenFrom(after);
    EXPECT_EQ(after, before) << platform::test::ScreenText();
    EXPECT_EQ(bbs::NodeDirectory, Two + "/");
    EXPECT_EQ(callers::SelectedRow, c.Row);
  }
}

// The node prompt waits for its key with the box drawn; Tab and Esc there
// leave the same screen waiting for the same key.
TEST_F(WholeSystem, EscGoesBackToTheNodePromptAsItWas) {
  EXPECT_THROW(shell::ChooseNode(), platform::test::ScriptExhausted);
  const screen::ScreenCopy prompt = Snapshot();
  support::FreshConsole();
  NodeList({One, Two});
  PushKey('\t');
  bool shown = false;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() != 0 || shown) return;
    shown = ScreenHolds(OverviewTitle);
    PushKey(screen::KeyEsc);
  });
  EXPECT_THROW(shell::ChooseNode(), platform::test::ScriptExhausted);
  platform::test::OnIdle(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Snapshot(), prompt) << platform::test::ScreenText();
  EXPECT_EQ(platform::test::CursorShape(), 2);
}

// Enter on node 1's row runs node 1's pass; its Quit? comes back to the
// screen, and Esc then to node 2's list with node 2's callers and bar.
TEST_F(WholeSystem, EnterOnANodeRunsItsPassAndComesBack) {
  PushKeys({'2', screen::KeyEnter, screen::KeyDown});
  screen::ScreenCopy list{}, nodeOne{};
  Steps([] { shell::RunCallerList(); }, {[&] {
                                           list = Snapshot();
                                           PushKeys({'\t', screen::KeyEnter});
                                         },
                                         [&] {
                                           nodeOne = Snapshot();
                                           PushKeys({screen::KeyEsc, 'y'});
                                         },
                                         [&] { PushKey(screen::KeyEsc); },
                                         [&] {
                                           EXPECT_EQ(Snapshot(), list)
                                               << platform::test::ScreenText();
                                           PushKeys({screen::KeyEsc, 'y'});
                                         }});
  screen::RestoreScreenFrom(nodeOne);
  EXPECT_TRUE(support::RowsAre(6, {"  Ada"}, 5)) << platform::test::ScreenText();
  EXPECT_EQ(bbs::NodeDirectory, Two + "/");
  EXPECT_EQ(callers::CallerCount, 2);
  EXPECT_EQ(callers::SelectedRow, 2);
}

// Enter on a timeline event of a caller shows the caller's user view; F10
// there shows the visit of that very call.
TEST_F(WholeSystem, EnterOnAnEventShowsTheCallerAndF10TheVisit) {
  PushKeys({'2', screen::KeyEnter});
  screen::ScreenCopy user{}, visit{};
  Steps([] { shell::RunCallerList(); },
        {[&] {
           PushKeys({'\t', '\t', screen::KeyUp, screen::KeyEnter});
         },
         [&] {
           user = Snapshot();
           PushKey(screen::KeyF10);
         },
         [&] {
           visit = Snapshot();
           PushKey(screen::KeyEsc);
         },
         [&] { PushKey(screen::KeyEnter); }, [&] { PushKey(screen::KeyEsc); },
         [&] {
           PushKeys({screen::KeyEsc, 'y'});
         }});
  screen::RestoreScreenFrom(user);
  EXPECT_TRUE(ScreenHolds("Portsmouth")) << platform::test::ScreenText();
  screen::RestoreScreenFrom(visit);
  EXPECT_TRUE(ScreenHolds("Download: X.ZIP")) << platform::test::ScreenText();
  EXPECT_TRUE(ScreenHolds("From 10:01 to 10:51")) << platform::test::ScreenText();
}

}  // namespace
