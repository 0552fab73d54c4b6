// The terminal around tov's work: the notes of slow reads are on the terminal
// while the reading goes on, the loading notice is what the terminal shows while
// the editor starts, Esc in the level dialog starts nothing, and job control
// (Ctrl-Z, SIGTSTP, SIGSTOP, fg) under a real job-control shell, with and
// without the editor running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr const char* Title = "Tarnwick Last Caller Utility";
const std::string OpeningLine(60, '*');

// The flag words of TerminalModes' text (input, output, control, local).
struct ModeFlags {
  unsigned long Input = 0, Output = 0, Control = 0, Local = 0;
};

ModeFlags FlagsOf(const std::string& modes) {
  ModeFlags flags;
  std::istringstream in(modes);
  std::string part;
  unsigned long* fields[] = {&flags.Input, &flags.Output, &flags.Control, &flags.Local};
  for (unsigned long* field : fields)
    if (std::getline(in, part, ':')) *field = std::stoul(part, nullptr, 16);
  return flags;
}

// What a program in the shell's modes expects: lines, echo, CR read as NL, signals.
void ExpectCookedModes(const std::string& modes) {
  ModeFlags flags = FlagsOf(modes);
  EXPECT_TRUE(flags.Local & ECHO) << modes;
  EXPECT_TRUE(flags.Local & ICANON) << modes;
  EXPECT_TRUE(flags.Local & ISIG) << modes;
  EXPECT_TRUE(flags.Input & ICRNL) << modes;
}

// Read at several gigabytes a second, a file of this size keeps tov reading far
// longer than any test here waits.
constexpr std::uintmax_t HugeSize = std::uintmax_t{64} << 30;

// The text, then zeros up to the huge size, as a sparse file: after the text one
// endless line without a line end, which the viewers read to its end while they
// keep only its first characters. False when the file system cannot hold it
// sparse.
bool WriteHugeFile(const std::string& path, const std::string& text) {
  fixture::WriteFile(path, text);
  std::error_code error;
  fs::resize_file(path, HugeSize, error);
  struct stat info {};
  if (!error && stat(path.c_str(), &info) == 0 && info.st_blocks * 512 <= (1 << 20)) return true;
  fs::remove(path, error);
  return false;
}

// The state letter of the process in /proc (R running, S asleep, Z ended); '?'
// once it is gone.
char ProcessState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t name = stat.rfind(')');  // the command's name may hold anything
  return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '?';
}

