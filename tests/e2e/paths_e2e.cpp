// Paths and data files as a new user and an attacker meet them: a BBS deep in
// the file system, data that may only be read, a drive that is not mapped, a
// current directory that cannot be read, control bytes in a path, a FIFO or an
// endless device in place of a data file, and a log so large that its search
// must be stoppable. tov must never hang, spin or stay behind its terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

constexpr const char* Banner = "TOV - Tarnwick Last Caller Utility version 1.20.";
// How long an ending may take at most before the test calls it a hang.
constexpr int GuardMs = 5000;

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { Root = fs::canonical(fixture::TempDirectory("paths-e2e")).string(); }
  void TearDown() override {
    if (Session) e2e::Finish(Session);
    // Read-only fixtures must be writable again to be removed.
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(Root, ignored))
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Root);
  }

  // The demo BBS written into the directory; its system directory.
  static std::string WriteDemo(const std::string& directory) {
    fs::create_directories(directory);
    EXPECT_EQ(e2e::WriteDemo(directory), 0);
    return directory + "/BBS";
  }

  e2e::Options Options(const std::string& systemDirectory) const {
    return e2e::DemoOptions(Root, systemDirectory);
  }

  // The same run as the unprivileged user nobody.
  static e2e::Options AsNobody(e2e::Options options) {
    std::vector<std::string> arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                          TOV_BINARY};
    arguments.insert(arguments.end(), options.Arguments.begin(), options.Arguments.end());
    options.Arguments = arguments;
    options.Program = "/usr/bin/setpriv";
    return options;
  }

  void Start(const e2e::Options& options) { Session = e2e::Start(options); }
  void End() {
    e2e::Finish(Session);
    Session = nullptr;
  }
  std::string Screen() { return e2e::ScreenText(Session); }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  void Press(const std::string& keys) {
    e2e::Send(Session, keys);
    e2e::WaitQuiet(Session);
  }
  // A lone Esc is told from an Alt key by the pause after it.
  void PressEsc() {
    e2e::Send(Session, "\x1b");
    e2e::PauseAfterEscape();
    e2e::WaitQuiet(Session);
  }
  void PressAlt(char letter) {
    e2e::Send(Session, std::string("\x1b") + letter);
    e2e::PauseAfterEscape();
    e2e::WaitQuiet(Session);
  }

  // Node 1 of the demo: the error log offer, the list, the user view and the
  // three viewers, every file read on the way; then quit and node 0.
  void WalkThroughNodeOne() {
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "x");
    ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured 4 errors")) << Screen();
    PressEsc();
    ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::WaitQuiet(Session);
    e2e::Send(Session, KeyF10);
    ASSERT_TRUE(e2e::WaitForText(Session, "Messages 1 (del 0) --- Downloads 2")) << Screen();
    PressEsc();
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::Send(Session, KeyF9);
    ASSERT_TRUE(e2e::WaitForText(Session, "Do you agree to the rules")) << Screen();
    PressEsc();
    Press("\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter Quit View")) << Screen();
    e2e::Send(Session, KeyF10);
    ASSERT_TRUE(e2e::WaitForText(Session, "Messages 1 (del 0) --- Downloads 2")) << Screen();
    PressEsc();
    Press("\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    PressEsc();
    ASSERT_TRUE(e2e::WaitForText(Session, "Quit? (Y/n)")) << Screen();
    e2e::Send(Session, "y");
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "0\r");
    EXPECT_EQ(e2e::WaitExit(Session), 0) << Screen();
    EXPECT_TRUE(Shows(Banner)) << Screen();
  }

  std::string Root;
  e2e::Session* Session = nullptr;
};

// A clone deep in the file system: the system directory, TOV.CFG's node lines
// and every file built from them are longer than DOS's 80 characters.
TEST_F(Paths, ASystemDirectoryOf200CharactersWorksThroughout) {
  std::string deep = Root + "/" + std::string(90, 'c') + "/" + std::string(90, 'l');
  std::string system = WriteDemo(deep);
  ASSERT_GE(system.size(), 200u);
  for (bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment ? "TARN" : "the parameter");
    e2e::Options options = Options(system);
    if (fromEnvironment) {
      options.Arguments.clear();
      options.Env["TARN"] = system;
    }
    Start(options);
    ASSERT_NO_FATAL_FAILURE(WalkThroughNodeOne());
    End();
  }
}

// A backup, another owner's files, a read-only mount: tov run by a user who may
// read the BBS's data but not write it sees everything as on a writable disk.
TEST_F(Paths, ABbsThatCanOnlyBeReadWorksForAnUnprivilegedUser) {
  std::string system = WriteDemo(Root);
  for (auto& entry : fs::recursive_directory_iterator(Root)) {
    if (entry.is_directory())
      chmod(entry.path().c_str(), 0555);
    else if (entry.path().filename() != "MOX.EXE")
      chmod(entry.path().c_str(), 0444);
  }
  chmod(Root.c_str(), 0755);
  Start(AsNobody(Options(system)));
  ASSERT_NO_FATAL_FAILURE(WalkThroughNodeOne());
}

