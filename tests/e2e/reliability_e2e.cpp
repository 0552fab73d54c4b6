// tov on live data and a failing machine: each file operation made to fail in
// turn, signals in every state, and a BBS that writes while tov works. Whatever
// happens, the terminal is given back as it was found and no data file is left
// half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr int RecordSize = 86;

// The demo BBS, node 1 opened.
class LiveBbs : public e2e::DemoTest {
 protected:
  LiveBbs() : e2e::DemoTest("reliability-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    System = Root + "/BBS/";
    Node = System + "NODE1/";
  }

  e2e::Options Options() const { return e2e::DemoOptions(Root, Root + "/BBS"); }

  // Starts tov on the demo's two-node BBS and opens node 1.
  void Start(const e2e::Options& options) {
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
  }

  // Past the error-log offer to the caller list.
  void ToTheList() {
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "\x1b");
    // A lone Esc is told from an Alt key by the pause after it.
    e2e::PauseAfterEscape();
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::WaitQuiet(Session);
  }

  void Press(const std::string& keys) {
    e2e::Send(Session, keys);
    e2e::WaitQuiet(Session);
  }
  // Alt-letter is Esc and the letter; what follows must wait past the Esc delay.
  void PressAlt(char letter) {
    e2e::Send(Session, std::string("\x1b") + letter);
    e2e::PauseAfterEscape();
    e2e::WaitQuiet(Session);
  }

  // The name in the top row: the file's last record.
  std::string TopCallerName() const {
    fixture::Bytes file = fixture::ReadFile(Node + "SLCALLER.BBS");
    std::size_t last = (file.size() / RecordSize - 1) * RecordSize;
    return std::string(file.begin() + static_cast<long>(last) + 1,
                       file.begin() + static_cast<long>(last) + 1 + file[last]);
  }

  std::string Screen() { return e2e::ScreenText(Session); }

  std::string System, Node;
};