// At work rather than waiting for a key: running (or waiting for the disk) at one
// of several looks, as it may be writing to the terminal at any single one.
bool Busy(int pid) {
  for (int look = 0; look < 50; ++look) {
    char state = ProcessState(pid);
    if (state == 'R' || state == 'D') return true;
    if (state == 'Z' || state == 'X' || state == '?') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each note is on the terminal while its read is still going: the file is
// gigabytes of zeros (sparse), with nothing in it for the search to find, or
// with what it finds at its head and the block then running on through the zeros.
struct NoteCase {
  const char* Name;
  std::string Text;        // at the head of the file
  const char* Note;        // what the terminal must show during the read
  const char* DrawnAfter;  // what only the end of the read brings
};

// A one-node BBS with one caller, Night Owl, and a stand-in MOX.EXE on PATH.
class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("terminal-e2e")).string();
    Bbs = Root + "/BBS/";
    Work = Root + "/work";
    fs::create_directories(Work);
    std::vector<fixture::CallerSpec> callers(1);
    std::vector<fixture::UserSpec> users(1);
    callers[0].Name = users[0].UserName = "Night Owl";
    callers[0].Speed = 14400;
    callers[0].Date = "03-14-94";
    callers[0].LogOn = "09:15";
    callers[0].LogOff = "09:48";
    fixture::WriteFile(Bbs + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
    fixture::WriteFile(Bbs + "USERS.BBS", fixture::UserFileBytes(users));
    fixture::WriteFile(Bbs + "CONFIG.BBS", fixture::ConfigBytes(10, "The Sysop", "Test BBS"));
  }
  void TearDown() override {
    EndJob();
    if (Session) e2e::Finish(Session);
    fs::remove_all(Root);
  }

  // The stand-in editor: the script's lines after "#!/bin/sh".
  void StandIn(const std::string& script) {
    const std::string path = Root + "/bin/MOX.EXE";
    fixture::WriteFile(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
  }

  e2e::Options Options() const {
    e2e::Options options;
    options.Env["TARN"] = Bbs;
    options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
    options.WorkingDirectory = Work;
    return options;
  }

  void StartTov() {
    Session = e2e::Start(Options());
    WaitForCallerList();
  }

  void WaitForCallerList() {
    ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << Screen();
    e2e::WaitQuiet(Session);
  }

  // tov started from an interactive bash, which runs it as a job of its own.
  void StartTovUnderJobControl() {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for job control";
    e2e::Options options = Options();
    options.Program = "/bin/bash";
    options.Arguments = {"--norc", "--noprofile", "-i"};
    options.Env["PS1"] = "jobsh$ ";
    options.Env["HISTFILE"] = "/dev/null";
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "jobsh$ ")) << Screen();
    e2e::Send(Session, std::string("'") + TOV_BINARY + "'\r");
    WaitForCallerList();
    Tov = ChildOf(e2e::ProcessId(Session));
    ASSERT_GT(Tov, 0);
  }

  // The first child process of pid, 0 when it has none.
  static pid_t ChildOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    return (in >> child) ? static_cast<pid_t>(child) : 0;
  }

  // tov and its editor, when a test leaves them behind the shell (stopped, maybe).
  void EndJob() {
    if (Tov <= 0) return;
    if (pid_t editor = ChildOf(Tov); editor > 0) kill(editor, SIGKILL);
    kill(Tov, SIGKILL);
    Tov = 0;
  }

  std::string Screen() { return e2e::ScreenText(Session); }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  void End() {
    e2e::Finish(Session);
    Session = nullptr;
  }

  // The viewer's note is on the terminal while tov still reads: there, and a
  // while later tov is still at work, the note still shown and nothing yet of
  // what the end of the read brings. Ctrl-C then ends the read.
  void ExpectNoteWhileBusy(const std::string& note, const std::string& drawnAfter,
                           const std::string& title) {
    ASSERT_TRUE(e2e::WaitForText(Session, note)) << Screen();
    EXPECT_TRUE(Shows(title)) << Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    e2e::WaitQuiet(Session);
    EXPECT_TRUE(Busy(e2e::ProcessId(Session))) << "the read ended: the file is too small for this";
    EXPECT_TRUE(Shows(note)) << Screen();
    EXPECT_FALSE(Shows(drawnAfter)) << Screen();
    e2e::Send(Session, "\x03");
    EXPECT_EQ(e2e::WaitExit(Session), 255) << "Ctrl-C did not end the read";
  }

  // Each case in turn: the file at path, tov started, the key that opens the
  // viewer, and the case's note on the terminal while the read goes on.
  void ExpectNotesWhileRead(const std::string& path, const char* key, const std::string& title,
                            std::initializer_list<NoteCase> cases) {
    for (const NoteCase& note : cases) {
      SCOPED_TRACE(note.Name);
      if (!WriteHugeFile(path, note.Text)) GTEST_SKIP() << "no sparse file of that size here";
      StartTov();
      e2e::Send(Session, key);
      ASSERT_NO_FATAL_FAILURE(ExpectNoteWhileBusy(note.Note, note.DrawnAfter, title));
      End();
      fs::remove(path);
    }
  }

  std::string Root, Bbs, Work;
  e2e::Session* Session = nullptr;
  pid_t Tov = 0;
};

TEST_F(TerminalEndToEnd, TheSystemLogNotesShowWhileTheLogIsRead) {
  ExpectNotesWhileRead(
      Bbs + "SYSTEM.LOG", KeyF10, " System Log ",
      {{"searching", "", " Searching... ", "Information not found!"},
       {"loading",
        OpeningLine + "\r\n" + "14-Mar-94 09:15  Night Owl online at 14400 baud, node 1\r\n" +
            "14-Mar-94 09:16  Read 23 messages in area 1\r\n",
        " Loading... ", "online at 14400"}});
}

TEST_F(TerminalEndToEnd, TheAnswersNotesShowWhileTheAnswersAreRead) {
  ExpectNotesWhileRead(Bbs + "NEWUSER.ASW", KeyF9, " New User Answers ",
                       {{"searching", "", " Searching... ", "User not in NEWUSER.ASW!"},
                        {"loading",
                         "** Night Owl            answered 14-Mar-94 09:40\r\n"
                         "   What computer do you call from?      A 386SX\r\n",
                         " Loading... ", "answered 14-Mar-94"}});
}

