// A delete of a caller while the BBS writes SLCALLER.BBS: a writer program plays
// the BBS and the fault library hands over to it at an exact moment of the
// delete (after a write, before a read, before the cut). Whatever the BBS does,
// no record but the deleted one is lost: the file ends as the BBS made it or as
// the delete made it, the message says which, and tov carries on.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;
using fixture::Bytes;
using fixture::CallerSpec;

constexpr const char* AltD =
    "\x1b"
    "d";  // Esc and the letter
constexpr const char* Refused = "nothing deleted";
constexpr std::size_t RecordSize = 86;

std::vector<CallerSpec> Named(const std::string& prefix, int count, std::uint8_t fill) {
  std::vector<CallerSpec> callers;
  for (int i = 0; i < count; ++i) {
    CallerSpec c;
    c.Name = prefix + static_cast<char>('A' + i);
    c.Speed = static_cast<std::uint16_t>(2400 + i);
    c.ReservedFill = static_cast<std::uint8_t>(fill + i);
    callers.push_back(c);
  }
  return callers;
}

// What tov loads: six callers, "Caller A" first in the file (the bottom row).
const std::vector<CallerSpec> Loaded = Named("Caller ", 6, 10);
// The delete takes row 4, "Caller C": three records move.
constexpr int DeletedRow = 4;

Bytes LoadedFile() {
  return fixture::CallerFileBytes(Loaded);
}

// The loaded file less "Caller C".
Bytes DeletedFile() {
  std::vector<CallerSpec> kept = Loaded;
  kept.erase(kept.begin() + (static_cast<long>(Loaded.size()) - DeletedRow));
  return fixture::CallerFileBytes(kept);
}

// The names of the whole records, in file order, for failure messages.
std::string Names(const Bytes& file) {
  std::string names;
  for (std::size_t at = 0; at + RecordSize <= file.size(); at += RecordSize)
    names += (names.empty() ? "" : ", ") +
             std::string(file.begin() + static_cast<long>(at) + 1,
                         file.begin() + static_cast<long>(at) + 1 + std::min<int>(file[at], 35));
  if (file.size() % RecordSize)
    names += " and " + std::to_string(file.size() % RecordSize) + " bytes";
  return names;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

CallerSpec Newcomer() {
  CallerSpec c;
  c.Name = "Late Caller";
  c.Speed = 9600;
  c.ReservedFill = 200;
  return c;
}

// A writer program, started before tov reaches the moment it waits for.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {TOV_BBS_WRITER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TOV_BBS_WRITER, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~Writer() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // Its exit code, or -1 when it has not ended within ten seconds.
  int Wait() {
    for (int waited = 0; status_ < 0 && waited < 10000; waited += 5) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

 private:
  pid_t pid_ = 0;
  int status_ = -1;
};

class DeleteRace : public e2e::DemoTest {
 protected:
  DeleteRace() : e2e::DemoTest("delete-race-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    Node = Root + "/BBS/NODE1/";
    Callers = Node + "SLCALLER.BBS";
    Signal = Root + "/handover";
    fixture::WriteFile(Callers, LoadedFile());
  }

  e2e::Options Options() const {
    e2e::Options options = e2e::DemoOptions(Root, Root + "/BBS");
    options.Env.erase("TOV_PRINTER");  // a delete prints nothing
    return options;
  }

  // The fault library hands over to the writer at the n-th call `at` of the
  // delete's own open of SLCALLER.BBS (the fourth: two looks, the load, the delete).
  e2e::Options HandOver(const std::string& at, int nth, int waitMs = 5000) const {
    e2e::Options options = Options();
    options.Env["LD_PRELOAD"] = TOV_FAULT_LIBRARY;
    options.Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    options.Env["TOV_FAULT_OP"] = "pause";
    options.Env["TOV_FAULT_PATH"] = "SLCALLER.BBS";
    options.Env["TOV_FAULT_OPEN"] = "4";
    options.Env["TOV_FAULT_AT"] = at;
    options.Env["TOV_FAULT_NTH"] = std::to_string(nth);
    options.Env["TOV_FAULT_SIGNAL"] = Signal;
    options.Env["TOV_FAULT_WAIT_MS"] = std::to_string(waitMs);
    return options;
  }

  // Node 1, past the error-log offer, to the caller list.
  void ToTheList(const e2e::Options& options) {
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "\x1b");
    e2e::PauseAfterEscape();  // a lone Esc
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::WaitQuiet(Session);
  }

  // Alt-D and Del on a row of the list.
  void Delete(int row, const std::function<void()>& underTheQuestion = {}) {
    for (int n = 1; n < row; ++n) {
      e2e::Send(Session, KeyDown);
      e2e::WaitQuiet(Session);
    }
    e2e::Send(Session, AltD);
    e2e::PauseAfterEscape();
    ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
    if (underTheQuestion) underTheQuestion();
    e2e::Send(Session, KeyDel);
  }
  // A delete against a file written while its Del question is open, where the
  // list follows no change: the table no longer matches the file.
  void DeleteUnderAChange(int row, const Bytes& file) {
    Delete(row, [&] { fixture::WriteFile(Callers, file); });
  }

  // The name cells of a list row, blanks at the end cut.
  std::string NameInRow(int row) {
    std::string name = e2e::Text(Session, 7, row, 15);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }

  std::string Screen() { return e2e::ScreenText(Session); }
  // Rows 1 to 24: the status line's clock may turn a minute meanwhile.
  std::string AboveTheClock() {
    std::string rows;
    for (int row = 1; row <= 24; ++row) rows += e2e::Row(Session, row) + "\n";
    return rows;
  }

  std::string Node, Callers, Signal;
};

