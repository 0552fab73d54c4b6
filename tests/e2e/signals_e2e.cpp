// Signals beyond Ctrl-C, SIGTERM and SIGHUP on a real terminal: every other
// signal that would end tov ends it with 128 + its number, the terminal given
// back and a rewrite in progress undone; a write past the file size limit
// (ulimit -f) is a write error, not a death by SIGXFSZ; and a user editor that
// ignores the ending signals cannot keep tov alive once the terminal has gone
// or a second SIGTERM has come.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "terminal/process_group.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr int RecordSize = 86;
constexpr const char* ListQuestion = "Enter View User";
// ulimit -f 20: the file size limit of the attack, in bytes.
constexpr unsigned long FileSizeLimit = 20 * 1024;

// The demo BBS, node 1 opened, as in the reliability tests.
class SignalsOnTheDemo : public e2e::DemoTest {
 protected:
  SignalsOnTheDemo() : e2e::DemoTest("signals-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    System = Root + "/BBS/";
    Node = System + "NODE1/";
  }

  e2e::Options Options() const { return e2e::DemoOptions(Root, Root + "/BBS"); }

  void Start(const e2e::Options& options) {
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
  }

  void ToTheList() {
    e2e::Send(Session, "\x1b");
    e2e::PauseAfterEscape();  // a lone Esc
    ASSERT_TRUE(e2e::WaitForText(Session, ListQuestion)) << Screen();
    e2e::WaitQuiet(Session);
  }

  void PressAlt(char letter) {
    e2e::Send(Session, std::string("\x1b") + letter);
    e2e::PauseAfterEscape();
  }

  // The name of the newest caller: the top row, and the file's last record.
  std::string TopCallerName() const {
    fixture::Bytes file = fixture::ReadFile(Node + "SLCALLER.BBS");
    std::size_t last = (file.size() / RecordSize - 1) * RecordSize;
    return std::string(file.begin() + static_cast<long>(last) + 1,
                       file.begin() + static_cast<long>(last) + 1 + file[last]);
  }

  // MOX.SEC of about `size` bytes: the top caller first, then other names.
  void WriteLongList(std::size_t size) {
    std::vector<std::string> names = {TopCallerName()};
    for (int n = 0; names.size() * 20 < size; ++n)
      names.push_back("Waiting User " + std::to_string(n));
    fixture::WriteFile(System + "MOX.SEC", fixture::DosText(names));
  }

  void ExpectTerminalAsFound() {
    EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
  }

  std::string Screen() { return e2e::ScreenText(Session); }
  void End() {
    e2e::Finish(Session);
    Session = nullptr;
  }

  std::string System, Node;
};

// --- The other ending signals ------------------------------------------------

TEST_F(SignalsOnTheDemo, EveryOtherEndingSignalEndsWith128PlusItsNumberTerminalAsFound) {
  const std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF,
                                    SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR,  SIGRTMIN,  SIGRTMAX};
  for (int signal : signals) {
    SCOPED_TRACE(std::to_string(signal) + " " + strsignal(signal));
    ASSERT_NO_FATAL_FAILURE(Start(Options()));
    ASSERT_NO_FATAL_FAILURE(ToTheList());
    kill(e2e::ProcessId(Session), signal);
    EXPECT_EQ(e2e::WaitExit(Session), 128 + signal) << Screen();
    ExpectTerminalAsFound();
    EXPECT_EQ(Screen().find(ListQuestion), std::string::npos) << "still on tov's screen";
    EXPECT_EQ(e2e::RawOutput(Session).find("TOV - Tarnwick"), std::string::npos) << "a banner";
    End();
  }
}