// The name cells of a list row, blanks at the end cut.
std::string NameInRow(e2e::Session* session, int row) {
  std::string name;
  for (int column = 7; column <= 21; ++column) {
    std::string glyph = e2e::CellAt(session, column, row).Text;
    name += glyph.empty() ? " " : glyph;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// --- Failing file operations -------------------------------------------------

enum class Action { Start, Load, DeleteSecondRow, AddToList, RemoveFromList, EraseErrorLog };

struct FaultCase {
  const char* Op;    // as the fault library names it
  const char* File;  // part of the path that fails
  int Nth;           // the n-th matching call fails
  Action What;
  int ExitCode;  // the run-time error code
};

const char* ActionName(Action action) {
  switch (action) {
    case Action::Start:
      return "start";
    case Action::Load:
      return "load";
    case Action::DeleteSecondRow:
      return "delete";
    case Action::AddToList:
      return "add";
    case Action::RemoveFromList:
      return "remove";
    case Action::EraseErrorLog:
      return "erase";
  }
  return "?";
}

class FailingDisk : public LiveBbs, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingDisk, EndsWithTheErrorCodeAndLeavesEveryFileWholeAndTheTerminalAsFound) {
  const FaultCase c = GetParam();
  const std::string list = System + "MOX.SEC";
  const std::string callers = Node + "SLCALLER.BBS";
  const std::string errors = Node + "ERRORS.LOG";
  const std::string top = TopCallerName();
  // The list holds the top caller for a removal, someone else for an addition.
  std::vector<std::string> lines = {"CLARA WEXLEY"};
  if (c.What == Action::RemoveFromList) lines.push_back(top);
  lines.push_back("Felix Arkwright");
  fixture::WriteFile(list, fixture::DosText(lines));
  const fixture::Bytes callersBefore = fixture::ReadFile(callers);
  const fixture::Bytes listBefore = fixture::ReadFile(list);
  const fixture::Bytes errorsBefore = fixture::ReadFile(errors);

  e2e::Options options = Options();
  options.Env["LD_PRELOAD"] = TOV_FAULT_LIBRARY;
  options.Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.Env["TOV_FAULT_OP"] = c.Op;
  options.Env["TOV_FAULT_PATH"] = c.File;
  options.Env["TOV_FAULT_NTH"] = std::to_string(c.Nth);
  ASSERT_NO_FATAL_FAILURE(Start(options));
  if (c.What == Action::Load) {
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "\x1b");
  } else if (c.What != Action::Start) {
    if (c.What == Action::EraseErrorLog) {
      ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
      e2e::Send(Session, "x");
      ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured")) << Screen();
      PressAlt('d');
      ASSERT_TRUE(e2e::WaitForText(Session, "Really delete ERRORS.LOG? (y/N)")) << Screen();
      e2e::Send(Session, "y");
    } else {
      ToTheList();
      if (c.What == Action::DeleteSecondRow) {
        Press(KeyDown);
        PressAlt('d');
        ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
        e2e::Send(Session, KeyDel);
      } else {
        PressAlt('u');
        ASSERT_TRUE(e2e::WaitForText(Session, "MOX.SEC? (y/N)")) << Screen();
        e2e::Send(Session, "y");
      }
    }
  }

  EXPECT_EQ(e2e::WaitExit(Session), c.ExitCode) << Screen();
  EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
  const std::string& output = e2e::RawOutput(Session);
  std::size_t line = output.rfind("tov: run-time error " + std::to_string(c.ExitCode) + ": ");
  ASSERT_NE(line, std::string::npos) << Screen();
  EXPECT_EQ(output.find('\n', line), output.size() - 1)
      << "one line, last: " << output.substr(line);
  EXPECT_EQ(output.find("TOV - Tarnwick", line), std::string::npos) << "no banner after an error";

  // Each data file holds its old contents or its new ones, never a mixture.
  fixture::Bytes callersAfter = fixture::ReadFile(callers);
  if (callersAfter != callersBefore) {
    ASSERT_EQ(c.What, Action::DeleteSecondRow);
    fixture::Bytes deleted(callersBefore.begin(), callersBefore.end() - 2 * RecordSize);
    deleted.insert(deleted.end(), callersBefore.end() - RecordSize, callersBefore.end());
    EXPECT_EQ(callersAfter, deleted) << "SLCALLER.BBS half-written";
  }
  if (fs::exists(list)) {
    fixture::Bytes listAfter = fixture::ReadFile(list);
    if (listAfter != listBefore) {
      // An addition appends the name in capitals; a removal drops its line.
      std::vector<std::string> changed = {"CLARA WEXLEY", "Felix Arkwright"};
      if (c.What == Action::AddToList) {
        std::string upper = top;
        for (char& ch : upper)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        changed.push_back(upper);
      }
      std::string text = fixture::DosText(changed);
      fixture::Bytes expected(text.begin(), text.end());
      EXPECT_EQ(listAfter, expected) << "MOX.SEC half-written";
    }
  } else {
    ADD_FAILURE() << "MOX.SEC is missing";
  }
  // A removal writes its new list as Mox.$$$ and never leaves one behind.
  EXPECT_FALSE(fs::exists(System + "Mox.$$$"));
  if (fs::exists(errors)) {
    EXPECT_EQ(fixture::ReadFile(errors), errorsBefore);
  }
}

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name = std::string(ActionName(info.param.What)) + "_" + info.param.Op + "_";
  for (char ch : std::string(info.param.File))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + std::to_string(info.param.Nth);
}

// The first two opens of SLCALLER.BBS look whether it is there and holds data;
// MOX.SEC is closed twice (looked for, read) before the name is added.
// EACCES for open, rename and delete (5); EIO for reads (100) and writes (101);
// a full disk is a write error (101).
INSTANTIATE_TEST_SUITE_P(
    EachOperation, FailingDisk,
    ::testing::Values(FaultCase{"open", "SLCALLER.BBS", 3, Action::Load, 5},
                      FaultCase{"read", "SLCALLER.BBS", 1, Action::Load, 100},
                      FaultCase{"shortread", "SLCALLER.BBS", 1, Action::Load, 100},
                      FaultCase{"read", "CONFIG.BBS", 1, Action::Start, 100},
                      FaultCase{"write", "SLCALLER.BBS", 1, Action::DeleteSecondRow, 101},
                      FaultCase{"diskfull", "SLCALLER.BBS", 1, Action::DeleteSecondRow, 101},
                      FaultCase{"truncate", "SLCALLER.BBS", 1, Action::DeleteSecondRow, 101},
                      FaultCase{"write", "MOX.SEC", 1, Action::AddToList, 101},
                      FaultCase{"diskfull", "MOX.SEC", 1, Action::AddToList, 101},
                      FaultCase{"close", "MOX.SEC", 3, Action::AddToList, 101},
                      FaultCase{"rename", "MOX.SEC", 1, Action::RemoveFromList, 5},
                      FaultCase{"write", "Mox.$$$", 1, Action::RemoveFromList, 101},
                      FaultCase{"diskfull", "Mox.$$$", 1, Action::RemoveFromList, 101},
                      FaultCase{"sync", "Mox.$$$", 1, Action::RemoveFromList, 101},
                      FaultCase{"delete", "ERRORS.LOG", 1, Action::EraseErrorLog, 5}),
    FaultName);