std::string DataFile(const std::string& root, const std::string& name, const Bytes& bytes) {
  std::string path = root + "/" + name;
  fixture::WriteFile(path, bytes);
  return path;
}

// --- The BBS acts at one exact moment of the delete ---------------------------

struct RaceCase {
  const char* Name;
  const char* At;  // the call of the delete at which the BBS acts
  int Nth;
  const char* Action;  // what the writer does: append, rewrite, shrink
  bool Lock;           // the BBS takes a record lock first
  // The writer's data (or the size to shrink to) and the file expected afterwards.
  std::function<Bytes()> Data;
  std::size_t ShrinkTo;
  std::function<Bytes()> Expected;
  bool Deleted;  // the delete went through (else it was refused)
  // The top row after the delete (empty: not checked). A BBS that waited for the
  // lock may write before or after tov reloads the list.
  std::vector<std::string> TopNames;
};

std::ostream& operator<<(std::ostream& out, const RaceCase& c) {
  return out << c.Name;
}

Bytes Shorter() {
  return fixture::CallerFileBytes(Named("Rewritten ", 3, 100));
}
Bytes SameLength() {
  return fixture::CallerFileBytes(Named("Rewritten ", 6, 100));
}
Bytes FirstTwo() {
  Bytes file = LoadedFile();
  file.resize(2 * RecordSize);
  return file;
}

std::string RaceName(const ::testing::TestParamInfo<RaceCase>& info) {
  return info.param.Name;
}