// A fault signal (here sent from outside) is tov's own crash: the terminal is
// given back from the handler and the signal then ends tov as it would have
// (without a core here). SIGSEGV, SIGBUS and SIGFPE are left out: a sanitizer
// build keeps its own handlers for them.
TEST_F(SignalsOnTheDemo, AFaultSignalGivesTheTerminalBackAndEndsByTheSignal) {
  for (int signal : {SIGABRT, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(strsignal(signal));
    e2e::Options options = Options();
    options.Program = "/bin/sh";
    options.Arguments = {"-c", "ulimit -c 0; exec \"$0\" \"$@\"", TOV_BINARY, Root + "/BBS"};
    ASSERT_NO_FATAL_FAILURE(Start(options));
    ASSERT_NO_FATAL_FAILURE(ToTheList());
    kill(e2e::ProcessId(Session), signal);
    EXPECT_EQ(e2e::WaitExit(Session), 128 + signal) << Screen();
    ExpectTerminalAsFound();
    End();
  }
}

// SIGUSR1 while the list without a name is being written beside MOX.SEC: the
// rewrite is undone (the list whole under its name, no Mox.$$$) before tov ends
// with 138. The fault library holds tov just after its first write to the new
// list; the signal comes then, and the next block read of the old list sees it.
TEST_F(SignalsOnTheDemo, AnEndingSignalDuringARewriteRunsItsUndoSteps) {
  WriteLongList(300 * 1024);  // several blocks of the text reader
  const fixture::Bytes before = fixture::ReadFile(System + "MOX.SEC");
  const std::string handOver = Root + "/handover";
  e2e::Options options = Options();
  options.Env["LD_PRELOAD"] = TOV_FAULT_LIBRARY;
  options.Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.Env["TOV_FAULT_OP"] = "pause";
  options.Env["TOV_FAULT_PATH"] = "Mox.$$$";
  options.Env["TOV_FAULT_AT"] = "write";
  options.Env["TOV_FAULT_SIGNAL"] = handOver;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_NO_FATAL_FAILURE(ToTheList());
  PressAlt('u');
  ASSERT_TRUE(e2e::WaitForText(Session, "Remove user from MOX.SEC? (y/N)")) << Screen();
  e2e::Send(Session, "y");
  for (int wait = 0; wait < 250 && !fs::exists(handOver); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(handOver)) << "the rewrite never wrote\n" << Screen();
  ASSERT_TRUE(fs::exists(System + "Mox.$$$")) << "not in the middle of the rewrite";
  kill(e2e::ProcessId(Session), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the handler has run
  fixture::WriteFile(handOver + ".done", "");
  EXPECT_EQ(e2e::WaitExit(Session), 128 + SIGUSR1) << Screen();
  ExpectTerminalAsFound();
  EXPECT_TRUE(fixture::ReadFile(System + "MOX.SEC") == before) << "MOX.SEC not put back whole";
  EXPECT_FALSE(fs::exists(System + "Mox.$$$"));
}

// --- The file size limit -----------------------------------------------------

// Under `ulimit -f 20` a rewrite that grows past 20 KB gets EFBIG: the run-time
// error 101 after the undo steps, every file as it was, never a death by SIGXFSZ
// (exit 153) with the file cut at the limit.
TEST_F(SignalsOnTheDemo, ARewritePastTheFileSizeLimitIsAWriteErrorAndUndone) {
  struct Case {
    const char* Name;
    bool List;  // MOX.SEC rewritten without the top caller; else the second caller deleted
  };
  for (const Case& c : {Case{"removal from a MOX.SEC of 38 KB", true},
                        Case{"delete in an SLCALLER.BBS of 43 KB", false}}) {
    SCOPED_TRACE(c.Name);
    const std::string file = c.List ? System + "MOX.SEC" : Node + "SLCALLER.BBS";
    if (c.List) {
      WriteLongList(38 * 1024);
    } else {
      fixture::Bytes callers = fixture::ReadFile(file);
      const fixture::Bytes head(callers.begin(), callers.begin() + RecordSize);
      while (callers.size() < 43 * 1024) callers.insert(callers.begin(), head.begin(), head.end());
      fixture::WriteFile(file, callers);
    }
    const fixture::Bytes before = fixture::ReadFile(file);
    ASSERT_GT(before.size(), FileSizeLimit);
    e2e::Options options = Options();
    options.FileSizeLimit = FileSizeLimit;
    ASSERT_NO_FATAL_FAILURE(Start(options));
    ASSERT_NO_FATAL_FAILURE(ToTheList());
    if (c.List) {
      PressAlt('u');
      ASSERT_TRUE(e2e::WaitForText(Session, "Remove user from MOX.SEC? (y/N)")) << Screen();
      e2e::Send(Session, "y");
    } else {
      e2e::Send(Session, KeyDown);
      e2e::WaitQuiet(Session);
      PressAlt('d');
      ASSERT_TRUE(e2e::WaitForText(Session, "Press <del>")) << Screen();
      e2e::Send(Session, KeyDel);
    }
    EXPECT_EQ(e2e::WaitExit(Session), 101) << Screen();
    ExpectTerminalAsFound();
    EXPECT_NE(e2e::RawOutput(Session).find("tov: run-time error 101: "), std::string::npos)
        << e2e::RawOutput(Session).substr(
               e2e::RawOutput(Session).size() > 300 ? e2e::RawOutput(Session).size() - 300 : 0);
    EXPECT_TRUE(fixture::ReadFile(file) == before) << "not whole: " << fs::file_size(file);
    EXPECT_FALSE(fs::exists(System + "Mox.$$$"));
    End();
  }
}

// Printing into a printer file already at the limit: the printer's message box
// with the system's reason, and the viewer goes on.
TEST_F(SignalsOnTheDemo, PrintingPastTheFileSizeLimitIsThePrinterMessage) {
  fixture::WriteFile(Root + "/printer.txt", std::string(FileSizeLimit, 'x'));
  e2e::Options options = Options();
  options.FileSizeLimit = FileSizeLimit;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  e2e::Send(Session, "x");  // into the error log viewer
  ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured")) << Screen();
  e2e::WaitQuiet(Session);
  PressAlt('p');
  ASSERT_TRUE(e2e::WaitForText(Session, "Printer not ready")) << Screen();
  EXPECT_NE(Screen().find("File too large"), std::string::npos) << Screen();
  EXPECT_EQ(fs::file_size(Root + "/printer.txt"), FileSizeLimit);
  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Screen().find("Printer not ready"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("Error Log"), std::string::npos) << Screen();
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session), 255);
  ExpectTerminalAsFound();
}