// The BBS appends a record just while a delete moves the records behind the
// selected one: the delete is refused and the BBS's record stays (putting the
// moved records back once cut the file to its old size, and the record with it).
TEST_F(LiveBbs, ARecordAppendedWhileADeleteMovesRecordsIsKept) {
  const std::string callers = Node + "SLCALLER.BBS";
  const fixture::Bytes before = fixture::ReadFile(callers);
  fixture::CallerSpec late;
  late.Name = "Late Caller";
  late.Speed = 9600;
  const fixture::Bytes record = fixture::CallerRecordBytes(late);
  fixture::WriteFile(Root + "/late-record", record);

  e2e::Options options = Options();
  options.Env["LD_PRELOAD"] = TOV_FAULT_LIBRARY;
  options.Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.Env["TOV_FAULT_OP"] = "append";
  options.Env["TOV_FAULT_PATH"] = "SLCALLER.BBS";
  options.Env["TOV_FAULT_APPEND"] = Root + "/late-record";
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ToTheList();
  Press(KeyDown);
  Press(KeyDown);  // row 3: two records move
  PressAlt('d');
  ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
  e2e::Send(Session, KeyDel);
  EXPECT_TRUE(e2e::WaitForText(Session, "nothing deleted")) << Screen();

  fixture::Bytes expected = before;
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_TRUE(fixture::ReadFile(callers) == expected) << "the BBS's record was lost";
  Press(" ");
  EXPECT_EQ(NameInRow(Session, 6), "Late Caller") << Screen();
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

// --- Signals -----------------------------------------------------------------

enum class State { Waiting, InViewer, InEditor };

TEST_F(LiveBbs, SignalsInEveryStateEndWith255AndGiveTheTerminalBack) {
  struct Case {
    int Signal;
    State Where;
  };
  const fixture::Bytes callers = fixture::ReadFile(Node + "SLCALLER.BBS");
  for (State where : {State::Waiting, State::InViewer, State::InEditor}) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " in state " +
                   std::to_string(static_cast<int>(where)));
      ASSERT_NO_FATAL_FAILURE(Start(Options()));
      ToTheList();
      if (where == State::InViewer) {
        e2e::Send(Session, KeyF10);
        ASSERT_TRUE(e2e::WaitForText(Session, "--- Pages")) << Screen();
      } else if (where == State::InEditor) {
        Press("\r");  // the user view
        e2e::Send(Session, " ");
        ASSERT_TRUE(e2e::WaitForText(Session, "-U")) << Screen();  // the stand-in shows it
      }
      e2e::WaitQuiet(Session);
      kill(e2e::ProcessId(Session), signal);
      if (where == State::InEditor && signal == SIGINT) {
        // Ctrl-C belongs to the editor while it runs; tov carries on afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NE(e2e::ProcessId(Session), 0) << "tov ended on SIGINT during the editor";
        e2e::Send(Session, "\r");  // the stand-in ends; back to the user view
        ASSERT_TRUE(e2e::WaitForText(Session, "Enter Quit View")) << Screen();
        e2e::Send(Session, "\x03");
      }
      EXPECT_EQ(e2e::WaitExit(Session), 255) << Screen();
      EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
      e2e::Finish(Session);
      Session = nullptr;
      EXPECT_EQ(fixture::ReadFile(Node + "SLCALLER.BBS"), callers);
    }
  }
}

// --- The BBS writes while tov works -------------------------------------------

// Appends whole records and lines, as the BBS does, until told to stop.
class BbsWriter {
 public:
  explicit BbsWriter(const std::string& node) : node_(node) {
    thread_ = std::thread([this] { Run(); });
  }
  ~BbsWriter() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Holds the writer between two appends (true) or lets it go on (false).
  void Pause(bool pause) {
    paused_ = pause;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a write in flight lands
  }
  const std::vector<fixture::Bytes>& Written() const { return written_; }