TEST_F(TerminalEndToEnd, TheErrorLogNoteShowsWhileTheLogIsRead) {
  const std::string errors = Bbs + "ERRORS.LOG";
  if (!WriteHugeFile(errors,
                     "Date    : 03-02-94 02:14:07\r\nVersion : Tarnwick 2.10, node 1\r\n"
                     "Error   : Carrier lost\r\n\r\n"))
    GTEST_SKIP() << "no sparse file of that size here";
  Session = e2e::Start(Options());
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
  e2e::Send(Session, "x");
  ASSERT_NO_FATAL_FAILURE(
      ExpectNoteWhileBusy(" Loading... ", "there have been occured", " Error Log "));
  End();
  fs::remove(errors);
}

// While a slow editor starts, the terminal shows the notice, in the shell's
// modes, and nothing of tov's screen; afterwards tov's screen and modes are back.
TEST_F(TerminalEndToEnd, TheLoadingNoticeIsWhatTheTerminalShowsWhileTheEditorStarts) {
  StandIn("read answer\nprintf 'EDITOR DREW [%s]\\r\\n' \"$1\"\nread answer\n");
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  const std::string tovModes = e2e::TerminalModes(Session);
  e2e::Send(Session,
            "\x7f"
            "20\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "Please wait - loading Mox...")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(e2e::Row(Session, 1), "Please wait - loading Mox..." + std::string(52, ' '))
      << Screen();
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(e2e::Row(Session, row), std::string(80, ' ')) << row << "\n" << Screen();
  EXPECT_EQ(e2e::TerminalModes(Session), e2e::InitialTerminalModes(Session));

  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR DREW [-S20]")) << Screen();
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, Title)) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();
  EXPECT_EQ(e2e::TerminalModes(Session), tovModes);
}

// Esc cancels the dialog even though the field gives its "0" back; Enter on the
// unchanged "0" starts the editor with -S0.
TEST_F(TerminalEndToEnd, EscInTheLevelDialogStartsNothing) {
  StandIn("printf '%s\\n' \"$1\" > '" + Root +
          "/arguments'\nprintf 'EDITOR GOT [%s]\\r\\n' \"$1\"\nread answer\n");
  fixture::WriteFile(Bbs + "MOX.SEC", "NIGHT OWL\r\n");
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  e2e::Send(Session, "\x7f");
  ASSERT_TRUE(e2e::WaitForText(Session, "Raise new users' security levels TO")) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "\x1b");
  e2e::WaitQuiet(Session, 400);
  EXPECT_FALSE(fs::exists(Root + "/arguments"));
  EXPECT_FALSE(Shows("EDITOR GOT")) << Screen();
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();

  e2e::Send(Session, "\x7f");
  ASSERT_TRUE(e2e::WaitForText(Session, "Raise new users' security levels TO")) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR GOT [-S0]")) << Screen();
  EXPECT_EQ(fixture::ReadText(Root + "/arguments"), "-S0\n");
  e2e::Send(Session, "\r");
  EXPECT_TRUE(e2e::WaitForText(Session, Title)) << Screen();
}

// Ctrl-Z while the editor runs stops the job; after fg the editor goes on in
// the shell's modes (echo, CR as NL), and tov draws nothing until it has ended.
TEST_F(TerminalEndToEnd, CtrlZAndFgWhileTheEditorRunsAreTheEditors) {
  StandIn(
      "printf 'EDITOR READY\\r\\n'\n"
      "read first\n"
      "printf 'EDITOR GOT [%s]\\r\\n' \"$first\"\n"
      "read second\n");
  StartTovUnderJobControl();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  const std::string tovModes = e2e::TerminalModes(Session);
  e2e::Send(Session,
            "\x7f"
            "20\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR READY")) << Screen();
  e2e::WaitQuiet(Session);
  ExpectCookedModes(e2e::TerminalModes(Session));

  e2e::Send(Session, "\x1a");
  ASSERT_TRUE(e2e::WaitForText(Session, "Stopped")) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "fg\r");
  e2e::WaitQuiet(Session, 500);
  EXPECT_FALSE(Shows(Title)) << Screen();
  ExpectCookedModes(e2e::TerminalModes(Session));

  e2e::Send(Session, "hello\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR GOT [hello]")) << Screen();
  EXPECT_TRUE(Shows("\nhello" + std::string(75, ' ') + "\n")) << "echoed\n" << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_FALSE(Shows(Title)) << Screen();

  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, Title)) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();
  EXPECT_EQ(e2e::TerminalModes(Session), tovModes);
  e2e::Send(Session, "\x1b");
  EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << Screen();
}

