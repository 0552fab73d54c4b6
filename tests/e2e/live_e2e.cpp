// tov following the BBS on a real terminal: a caller appended by another
// process shows with the bar on its caller, the bar's caller falling out of the
// fifteen puts the bar on the top row, the user view shows what the editor
// stand-in wrote, and lines appended to ERRORS.LOG come into an open viewer.
// Each case runs with inotify and with the once-a-second look alone
// (TOV_TEST_WATCH_FALLBACK), which must give the same within two seconds. And a
// call that tov-demo-bbs --simulate plays on the demo tops the list, its visit
// found by F10.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr int AnsiRed = 1;  // the bar's background
constexpr auto Deadline = std::chrono::seconds(2);

enum class Watching { Inotify, Fallback };

std::string WatchingName(const ::testing::TestParamInfo<Watching>& info) {
  return info.param == Watching::Inotify ? "inotify" : "fallback";
}

std::vector<fixture::CallerSpec> Callers(int count) {
  std::vector<fixture::CallerSpec> callers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    callers[static_cast<std::size_t>(i)].Name = "Caller " + std::to_string(i + 1);
    callers[static_cast<std::size_t>(i)].Speed = static_cast<std::uint16_t>(2400 + i);
  }
  return callers;
}

class Live : public ::testing::TestWithParam<Watching> {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("live-e2e")).string();
    Bbs = Root + "/BBS/";
    fs::create_directories(Root + "/bin");
    fixture::WriteFile(Bbs + "CONFIG.BBS", fixture::ConfigBytes(10, "The Sysop", "Test BBS"));
    fixture::UserSpec owl;
    owl.UserName = "Caller 5";
    owl.Domicile = "Harbour Town";
    fixture::WriteFile(Bbs + "USERS.BBS", fixture::UserFileBytes({owl}));
    owl.Domicile = "Moved Away!!";
    fixture::WriteFile(Root + "/USERS.NEW", fixture::UserFileBytes({owl}));
    // The stand-in editor writes the new record over the old one, in place.
    const std::string standIn = Root + "/bin/MOX.EXE";
    fixture::WriteFile(standIn,
                       "#!/bin/sh\ncat '" + Root + "/USERS.NEW' > '" + Bbs + "USERS.BBS'\n");
    fs::permissions(standIn, fs::perms::owner_all);
  }
  void TearDown() override {
    if (Session) e2e::Finish(Session);
    fs::remove_all(Root);
  }

  void StartTov() {
    e2e::Options options;
    options.Env["TARN"] = Bbs;
    options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
    if (GetParam() == Watching::Fallback) options.Env["TOV_TEST_WATCH_FALLBACK"] = "1";
    options.WorkingDirectory = Root;
    Session = e2e::Start(options);
  }
  void StartOnTheList(int callers) {
    fixture::WriteFile(Bbs + "SLCALLER.BBS", fixture::CallerFileBytes(Callers(callers)));
    StartTov();
    ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << Screen();
    e2e::WaitQuiet(Session);
  }

  // As the BBS writes: appended at the end of the file by another process.
  void AppendTo(const std::string& file, const std::string& bytes) const {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
  }
  void AppendCaller(const std::string& name) const {
    fixture::CallerSpec caller;
    caller.Name = name;
    const fixture::Bytes record = fixture::CallerRecordBytes(caller);
    AppendTo(Bbs + "SLCALLER.BBS", std::string(record.begin(), record.end()));
  }

  // Waits as WaitUntil does; true only when the condition came within two seconds.
  template <typename Condition>
  bool SoonEnough(Condition condition) {
    const auto start = std::chrono::steady_clock::now();
    if (!e2e::WaitUntil(Session, condition)) return false;
    return std::chrono::steady_clock::now() - start <= Deadline;
  }

  void Press(const std::string& keys) {
    e2e::Send(Session, keys);
    e2e::WaitQuiet(Session);
  }
  bool BarOn(int listRow) { return e2e::CellAt(Session, 5, listRow + 5).Background == AnsiRed; }
  std::string ListedName(int listRow) {
    std::string text = e2e::Text(Session, 7, listRow + 5, 15);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  std::string Screen() { return e2e::ScreenText(Session); }

  std::string Root, Bbs;
  e2e::Session* Session = nullptr;
};

TEST_P(Live, AnAppendedCallerShowsWithTheBarStillOnItsCaller) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheList(5));
  Press(KeyDown);
  ASSERT_EQ(ListedName(2), "Caller 4");
  AppendCaller("New Comer");
  EXPECT_TRUE(SoonEnough([&] { return ListedName(1) == "New Comer"; })) << Screen();
  EXPECT_EQ(ListedName(3), "Caller 4");
  EXPECT_TRUE(BarOn(3)) << Screen();
  EXPECT_FALSE(BarOn(2));
  EXPECT_EQ(ListedName(6), "Caller 1");
}

// Today as SYSTEM.LOG writes its days and the time now, from the clock tov reads.
std::string LogStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d-%b-%y %H:%M", &local);
  return text;
}

// Tab shows the whole BBS; a logon the BBS writes meanwhile changes the node's
// row with no key pressed; Esc brings the list back as it was.
TEST_P(Live, ALogonChangesTheWholeSystemScreenWithNoKey) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheList(5));
  const std::string list = Screen();
  Press("\t");
  ASSERT_TRUE(e2e::WaitForText(Session, "Tarnwick System Overview")) << Screen();
  ASSERT_EQ(e2e::Text(Session, 7, 3, 4), "idle") << Screen();
  AppendTo(Bbs + "SYSTEM.LOG",
           std::string(40, '*') + "\r\n" + LogStampNow() + "  NEW COMER online at 2400 baud\r\n");
  EXPECT_TRUE(SoonEnough([&] { return e2e::Text(Session, 7, 3, 14) == "on   NEW COMER"; }))
      << Screen();
  EXPECT_TRUE(Shows("NEW COMER online at 2400 baud")) << Screen();
  Press("\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << Screen();
  e2e::WaitQuiet(Session);
  // The clock may have moved on meanwhile; every other cell is as it was.
  std::string now = Screen(), was = list;
  EXPECT_EQ(now.substr(0, now.rfind("Date")), was.substr(0, was.rfind("Date")));
}