 private:
  void Run() {
    for (int n = 0; !stop_; ++n) {
      while (paused_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fixture::CallerSpec caller;
      caller.Name = "New Caller " + std::to_string(n);
      caller.Speed = 2400;
      caller.Date = "03-16-94";
      fixture::Bytes record = fixture::CallerRecordBytes(caller);
      Append(node_ + "SLCALLER.BBS", record);
      written_.push_back(record);
      Append(node_ + "SYSTEM.LOG",
             fixture::DosText({"03-16-94 10:00 " + caller.Name + " online at 2400 baud"}));
      Append(node_ + "ERRORS.LOG", fixture::DosText({"03-16-94 10:00 Error " + std::to_string(n)}));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // One write with O_APPEND: the way a DOS program's record lands on a Linux disk.
  static void Append(const std::string& path, const fixture::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  static void Append(const std::string& path, const std::string& text) {
    Append(path, fixture::Bytes(text.begin(), text.end()));
  }

  std::string node_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::vector<fixture::Bytes> written_;
  std::thread thread_;
};

// Every whole record of the file, in order.
std::vector<fixture::Bytes> Records(const fixture::Bytes& file) {
  std::vector<fixture::Bytes> records;
  for (std::size_t at = 0; at + RecordSize <= file.size(); at += RecordSize)
    records.emplace_back(file.begin() + static_cast<long>(at),
                         file.begin() + static_cast<long>(at + RecordSize));
  return records;
}

std::string NameOf(const fixture::Bytes& record) {
  return std::string(record.begin() + 1, record.begin() + 1 + record[0]);
}

TEST_F(LiveBbs, RecordsTheBbsAppendsMeanwhileAreNeverLostNorShownTorn) {
  const std::vector<fixture::Bytes> original = Records(fixture::ReadFile(Node + "SLCALLER.BBS"));
  ASSERT_NO_FATAL_FAILURE(Start(Options()));
  ToTheList();
  std::vector<std::string> deleted;  // the names the sysop deleted, in order
  BbsWriter bbs(Node);
  // A delete against a busy file is refused and the list reloaded; with the BBS
  // quiet, the next one goes through. Either way no record may get lost.
  for (int round = 0; round < 6; ++round) {
    bool quiet = round % 2 == 1;
    bbs.Pause(quiet);
    Press(KeyF10);  // SYSTEM.LOG grows under the viewer
    Press("\x1b");
    for (int attempt = 0; attempt < 2; ++attempt) {
      Press(KeyDown);
      std::string name = NameInRow(Session, 7);
      PressAlt('d');
      ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
      Press(KeyDel);
      if (Screen().find("nothing deleted") == std::string::npos) {
        deleted.push_back(name);
        break;
      }
      Press(" ");
      EXPECT_FALSE(quiet && attempt == 1) << "refused with the BBS quiet";
    }
    // Every row shows a name that a whole record holds.
    for (int row = 6; row <= 20; ++row) {
      std::string shown = NameInRow(Session, row);
      bool known = shown.empty() || shown.rfind("New Caller ", 0) == 0;
      for (const auto& record : original) known = known || NameOf(record).rfind(shown, 0) == 0;
      EXPECT_TRUE(known) << "row " << row << ": " << shown << "\n" << Screen();
    }
  }
  bbs.Stop();

  // The file is what was there plus what the BBS wrote, in order, less exactly
  // the records the sysop deleted.
  std::vector<fixture::Bytes> expected = original;
  expected.insert(expected.end(), bbs.Written().begin(), bbs.Written().end());
  std::vector<fixture::Bytes> now = Records(fixture::ReadFile(Node + "SLCALLER.BBS"));
  EXPECT_EQ(fixture::ReadFile(Node + "SLCALLER.BBS").size() % RecordSize, 0u);
  for (const auto& name : deleted) {
    auto gone = std::find_if(expected.rbegin(), expected.rend(), [&](const fixture::Bytes& r) {
      return NameOf(r).rfind(name, 0) == 0;
    });
    ASSERT_NE(gone, expected.rend()) << name;
    expected.erase(std::next(gone).base());
  }
  EXPECT_EQ(now.size(), expected.size()) << deleted.size() << " deleted";
  EXPECT_TRUE(now == expected) << "a record was lost, torn or moved";
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

}  // namespace