// SIGSTOP cannot be caught: the shell takes the terminal in its own modes and
// writes over tov's screen. On fg tov puts its modes back and repaints it all.
TEST_F(TerminalEndToEnd, AfterSigstopAndFgTovTakesItsModesBackAndRepaints) {
  StartTovUnderJobControl();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  const std::string tovModes = e2e::TerminalModes(Session);

  ASSERT_EQ(kill(Tov, SIGSTOP), 0);
  ASSERT_TRUE(e2e::WaitForText(Session, "Stopped")) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "fg\r");
  e2e::WaitQuiet(Session, 500);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();
  EXPECT_EQ(e2e::TerminalModes(Session), tovModes);

  e2e::Send(Session, "\x1b");  // a key alone, no line end: raw again
  EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << Screen();
}

// Ctrl-Z (the shell's suspend key) and SIGTSTP while tov is in front: tov gives
// the terminal back as it found it (the shell's screen comes back) and stops; on
// fg its modes and screen are back.
TEST_F(TerminalEndToEnd, CtrlZAndSigtstpStopTovCleanlyAndFgBringsItBack) {
  for (bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Ctrl-Z" : "SIGTSTP");
    StartTovUnderJobControl();
    const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
    const std::string tovModes = e2e::TerminalModes(Session);

    if (byKey)
      e2e::Send(Session, "\x1a");
    else
      ASSERT_EQ(kill(Tov, SIGTSTP), 0);
    ASSERT_TRUE(e2e::WaitForText(Session, "Stopped")) << Screen();
    e2e::WaitQuiet(Session);
    EXPECT_FALSE(Shows(Title)) << Screen();
    EXPECT_TRUE(Shows(std::string("jobsh$ '") + TOV_BINARY + "'")) << Screen();

    e2e::Send(Session, "fg\r");
    ASSERT_TRUE(e2e::WaitForText(Session, Title)) << Screen();
    e2e::WaitQuiet(Session);
    EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();
    EXPECT_EQ(e2e::TerminalModes(Session), tovModes);
    e2e::Send(Session, "\x1b");
    EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << Screen();

    EndJob();
    e2e::Finish(Session);
    Session = nullptr;
  }
}

// Started as a session's leader (here: straight in the pseudo-terminal, as by
// `exec tov`) tov has no shell to stop to; Ctrl-Z stays an ordinary key that the
// caller list passes over, and the screen stays as it is.
TEST_F(TerminalEndToEnd, WithoutAShellToStopToCtrlZIsAnOrdinaryKey) {
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  const std::string raw = e2e::RawOutput(Session);
  e2e::Send(Session, "\x1a");
  e2e::WaitQuiet(Session, 300);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << Screen();
  EXPECT_EQ(e2e::RawOutput(Session).find("\x1b[?1049l", raw.size()), std::string::npos)
      << "left the alternate screen";
  e2e::Send(Session, "\x1b");
  EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << Screen();
}

// Without a shell to stop to, Ctrl-Z in the editor's own modes stops only the
// editor's group (it has a parent in another group of the session, tov): tov
// cannot stop with it, so it lets the editor go on at once, which reads on.
TEST_F(TerminalEndToEnd, WithoutAShellToStopToCtrlZInTheEditorLetsItGoOn) {
  StandIn(
      "printf 'EDITOR READY\\r\\n'\n"
      "read first\n"
      "printf 'EDITOR GOT [%s]\\r\\n' \"$first\"\n"
      "read second\n");
  StartTov();
  e2e::Send(Session,
            "\x7f"
            "20\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR READY")) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "\x1a");
  e2e::WaitQuiet(Session, 300);
  e2e::Send(Session, "hello\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "EDITOR GOT [hello]")) << Screen();
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, Title)) << Screen();
  e2e::WaitQuiet(Session);
  e2e::Send(Session, "\x1b");
  EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << Screen();
}

}  // namespace