class RacingBbs : public DeleteRace, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(RacingBbs, LosesNoRecordButTheDeletedOne) {
  const RaceCase& c = GetParam();
  std::string argument = c.Data ? DataFile(Root, "data", c.Data()) : std::to_string(c.ShrinkTo);
  std::vector<std::string> arguments = {c.Action, Callers, argument, Signal};
  if (c.Lock) arguments.push_back("lock");
  // A locking BBS waits for tov's lock, so tov goes on after a short wait.
  e2e::Options options = HandOver(c.At, c.Nth, c.Lock ? 300 : 5000);
  ASSERT_NO_FATAL_FAILURE(ToTheList(options));
  Writer bbs(arguments);
  ASSERT_TRUE(bbs.Started());
  ASSERT_NO_FATAL_FAILURE(Delete(DeletedRow));
  EXPECT_EQ(bbs.Wait(), 0) << "the BBS never got its turn";
  if (c.Deleted) {
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::WaitQuiet(Session);
    EXPECT_EQ(Screen().find(Refused), std::string::npos) << Screen();
  } else {
    EXPECT_TRUE(e2e::WaitForText(Session, Refused)) << Screen();
  }
  EXPECT_TRUE(fixture::ReadFile(Callers) == c.Expected())
      << "SLCALLER.BBS holds " << Names(fixture::ReadFile(Callers))
      << ", not what the BBS or the delete made";
  EXPECT_EQ(e2e::WaitExit(Session, 200), -1) << "tov ended:\n" << e2e::RawOutput(Session);
  if (!c.Deleted) e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::WaitForText(Session, "Enter View User")) << "the list is gone\n" << Screen();
  if (!c.TopNames.empty()) {
    EXPECT_NE(std::find(c.TopNames.begin(), c.TopNames.end(), NameInRow(6)), c.TopNames.end())
        << Screen();
  }
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RacingBbs,
    ::testing::Values(
        // Rewrites: the delete stops at once and writes nothing back over them.
        RaceCase{"RewriteShorterAfterTheMoves",
                 "write",
                 1,
                 "rewrite",
                 false,
                 Shorter,
                 0,
                 Shorter,
                 false,
                 {"Rewritten C"}},
        RaceCase{"RewriteShorterBeforeTheFirstCheck",
                 "read",
                 1,
                 "rewrite",
                 false,
                 Shorter,
                 0,
                 Shorter,
                 false,
                 {"Rewritten C"}},
        RaceCase{"RewriteSameLengthAfterTheMoves",
                 "write",
                 1,
                 "rewrite",
                 false,
                 SameLength,
                 0,
                 SameLength,
                 false,
                 {"Rewritten F"}},
        // (Written over the old list, never emptied, so that the list tov reloads
        // meanwhile neither ends early nor is empty; what it shows then is
        // anybody's guess.)
        RaceCase{"LockingRewriteBeforeTheCut",
                 "truncate",
                 1,
                 "overwrite",
                 true,
                 SameLength,
                 0,
                 SameLength,
                 true,
                 {}},
        // Shrinks: the delete neither ends the program nor grows the file back.
        RaceCase{"ShrinkBeforeTheFirstCheck",
                 "read",
                 1,
                 "shrink",
                 false,
                 nullptr,
                 2 * RecordSize,
                 FirstTwo,
                 false,
                 {"Caller B"}},
        RaceCase{"ShrinkAfterTheMoves",
                 "write",
                 1,
                 "shrink",
                 false,
                 nullptr,
                 2 * RecordSize,
                 FirstTwo,
                 false,
                 {"Caller B"}},
        // Appends: refused and kept while records move; kept behind the delete when
        // the BBS waits for the lock at the cut.
        RaceCase{"AppendAfterTheMoves",
                 "write",
                 1,
                 "append",
                 false,
                 [] { return fixture::CallerRecordBytes(Newcomer()); },
                 0,
                 [] { return Concat(LoadedFile(), fixture::CallerRecordBytes(Newcomer())); },
                 false,
                 {"Late Caller"}},
        RaceCase{"AppendBeforeTheCutCheck",
                 "read",
                 2,
                 "append",
                 false,
                 [] { return fixture::CallerRecordBytes(Newcomer()); },
                 0,
                 [] { return Concat(LoadedFile(), fixture::CallerRecordBytes(Newcomer())); },
                 false,
                 {"Late Caller"}},
        RaceCase{"LockingAppendBeforeTheCut",
                 "truncate",
                 1,
                 "append",
                 true,
                 [] { return fixture::CallerRecordBytes(Newcomer()); },
                 0,
                 [] { return Concat(DeletedFile(), fixture::CallerRecordBytes(Newcomer())); },
                 true,
                 {"Caller F", "Late Caller"}}),
    RaceName);

// A file that shrinks under a delete and grows back: each delete that finds it
// changed is refused and reloads, and once it holds still the next one deletes.
TEST_F(DeleteRace, AFileThatShrinksAndRegrowsIsReloadedUntilItHoldsStill) {
  ASSERT_NO_FATAL_FAILURE(ToTheList(HandOver("read", 1)));
  Writer bbs({"shrink", Callers, std::to_string(2 * RecordSize), Signal});
  ASSERT_NO_FATAL_FAILURE(Delete(DeletedRow));
  EXPECT_EQ(bbs.Wait(), 0);
  ASSERT_TRUE(e2e::WaitForText(Session, Refused)) << Screen();
  EXPECT_TRUE(fixture::ReadFile(Callers) == FirstTwo());

  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  // Grown back under the Del question: the table holds two callers, the file six.
  ASSERT_NO_FATAL_FAILURE(DeleteUnderAChange(1, LoadedFile()));
  ASSERT_TRUE(e2e::WaitForText(Session, Refused)) << Screen();
  EXPECT_TRUE(fixture::ReadFile(Callers) == LoadedFile());
  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  ASSERT_NO_FATAL_FAILURE(Delete(DeletedRow));
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Screen().find(Refused), std::string::npos) << Screen();
  EXPECT_TRUE(fixture::ReadFile(Callers) == DeletedFile());
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

// --- The BBS cuts the file while tov loads it ---------------------------------

