// Files that were there when the node was opened and are gone when they are
// used: SLCALLER.BBS while the error-log offer is up, USERS.BBS and SUSERS.BBS
// before Enter, the whole system directory. Each is treated as the node's
// opening treats that file when it is missing (its message box or its flag),
// never with a run-time error.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/users.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using platform::test::PushKey;
using platform::test::PushKeys;
using shell_test::BbsTest;
using shell_test::Named;

constexpr const char* NoUserBase = "Cannot view user without USERS.BBS!";

// When the file goes: while the error-log offer waits for its key, or on the
// list just before Enter.
enum class Moment { AtTheOffer, BeforeEnter };

class FilesGone : public BbsTest {
 protected:
  // The single-node BBS, written anew: two callers, a user with an extended
  // record, and an error log, so that the offer comes up.
  void WriteBbs() {
    if (fs::exists(Root + ".gone")) fs::rename(Root + ".gone", Root);
    fs::remove_all(Root);
    Node(".", Named({"Ada", "Bea"}));
    fixture::UserSpec bea;
    bea.UserName = "Bea";  // the top row, under the bar
    bea.ExtIndex = 0;
    fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes({bea}));
    fixture::UserExtSpec ext;
    ext.Bank = 4321;
    fixture::WriteFile(Root + "/SUSERS.BBS", fixture::UserExtFileBytes({ext}));
    fixture::WriteFile(Root + "/ERRORS.LOG", fixture::DosText({"Date    : 03-02-94 02:14:07"}));
  }
  void TearDown() override {
    platform::test::OnIdle(nullptr);
    if (fs::exists(Root + ".gone")) fs::rename(Root + ".gone", Root);
    BbsTest::TearDown();
  }
};

struct Case {
  const char* What;
  Moment When;
  std::function<void(const std::string& root)> Take;
  std::string Shown;       // the message box, or a text of the user view
  bool UserBase, ExtBase;  // the flags afterwards
};

void Replace(const std::string& file, const std::function<void(const std::string&)>& by) {
  fs::remove(file);
  by(file);
}

TEST_F(FilesGone, AFileGoneSinceTheNodeWasOpenedIsTreatedAsMissingThen) {
  const std::string callersGone = "SLCALLER.BBS not found!";
  auto callers = [](const std::string& root) { return root + "/SLCALLER.BBS"; };
  const Case cases[] = {
      {"SLCALLER.BBS deleted", Moment::AtTheOffer,
       [&](const std::string& root) { fs::remove(callers(root)); }, callersGone, true, true},
      {"SLCALLER.BBS emptied", Moment::AtTheOffer,
       [&](const std::string& root) { fs::resize_file(callers(root), 0); }, callersGone, true,
       true},
      {"a directory in the place of SLCALLER.BBS", Moment::AtTheOffer,
       [&](const std::string& root) {
         Replace(callers(root), [](const std::string& f) { fs::create_directory(f); });
       },
       callersGone, true, true},
      {"a FIFO in the place of SLCALLER.BBS", Moment::AtTheOffer,
       [&](const std::string& root) {
         Replace(callers(root), [](const std::string& f) { mkfifo(f.c_str(), 0600); });
       },
       callersGone, true, true},
      {"SLCALLER.BBS a loop of symbolic links", Moment::AtTheOffer,
       [&](const std::string& root) {
         Replace(callers(root), [](const std::string& f) { fs::create_symlink(f, f); });
       },
       callersGone, true, true},
      {"the system directory gone while the offer is up", Moment::AtTheOffer,
       [](const std::string& root) { fs::rename(root, root + ".gone"); }, callersGone, true, true},
      {"USERS.BBS deleted", Moment::BeforeEnter,
       [](const std::string& root) { fs::remove(root + "/USERS.BBS"); }, NoUserBase, false, true},
      {"SUSERS.BBS deleted: the user without the extended record", Moment::BeforeEnter,
       [](const std::string& root) { fs::remove(root + "/SUSERS.BBS"); }, "User's Name  : Bea (1)",
       true, false},
      {"the system directory gone before Enter", Moment::BeforeEnter,
       [](const std::string& root) { fs::rename(root, root + ".gone"); }, NoUserBase, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    support::FreshProgram();
    bbs::SystemDirectory = Root + "/";
    WriteBbs();
    std::vector<std::function<void()>> steps;
    if (c.When == Moment::AtTheOffer) {
      steps.push_back([&] {
        EXPECT_TRUE(ScreenHolds("ERRORS.LOG found.")) << platform::test::ScreenText();
        c.Take(Root);
        PushKey(screen::KeyEsc);
      });
    } else {
      steps.push_back([] { PushKey(screen::KeyEsc); });
      steps.push_back([&] {
        c.Take(Root);
        PushKey(screen::KeyEnter);
      });
    }
    std::string shown;
    steps.push_back([&] {
      shown = platform::test::ScreenText();
      PushKey(c.When == Moment::AtTheOffer ? ' ' : screen::KeyEnter);
    });
    std::size_t next = 0;
    platform::test::OnIdle([&] {
      if (platform::test::KeysLeft() > 0) return;
      if (next < steps.size()) return steps[next++]();
      PushKeys({screen::KeyEsc, 'y'});
    });
    EXPECT_EQ(support::ExitCodeOf([] { shell::RunCallerList(); }), -1) << "no run-time error";
    platform::test::OnIdle(nullptr);
    EXPECT_EQ(next, steps.size()) << "the pass ended before every step";
    EXPECT_NE(shown.find(c.Shown), std::string::npos) << shown;
    EXPECT_EQ(bbs::UserBasePresent, c.UserBase);
    EXPECT_EQ(bbs::ExtUserBasePresent, c.ExtBase);
    if (c.When == Moment::AtTheOffer) {
      EXPECT_EQ(callers::CallerCount, 0) << "the pass ended";
    }
    if (!c.ExtBase) {
      EXPECT_EQ(shown.find("4321"), std::string::npos) << "no extended record\n" << shown;
    }
  }
}

}  // namespace
