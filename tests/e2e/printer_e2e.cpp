// A printer that hangs, on a real terminal: during "Please wait while printing."
// Ctrl-C and the ending signals end tov at once with the terminal given back and
// the print command's process group ended; left alone, a printer that takes
// nothing is given up after ten seconds and the viewer goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"
#include "terminal/process_group.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* PrintingNotice = "Please wait while printing.";
constexpr int AtOnceMs = 3000;  // hang guard for "at once"

// The print command that tov has started, waited for a while; 0 when none came.
pid_t PrintCommandOf(pid_t tov) {
  for (int i = 0; i < 100; ++i) {
    std::vector<pid_t> children = e2e::ChildrenOf(tov);
    if (!children.empty()) return children.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// The demo BBS, its error log viewer open on node 1, printing into a printer
// that does not take anything.
class HangingPrinter : public e2e::DemoTest {
 protected:
  HangingPrinter() : e2e::DemoTest("printer-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    ASSERT_EQ(mkfifo((Root + "/printer.fifo").c_str(), 0600), 0);
  }

  void OpenViewer(const std::string& printer) {
    e2e::Options options = e2e::DemoOptions(Root, Root + "/BBS");
    options.Env["TOV_PRINTER"] = printer;
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "x");
    ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured")) << Screen();
    e2e::WaitQuiet(Session);
  }
  // Alt-P: print this page.
  void PrintPage() {
    e2e::Send(Session,
              "\x1b"
              "p");
    ASSERT_TRUE(e2e::WaitForText(Session, PrintingNotice)) << Screen();
  }
  std::string Screen() { return e2e::ScreenText(Session); }
};

TEST_F(HangingPrinter, CtrlCAndTheEndingSignalsEndTovAtOnceWhilePrinting) {
  struct Printer {
    std::string Name, Setting;
    bool Command;
  };
  struct Way {
    std::string Name;
    int Signal;  // 0: the Ctrl-C key
  };
  for (const Printer& printer : {Printer{"a FIFO without a reader", "printer.fifo", false},
                                 Printer{"a command that never reads", "|sleep 30", true}}) {
    for (const Way& way : {Way{"Ctrl-C", 0}, Way{"SIGINT", SIGINT}, Way{"SIGTERM", SIGTERM},
                           Way{"SIGHUP", SIGHUP}}) {
      SCOPED_TRACE(printer.Name + ", " + way.Name);
      OpenViewer(printer.Command ? printer.Setting : Root + "/" + printer.Setting);
      PrintPage();
      const pid_t tov = e2e::ProcessId(Session);
      pid_t command = 0;
      if (printer.Command) {
        command = PrintCommandOf(tov);
        ASSERT_GT(command, 0) << "no print command started";
        EXPECT_EQ(process_group::GroupOf(command), command) << "not in a group of its own";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the wait
      if (way.Signal == 0)
        e2e::Send(Session, "\x03");
      else
        kill(tov, way.Signal);
      EXPECT_EQ(e2e::WaitExit(Session, AtOnceMs), 255) << Screen();
      EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));
      if (command > 0) {
        EXPECT_TRUE(process_group::Gone(command, AtOnceMs))
            << process_group::LiveMembers(command) << " left";
      }
      e2e::Finish(Session);
      Session = nullptr;
    }
  }
}

// The one test that waits out the ten seconds.
TEST_F(HangingPrinter, APrinterThatTakesNothingTimesOutAndTheViewerGoesOn) {
  OpenViewer("|sleep 30");
  PrintPage();
  const pid_t command = PrintCommandOf(e2e::ProcessId(Session));
  ASSERT_GT(command, 0);
  ASSERT_TRUE(e2e::WaitForText(Session, "Printer not ready: timed out", 15000)) << Screen();
  EXPECT_TRUE(process_group::Gone(command, AtOnceMs)) << "the print command was left running";
  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Screen().find("Printer not ready"), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find(PrintingNotice), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("Error Log"), std::string::npos) << Screen();
  EXPECT_EQ(e2e::WaitExit(Session, 100), -1) << "tov ended";
  // The viewer still takes its keys: Esc leaves it for the caller list.
  e2e::Send(Session, "\x1b");
  e2e::PauseAfterEscape();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Screen().find("Error Log"), std::string::npos) << Screen();
}

}  // namespace