// The load after the error-log offer meets the BBS's cut between sizing the file
// and reading its records: no run-time error, the file is read again a moment
// later and the list shows what it holds then (it once ended with run-time
// error 100, "the file ends too early").
TEST_F(DeleteRace, ALoadThatMeetsTheBbsCuttingTheFileReadsItAgain) {
  e2e::Options options = HandOver("read", 1);
  options.Env["TOV_FAULT_OPEN"] = "3";  // two looks at the node's opening, then the load
  Writer bbs({"shrink", Callers, std::to_string(2 * RecordSize), Signal});
  ASSERT_NO_FATAL_FAILURE(ToTheList(options));
  EXPECT_EQ(bbs.Wait(), 0);
  EXPECT_EQ(NameInRow(6), "Caller B") << Screen();
  EXPECT_EQ(NameInRow(7), "Caller A") << Screen();
  EXPECT_EQ(NameInRow(8), "") << Screen();
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
  EXPECT_EQ(e2e::RawOutput(Session).find("run-time error"), std::string::npos);
}

// --- Natural timing ---------------------------------------------------------

// A BBS that takes record locks rewrites the list the moment it sees tov's first
// write, with nothing to line the two up: round after round it waits for tov's
// lock, and the file ends as the BBS wrote it, never with tov's old records over
// the BBS's new ones. (It writes its list over the old one, as long, so the list
// that tov reloads meanwhile never ends early.)
TEST_F(DeleteRace, ARewriteAtTheFirstWriteIsNeverWrittenOver) {
  constexpr int Rounds = 8;
  const Bytes rewritten = fixture::CallerFileBytes(Named("Rewritten ", 6, 100));
  const std::string data = DataFile(Root, "rewritten", rewritten);
  ASSERT_NO_FATAL_FAILURE(ToTheList(Options()));
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      // Back to the six callers: a delete finds the file changed and reloads it.
      ASSERT_NO_FATAL_FAILURE(DeleteUnderAChange(1, LoadedFile()));
      ASSERT_TRUE(e2e::WaitForText(Session, Refused)) << Screen();
      e2e::Send(Session, " ");
      e2e::WaitQuiet(Session);
    }
    ASSERT_EQ(NameInRow(6), "Caller F") << Screen();
    Writer bbs({"overwrite", Callers, data, "-", "lock"});
    ASSERT_TRUE(bbs.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has looked at the file
    ASSERT_NO_FATAL_FAILURE(Delete(DeletedRow));
    ASSERT_EQ(bbs.Wait(), 0);
    e2e::WaitQuiet(Session);
    ASSERT_TRUE(fixture::ReadFile(Callers) == rewritten)
        << "SLCALLER.BBS holds " << Names(fixture::ReadFile(Callers)) << ", not the BBS's six";
    ASSERT_EQ(e2e::WaitExit(Session, 100), -1) << e2e::RawOutput(Session);
    if (Screen().find(Refused) != std::string::npos) {
      e2e::Send(Session, " ");
      e2e::WaitQuiet(Session);
    }
  }
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

// --- A file tov may read but not write -----------------------------------------

TEST_F(DeleteRace, AFileThatCannotBeWrittenGetsAMessageAndStaysAsItIs) {
  // tov runs as an ordinary user who owns the BBS; the file is made read-only
  // once the list shows it (the looks at start-up need it writable).
  ASSERT_EQ(
      std::system(("chown -R nobody:nogroup '" + Root + "' && chmod 755 '" + Root + "'").c_str()),
      0);
  e2e::Options options = Options();
  options.Program = "/usr/bin/setpriv";
  options.Arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TOV_BINARY,
                       Root + "/BBS"};
  ASSERT_NO_FATAL_FAILURE(ToTheList(options));
  ASSERT_EQ(chmod(Callers.c_str(), 0444), 0);
  e2e::Send(Session, KeyDown);
  e2e::WaitQuiet(Session);
  const std::string before = AboveTheClock();
  e2e::Send(Session, AltD);
  e2e::PauseAfterEscape();
  ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
  e2e::Send(Session, KeyDel);
  ASSERT_TRUE(e2e::WaitForText(Session, "SLCALLER.BBS cannot be written!")) << Screen();
  EXPECT_TRUE(fixture::ReadFile(Callers) == LoadedFile());
  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(AboveTheClock(), before) << "the list changed";
  EXPECT_EQ(e2e::WaitExit(Session, 100), -1) << e2e::RawOutput(Session);
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
}

}  // namespace