TEST_P(Live, TheBarsCallerFallingOutOfTheFifteenPutsTheBarOnTheTopRow) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheList(15));
  Press(KeyUp);  // wraps round to the bottom row: the oldest caller
  ASSERT_TRUE(BarOn(15)) << Screen();
  AppendCaller("New Comer");
  EXPECT_TRUE(SoonEnough([&] { return ListedName(1) == "New Comer"; })) << Screen();
  EXPECT_TRUE(BarOn(1)) << Screen();
  EXPECT_FALSE(BarOn(15));
  EXPECT_EQ(ListedName(15), "Caller 2");
}

TEST_P(Live, TheUserViewShowsWhatTheEditorStandInWrote) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheList(5));
  Press("\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "Harbour Town")) << Screen();
  e2e::Send(Session, " ");
  EXPECT_TRUE(SoonEnough([&] { return Shows("Moved Away!!"); })) << Screen();
  EXPECT_TRUE(Shows("Space Load User Editor")) << "still the user view\n" << Screen();
}

TEST_P(Live, LinesAppendedToErrorsLogComeIntoTheOpenViewer) {
  fixture::WriteFile(Bbs + "ERRORS.LOG",
                     fixture::DosText({"Date    : 03-02-94 02:14:07", "V  Carrier lost"}));
  fixture::WriteFile(Bbs + "SLCALLER.BBS", fixture::CallerFileBytes(Callers(2)));
  StartTov();
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
  e2e::Send(Session, "x");
  ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured 1 errors.")) << Screen();
  AppendTo(Bbs + "ERRORS.LOG", "Date    : 03-20-94 01:02:03\r\nV  Disk full\r\n");
  EXPECT_TRUE(SoonEnough([&] {
    return Shows("From 03-02-94 to 03-20-94 there have been occured 2 errors.");
  })) << Screen();
  // Opened at the end, the window follows it: the new lines under the old ones.
  EXPECT_EQ(e2e::Text(Session, 20, 5, 15), "Date    : 03-02");
  EXPECT_EQ(e2e::Text(Session, 20, 8, 12), "V  Disk full");
  EXPECT_EQ(e2e::Text(Session, 20, 9, 12), std::string(12, ' ')) << "the trailing line";
}

// tov on node 1 of the demo while the demo writer plays one call on it, as
// scripts/demo tells the sysop to: the call goes to node 1 (the first free line),
// its caller tops the list once the record is written, and F10 finds the visit.
class LiveDemo : public e2e::DemoTest {
 protected:
  LiveDemo() : e2e::DemoTest("live-demo-e2e") {}
};

TEST_F(LiveDemo, ACallPlayedOnTheDemoTopsTheListAndF10FindsItsVisit) {
  Session = e2e::Start(e2e::DemoOptions(Root, Root + "/BBS"));
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:"))
      << e2e::ScreenText(Session);
  e2e::Send(Session, "1\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << e2e::ScreenText(Session);
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);

  const std::string told = Root + "/played.txt";
  const std::string command = std::string("'") + TOV_DEMO_BINARY +
                              "' --simulate --rate 600000 --count 1 --seed 3 '" + Root + "' > '" +
                              told + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // "node 1  MM-DD-YY HH:MM-HH:MM  NAME": the call as the player told it.
  const std::string text = fixture::ReadText(told);
  const std::size_t line = text.find("\nnode 1  ");
  ASSERT_NE(line, std::string::npos) << text;
  const std::size_t start = text.find("  ", line + 9) + 2;
  std::string name = text.substr(start, text.find('\n', start) - start);
  if (const std::size_t mark = name.find(" (new user)"); mark != std::string::npos)
    name.resize(mark);
  ASSERT_FALSE(name.empty()) << text;

  auto listed = [&](int row) {
    std::string shown = e2e::Text(Session, 7, row + 5, 15);
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
  };
  const std::string shownName = name.substr(0, 15);
  EXPECT_TRUE(e2e::WaitUntil(Session, [&] { return listed(1) == shownName; }))
      << name << "\n"
      << e2e::ScreenText(Session);
  EXPECT_EQ(listed(2), "Juniper Ashdown") << e2e::ScreenText(Session);

  // The bar stayed on its caller, now in row 2: up to the new one.
  ASSERT_EQ(e2e::CellAt(Session, 5, 7).Background, AnsiRed) << e2e::ScreenText(Session);
  e2e::Send(Session, e2e::keys::KeyUp);
  ASSERT_TRUE(e2e::WaitUntil(Session, [&] {
    return e2e::CellAt(Session, 5, 6).Background == AnsiRed;
  })) << e2e::ScreenText(Session);
  e2e::Send(Session, e2e::keys::KeyF10);
  ASSERT_TRUE(e2e::WaitForText(Session, "--- Pages")) << e2e::ScreenText(Session);
  const std::string screen = e2e::ScreenText(Session);
  EXPECT_NE(screen.find("the caller was " + shownName), std::string::npos) << screen;
  EXPECT_NE(screen.find(name + " online at "), std::string::npos) << screen;
  EXPECT_NE(screen.find(name + " offline"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(BothWays, Live, ::testing::Values(Watching::Inotify, Watching::Fallback),
                         WatchingName);

}  // namespace