// The programs without a screen under `ulimit -f`: a report whose output file
// reaches the limit ends with the run-time error 101 and the system's reason, the
// demo writer with its one line and 1; neither dies by SIGXFSZ (153).
TEST(FileSizeLimit, TheReportsAndTheDemoWriterSayWhatFailed) {
  e2e::TempDir dir("signals-fsize");
  ASSERT_EQ(e2e::WriteDemo(dir.Path + "/demo"), 0);
  std::string log;
  for (int n = 0; n < 200; ++n)
    log += "Date    : 03-02-94 02:14:07\r\nError   : Carrier lost, call " + std::to_string(n) +
           "\r\n\r\n";
  fixture::WriteFile(dir.Path + "/demo/BBS/NODE1/ERRORS.LOG", log);
  struct Case {
    const char* Name;
    std::string Command;  // run under ulimit -f 1, its standard error into err
    int Exit;
    const char* Said;
  };
  const Case cases[] = {
      {"tov errors",
       std::string("'") + TOV_BINARY + "' errors --node 1 '" + dir.Path + "/demo/BBS' > '" +
           dir.Path + "/out'",
       101, "tov: run-time error 101: writing standard output: File too large"},
      {"tov events",
       std::string("'") + TOV_BINARY + "' events --format jsonl --node 1 '" + dir.Path +
           "/demo/BBS' > '" + dir.Path + "/out'",
       101, "tov: run-time error 101: writing standard output: File too large"},
      {"tov-demo-bbs", std::string("'") + TOV_DEMO_BINARY + "' '" + dir.Path + "/second'", 1,
       "tov-demo-bbs: cannot write "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string command = "ulimit -f 1; " + c.Command + " 2> '" + dir.Path + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.Exit);
    EXPECT_NE(fixture::ReadText(dir.Path + "/err").find(c.Said), std::string::npos)
        << fixture::ReadText(dir.Path + "/err");
  }
}

// --- A user editor that will not end -----------------------------------------

// An editor (and the sleep it runs) that ignores HUP, TERM and INT: only its
// group's end by SIGKILL, or tov's, ends it. Within the grace and the kill.
constexpr int GoneWithinMs = 8000;

TEST_F(SignalsOnTheDemo, AStubbornEditorIsEndedWhenTheTerminalGoesOrASecondSigtermComes) {
  fixture::WriteFile(Root + "/bin/MOX.EXE",
                     "#!/bin/sh\n"
                     "trap '' HUP TERM INT\n"
                     "printf 'STUBBORN EDITOR\\r\\n'\n"
                     "while :; do sleep 1; done\n");
  fs::permissions(Root + "/bin/MOX.EXE", fs::perms::owner_all);
  for (bool closeTerminal : {true, false}) {
    SCOPED_TRACE(closeTerminal ? "the terminal closed" : "a second SIGTERM");
    ASSERT_NO_FATAL_FAILURE(Start(Options()));
    ASSERT_NO_FATAL_FAILURE(ToTheList());
    e2e::Send(Session, "\r");  // the user view
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter Quit View")) << Screen();
    e2e::Send(Session, " ");
    ASSERT_TRUE(e2e::WaitForText(Session, "STUBBORN EDITOR")) << Screen();
    const pid_t tov = e2e::ProcessId(Session);
    const std::vector<pid_t> editors = e2e::ChildrenOf(tov);
    ASSERT_EQ(editors.size(), 1u);
    const pid_t editor = editors.front();
    EXPECT_EQ(process_group::GroupOf(editor), editor) << "not in a group of its own";
    if (closeTerminal) {
      e2e::CloseTerminal(Session);
    } else {
      kill(tov, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_NE(e2e::ProcessId(Session), 0) << "one SIGTERM is the editor's to act on";
      EXPECT_EQ(e2e::WaitExit(Session, 100), -1) << "tov ended without its editor";
      kill(tov, SIGTERM);
    }
    EXPECT_EQ(e2e::WaitExit(Session, GoneWithinMs), 255) << "tov still waits for the editor";
    EXPECT_TRUE(process_group::Gone(editor, 1000))
        << process_group::LiveMembers(editor) << " of the editor's group left";
    if (!closeTerminal) ExpectTerminalAsFound();
    End();
    // Whatever the outcome, no stubborn editor outlives the test.
    kill(-editor, SIGKILL);
    kill(editor, SIGKILL);
  }
}

}  // namespace