// Started with sudo -u from a home the user may not enter: tov starts anyway.
TEST_F(Paths, ACurrentDirectoryThatCannotBeReadIsNoObstacle) {
  std::string system = WriteDemo(Root);
  fs::create_directories(Root + "/home");
  chmod(Root.c_str(), 0755);
  chmod((Root + "/home").c_str(), 0700);
  e2e::Options options = AsNobody(Options(system));
  options.WorkingDirectory = Root + "/home";
  Start(options);
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "1\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
  PressEsc();
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
  e2e::Send(Session, "\x03");
  EXPECT_EQ(e2e::WaitExit(Session, GuardMs), 255);
  EXPECT_EQ(e2e::RawOutput(Session).find("run-time error"), std::string::npos);
}

// TARN='D:\BBS' without TOV_DRIVE_D, and a node line on drive E: the box says
// which variable to set where it fits, standard error says it when tov ends.
TEST_F(Paths, AnUnmappedDriveSaysWhichVariableToSet) {
  e2e::Options options = Options("");
  options.Arguments.clear();
  options.Env["TARN"] = "D:\\BBS";
  Start(options);
  ASSERT_TRUE(e2e::WaitForText(Session, "D:/BBS/SLCALLER.BBS not found! Set TOV_DRIVE_D."))
      << Screen();
  e2e::Send(Session, " ");
  EXPECT_EQ(e2e::WaitExit(Session), 0);
  std::string output = e2e::RawOutput(Session);
  std::size_t banner = output.find(Banner);
  std::size_t hint = output.find(
      "tov: drive D: is not mapped; set TOV_DRIVE_D to the directory that stands for it");
  ASSERT_NE(hint, std::string::npos) << output;
  EXPECT_GT(hint, banner) << "the hint is written after the terminal is given back";
  End();

  std::string system = WriteDemo(Root);
  fixture::WriteFile(system + "/TOV.CFG", fixture::DosText({system + "/NODE1", "E:\\NODE2"}));
  Start(Options(system));
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "2\r");
  ASSERT_TRUE(
      e2e::WaitForText(Session, "The directory of this node does NOT exist. Set TOV_DRIVE_E."))
      << Screen();
  e2e::Send(Session, " ");
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "0\r");
  EXPECT_EQ(e2e::WaitExit(Session), 0);
  EXPECT_NE(e2e::RawOutput(Session).find("set TOV_DRIVE_E"), std::string::npos);
}

// A title sequence and a terminal reset hidden in a node directory's name reach standard
// error only escaped when the run-time error names the file.
TEST_F(Paths, ControlBytesInAPathAreEscapedInTheRunTimeErrorLine) {
  std::string system = Root + "/BBS";
  std::string node = system +
                     "/\x1b]0;owned\x07\x1b"
                     "c";
  fs::create_directories(node);
  fixture::WriteFile(node + "/SLCALLER.BBS", fixture::CallerFileBytes({{"Ada"}}));
  fixture::WriteFile(node + "/CONFIG.BBS", fixture::Bytes(10, 0));  // too short: a failed read
  fixture::WriteFile(system + "/TOV.CFG", fixture::DosText({node}));
  Start(Options(system));
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "1\r");
  EXPECT_EQ(e2e::WaitExit(Session), 100);
  const std::string& output = e2e::RawOutput(Session);
  EXPECT_EQ(output.find("\x1b]0;owned"), std::string::npos) << "the title sequence went out raw";
  EXPECT_EQ(output.find("\x07\x1b"
                        "c"),
            std::string::npos)
      << "the reset went out raw";
  EXPECT_NE(output.find("tov: run-time error 100: reading " + system +
                        "/\\x1b]0;owned\\x07\\x1b"
                        "c/CONFIG.BBS"),
            std::string::npos)
      << output;
}

// --- Something else in place of a data file ------------------------------------

enum class Ending { CtrlC, Terminate, TerminalClosed };

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::CtrlC:
      return "Ctrl-C";
    case Ending::Terminate:
      return "SIGTERM";
    case Ending::TerminalClosed:
      return "closed terminal";
  }
  return "";
}

struct Intruder {
  const char* File;   // under the demo's BBS directory
  const char* Shown;  // what tov shows once it has met the file
};

class InPlaceOfADataFile : public Paths {
 protected:
  void SetUp() override {
    Paths::SetUp();
    System = WriteDemo(Root) + "/";
  }
  // Brings tov to where it reads the file: start-up for TOV.CFG, the node for
  // ERRORS.LOG, the viewers and the update list from the list.
  void ReachTheFile(const std::string& file) {
    Start(Options(System));
    if (file == "TOV.CFG") return;
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    if (file == "NODE1/ERRORS.LOG") return;
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    PressEsc();
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter View User")) << Screen();
    e2e::WaitQuiet(Session);
    if (file == "NODE1/SYSTEM.LOG") e2e::Send(Session, KeyF10);
    if (file == "NEWUSER.ASW") e2e::Send(Session, KeyF9);
    if (file == "MOX.SEC") PressAlt('u');
  }
  // Ends tov the way asked; true when it is gone within the guard time.
  bool EndIt(Ending ending, int& code) {
    switch (ending) {
      case Ending::CtrlC:
        e2e::Send(Session, "\x03");
        break;
      case Ending::Terminate:
        kill(e2e::ProcessId(Session), SIGTERM);
        break;
      case Ending::TerminalClosed:
        e2e::CloseTerminal(Session);
        break;
    }
    code = e2e::WaitExit(Session, GuardMs);
    return code != -1;
  }
  std::string System;
};

TEST_F(InPlaceOfADataFile, AFifoOrAnEndlessDeviceIsMissingAndTovStillEnds) {
  const Intruder intruders[] = {
      {"TOV.CFG", "SLCALLER.BBS not found!"},   // no node list: a single-node BBS
      {"NODE1/ERRORS.LOG", "Enter View User"},  // no error log offered
      {"NODE1/SYSTEM.LOG", "SYSTEM.LOG not found!"},
      {"NEWUSER.ASW", "NEWUSER.ASW not found!"},
      // Never taken for a missing list, which would be created anew.
      {"MOX.SEC", "MOX.SEC cannot be read: the list is left as it is."},
  };
  for (const Intruder& intruder : intruders) {
    for (bool fifo : {true, false}) {
      for (Ending ending : {Ending::CtrlC, Ending::Terminate, Ending::TerminalClosed}) {
        const std::string path = System + intruder.File;
        const fixture::Bytes original = fixture::ReadFile(path);
        SCOPED_TRACE(std::string(intruder.File) + (fifo ? " as a FIFO" : " as /dev/zero") +
                     ", ended by " + EndingName(ending));
        fs::remove(path);
        if (fifo)
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else
          fs::create_symlink("/dev/zero", path);
        ASSERT_NO_FATAL_FAILURE(ReachTheFile(intruder.File));
        EXPECT_TRUE(e2e::WaitForText(Session, intruder.Shown)) << Screen();
        e2e::WaitQuiet(Session);
        int pid = e2e::ProcessId(Session);
        int code = -1;
        EXPECT_TRUE(EndIt(ending, code)) << "tov did not end";
        if (ending != Ending::TerminalClosed) {
          EXPECT_EQ(code, 255);
          EXPECT_NE(e2e::RawOutput(Session).find(path + " is " + (fifo ? "a FIFO" : "a device") +
                                                 ", not a regular file; tov did not open it"),
                    std::string::npos)
              << "standard error says why the file was not used";
        }
        EXPECT_NE(kill(pid, 0), 0) << "tov stayed behind";
        EXPECT_EQ(fs::symlink_status(path).type(),
                  fifo ? fs::file_type::fifo : fs::file_type::symlink)
            << "tov put something else in its place";
        End();
        fs::remove(path);
        fixture::WriteFile(path, original);
      }
    }
  }
}

// A SYSTEM.LOG of many gigabytes (sparse: nothing but zeros, no line the
// search looks for): Ctrl-C, SIGTERM and a closed terminal end the search at
// once instead of after it has read everything.
TEST_F(InPlaceOfADataFile, ALongSearchEndsOnCtrlCSigtermAndAClosedTerminal) {
  const std::string log = System + "NODE1/SYSTEM.LOG";
  // Read at several gigabytes a second this still takes much longer than the guard.
  constexpr std::uintmax_t LogSize = std::uintmax_t{64} << 30;
  for (Ending ending : {Ending::CtrlC, Ending::Terminate, Ending::TerminalClosed}) {
    SCOPED_TRACE(EndingName(ending));
    fs::remove(log);
    fixture::WriteFile(log, fixture::Bytes{});
    std::error_code error;
    fs::resize_file(log, LogSize, error);
    struct stat info {};
    if (error || stat(log.c_str(), &info) != 0 || info.st_blocks * 512 > (1 << 20)) {
      fs::remove(log);
      GTEST_SKIP() << "no sparse file of that size here " << error.message();
    }
    ASSERT_NO_FATAL_FAILURE(ReachTheFile("NODE1/SYSTEM.LOG"));
    ASSERT_TRUE(e2e::WaitForText(Session, "Searching...")) << Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int pid = e2e::ProcessId(Session);
    ASSERT_NE(pid, 0) << "the search ended by itself: the log is too small to test this";
    int code = -1;
    EXPECT_TRUE(EndIt(ending, code)) << "the search went on";
    if (ending != Ending::TerminalClosed) {
      EXPECT_EQ(code, 255);
    }
    EXPECT_NE(kill(pid, 0), 0) << "tov stayed behind";
    End();
  }
  fs::remove(log);
}

}  // namespace
