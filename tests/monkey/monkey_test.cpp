// A monkey at the sysop's keyboard: tens of thousands of random keys, biased
// towards the ones the screens act on, against the demo BBS in the headless
// platform, through the whole program from its main sequence. Whenever the
// program waits for a key, the monkey checks against a model of what its keys
// should have done: the screen is the one the model expects (a window that
// closed gave back the screen it covered, cell for cell), the data files hold
// exactly the deletes and list changes the keys asked for and nothing else, the
// printer got what the print keys asked for, the editor was started with the
// right argument. A crash, a sanitizer report or an exception fails the test.
//
// TOV_MONKEY_SEED and TOV_MONKEY_KEYS override the seed and the number of keys
// for longer runs; a failure prints the seed and the last keys sent, and the same
// seed with at least as many keys sends the same keys again.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "fixture/writer.hpp"
#include "monkey/bbs_model.hpp"
#include "monkey/prompt_model.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_loop.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"
#include "viewers/search.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TOV_MONKEY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TOV_MONKEY_SANITIZED 1
#endif
#endif
#ifdef TOV_MONKEY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

namespace fs = std::filesystem;
using monkey::Bytes;
using Screen = std::array<std::uint8_t, platform::ScreenBytes>;

constexpr std::uint64_t DefaultSeed = 19940316;
constexpr long DefaultKeys = 40000;

// --- keys ----------------------------------------------------------------------

// Choices that are not a key: any key at all, a minute or more on the clock, Ctrl-Break.
constexpr int AnyKey = -10, ClockTicks = -11, CtrlBreak = -12;
constexpr int KeyTab = 9;

constexpr int KeyQuestion = '?';
constexpr int KeySearch = viewers::KeySearch;

std::string KeyName(int key) {
  switch (key) {
    case screen::KeyBackspace:
      return "Backspace";
    case screen::KeyEnter:
      return "Enter";
    case screen::KeyEsc:
      return "Esc";
    case screen::KeySpace:
      return "Space";
    case screen::KeyAltU:
      return "Alt-U";
    case screen::KeyAltP:
      return "Alt-P";
    case screen::KeyAltA:
      return "Alt-A";
    case screen::KeyAltD:
      return "Alt-D";
    case screen::KeyAltN:
      return "Alt-N";
    case screen::KeyF8:
      return "F8";
    case screen::KeyF9:
      return "F9";
    case screen::KeyF10:
      return "F10";
    case screen::KeyHome:
      return "Home";
    case screen::KeyUp:
      return "Up";
    case screen::KeyPgUp:
      return "PgUp";
    case screen::KeyLeft:
      return "Left";
    case screen::KeyRight:
      return "Right";
    case screen::KeyEnd:
      return "End";
    case screen::KeyDown:
      return "Down";
    case screen::KeyPgDn:
      return "PgDn";
    case screen::KeyDel:
      return "Del";
    case screen::KeyCtrlLeft:
      return "Ctrl-Left";
    case screen::KeyCtrlRight:
      return "Ctrl-Right";
    case screen::ScrollLockChanged:
      return "ScrollLock";
    default:
      break;
  }
  std::ostringstream out;
  if (key > 32 && key < 127)
    out << "'" << static_cast<char>(key) << "'";
  else if (key >= 256)
    out << "ext:" << key - 255;
  else
    out << "chr:" << key;
  return out.str();
}

std::string TwoDigits(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string CharsName(const std::string& chars) {
  std::ostringstream out;
  for (char c : chars) {
    auto b = static_cast<unsigned char>(c);
    if (b > 32 && b < 127)
      out << c;
    else
      out << "<" << int(b) << ">";
  }
  return out.str();
}

struct WeightedKey {
  double Weight;
  int Key;
};

using KeyTable = std::vector<WeightedKey>;

const KeyTable ListKeys = {{10, screen::KeyUp},
                           {10, screen::KeyDown},
                           {3, screen::KeyLeft},
                           {4, screen::KeyRight},
                           {2, screen::KeyCtrlLeft},
                           {2, screen::KeyCtrlRight},
                           {8, screen::KeyEnter},
                           {3, screen::KeyEsc},
                           {3, KeyQuestion},
                           {4, screen::KeyAltU},
                           {4, screen::KeyAltD},
                           {3, screen::KeyF8},
                           {3, screen::KeyF9},
                           {5, screen::KeyF10},
                           {1, screen::KeyShiftF1},
                           {1, screen::KeyCtrlF1},
                           {1, screen::KeyAltF1},
                           {1, screen::KeyShiftF2},
                           {1, screen::KeyCtrlF2},
                           {1, screen::KeyAltF2},
                           {1, screen::KeyShiftF3},
                           {1, screen::KeyCtrlF3},
                           {1, screen::KeyAltF3},
                           {2, screen::KeyBackspace},
                           {1, screen::KeySpace},
                           {1, 'P'},
                           {1, '5'},
                           {1, screen::KeyDel},
                           {1, screen::ScrollLockChanged},
                           {4, AnyKey},
                           {1, ClockTicks},
                           {0.01, CtrlBreak}};

const KeyTable UserViewKeys = {{6, screen::KeyEnter},
                               {2, screen::KeyEsc},
                               {3, screen::KeySpace},
                               {3, KeyQuestion},
                               {3, 'P'},
                               {2, 'p'},
                               {4, screen::KeyAltU},
                               {3, screen::KeyF8},
                               {3, screen::KeyF9},
                               {4, screen::KeyF10},
                               {1, screen::KeyShiftF1},
                               {1, screen::KeyCtrlF2},
                               {1, screen::KeyAltF3},
                               {2, screen::KeyBackspace},
                               {1, screen::KeyCtrlLeft},
                               {1, screen::KeyCtrlRight},
                               {1, screen::KeyUp},
                               {1, screen::KeyDown},
                               {1, screen::KeyAltD},
                               {0.5, screen::ScrollLockChanged},
                               {3, AnyKey},
                               {1, ClockTicks},
                               {0.01, CtrlBreak}};

// Any key closes a help box.
const KeyTable HelpKeys = {{3, screen::KeyEsc}, {2, screen::KeyEnter},          {1, KeyQuestion},
                           {4, AnyKey},         {1, screen::ScrollLockChanged}, {0.5, ClockTicks}};

const KeyTable ViewerKeys = {{6, screen::KeyUp},
                             {6, screen::KeyDown},
                             {4, screen::KeyPgUp},
                             {4, screen::KeyPgDn},
                             {2, screen::KeyHome},
                             {2, screen::KeyEnd},
                             {3, screen::KeyLeft},
                             {4, screen::KeyRight},
                             {2, KeyQuestion},
                             {1, KeySearch},
                             {2, screen::KeyAltU},
                             {2, screen::KeyAltD},
                             {1, screen::KeyAltP},
                             {0.5, screen::KeyAltA},
                             {0.5, screen::KeyAltN},
                             {3, screen::KeyEnter},
                             {3, screen::KeyEsc},
                             {3, AnyKey},
                             {0.5, screen::ScrollLockChanged},
                             {0.5, ClockTicks},
                             {0.01, CtrlBreak}};

const KeyTable WindowMessageKeys = {{3, screen::KeyEnter},
                                    {3, screen::KeyEsc},
                                    {3, AnyKey},
                                    {1, screen::ScrollLockChanged},
                                    {0.5, ClockTicks}};

const KeyTable DeleteQuestionKeys = {{3, screen::KeyDel},   {3, screen::KeyEsc},
                                     {1, screen::KeyEnter}, {1, 'y'},
                                     {2, AnyKey},           {0.5, screen::ScrollLockChanged}};

const KeyTable YesNoQuestionKeys = {{4, 'y'},
                                    {1, 'Y'},
                                    {2, 'n'},
                                    {2, screen::KeyEsc},
                                    {1, screen::KeyEnter},
                                    {2, AnyKey},
                                    {0.5, screen::ScrollLockChanged}};

const KeyTable OfferKeys = {
    {4, screen::KeyEsc}, {2, screen::KeyEnter}, {3, AnyKey}, {0.5, screen::ScrollLockChanged}};

const KeyTable MessageKeys = {
    {2, screen::KeyEnter}, {2, screen::KeyEsc}, {3, AnyKey}, {0.5, screen::ScrollLockChanged}};

bool IsSystemLogKey(int key) {
  return key == screen::KeyF10 || key == screen::KeyShiftF1 || key == screen::KeyCtrlF1 ||
         key == screen::KeyAltF1;
}

// The answers mode a key opens (0: none).
int AnswersModeOf(int key) {
  if (key == screen::KeyF9 || key == screen::KeyShiftF2 || key == screen::KeyCtrlF2 ||
      key == screen::KeyAltF2)
    return 1;
  if (key == screen::KeyF8 || key == screen::KeyShiftF3 || key == screen::KeyCtrlF3 ||
      key == screen::KeyAltF3)
    return 2;
  return 0;
}

// --- the screen ----------------------------------------------------------------

Screen CurrentScreen() {
  Screen screen;
  std::memcpy(screen.data(), platform::ScreenMemory, screen.size());
  return screen;
}

// A row's character bytes as they are (code page 437).
std::string RowBytes(int row) {
  std::string text;
  for (int column = 1; column <= platform::ScreenColumns; ++column)
    text += static_cast<char>(platform::test::CharAt(column, row));
  return text;
}

bool RowHolds(int row, const std::string& text) {
  return RowBytes(row).find(text) != std::string::npos;
}

std::string ScreenDifference(const Screen& expected, const Screen& actual) {
  std::ostringstream out;
  int shown = 0;
  for (std::size_t i = 0; i < expected.size() && shown < 8; i += 2) {
    if (expected[i] == actual[i] && expected[i + 1] == actual[i + 1]) continue;
    std::size_t cell = i / 2;
    out << "  column " << cell % 80 + 1 << ", row " << cell / 80 + 1 << ": character "
        << int(actual[i]) << " attribute " << int(actual[i + 1]) << ", expected character "
        << int(expected[i]) << " attribute " << int(expected[i + 1]) << "\n";
    ++shown;
  }
  return out.str();
}

// --- the model's view of what is open ------------------------------------------

enum class Kind { List, UserView, Help, Viewer, ViewerHelp, WindowMessage, Box };
enum class ViewerKind { SystemLog, Answers, ErrorLog };
enum class BoxKind {
  Message,
  NodeMessage,
  DeleteCaller,
  AddName,
  RemoveName,
  DeleteErrors,
  ErrorOffer
};

struct Frame {
  Kind Is = Kind::List;
  std::optional<Screen> Before;  // what the screen must be again when this closes
  std::string Text;              // the box's, the window message's or the viewer's title
  ViewerKind Viewer = ViewerKind::SystemLog;
  BoxKind Box = BoxKind::Message;
  bool ListHelp = false;  // a help box of the caller list, not of the user view
  std::string Name;       // the caller a viewer or a question is about
  std::string File;       // the viewer's file, as its printed header names it
  // A viewer's status line as it was under the note a key showed; the next key
  // takes the note away again.
  std::optional<std::array<std::uint8_t, platform::ScreenColumns * 2>> UnderNote;
};

Frame MakeFrame(Kind is, const std::optional<Screen>& before = std::nullopt,
                const std::string& text = {}) {
  Frame frame;
  frame.Is = is;
  frame.Before = before;
  frame.Text = text;
  return frame;
}

std::string FrameName(const Frame& f) {
  switch (f.Is) {
    case Kind::List:
      return "list";
    case Kind::UserView:
      return "user view";
    case Kind::Help:
      return f.ListHelp ? "list help" : "user help";
    case Kind::Viewer:
      return "viewer" + f.Text;
    case Kind::ViewerHelp:
      return "viewer help";
    case Kind::WindowMessage:
      return "window message \"" + f.Text + "\"";
    case Kind::Box:
      return "box \"" + f.Text + "\"";
  }
  return "?";
}

bool ClockRunsIn(const Frame& f) {
  switch (f.Is) {
    case Kind::List:
    case Kind::UserView:
    case Kind::Help:
    case Kind::WindowMessage:
      return true;
    case Kind::Viewer:
    case Kind::ViewerHelp:
      return f.Viewer != ViewerKind::ErrorLog;
    case Kind::Box:
      return false;
  }
  return false;
}

struct Stop {};  // thrown from the idle hook to end a session after a failure

// How a session's BBS differs from the demo as written.
struct Setup {
  bool SingleNode = false;       // no TOV.CFG: node 1's files in the system directory
  bool UpdateList = true;        // MOX.SEC there at the start
  bool EditorOnPath = true;      // MOX.EXE found through PATH
  bool LongCallerList = false;   // node 1 holds more callers than the 15 shown
  bool TornTail = false;         // node 2's SLCALLER.BBS ends in part of a record
  bool ConfigOnNode2 = true;     // node 2 has a CONFIG.BBS
  bool UserBase = true;          // USERS.BBS holds the users (else it is empty)
  bool ExtUserBase = true;       // SUSERS.BBS is there
  bool Answers = true;           // NEWUSER.ASW is there
  bool SystemLogOnNode2 = true;  // node 2 has a SYSTEM.LOG
  bool ErrorLogOnNode2 = false;  // node 2 has an empty ERRORS.LOG
};

std::string Describe(const Setup& s) {
  std::string text;
  auto add = [&](bool on, const char* what) {
    if (on) text += (text.empty() ? "" : ", ") + std::string(what);
  };
  add(s.SingleNode, "single node");
  add(!s.UpdateList, "no MOX.SEC");
  add(!s.EditorOnPath, "editor not on PATH");
  add(s.LongCallerList, "18 callers on node 1");
  add(s.TornTail, "torn record at the end of node 2's list");
  add(!s.ConfigOnNode2, "no CONFIG.BBS on node 2");
  add(!s.UserBase, "empty USERS.BBS");
  add(!s.ExtUserBase, "no SUSERS.BBS");
  add(!s.Answers, "no NEWUSER.ASW");
  add(!s.SystemLogOnNode2, "no SYSTEM.LOG on node 2");
  add(s.ErrorLogOnNode2, "empty ERRORS.LOG on node 2");
  return text.empty() ? "the demo as written" : text;
}

class Monkey;
Monkey* Running = nullptr;  // for the sanitizer's last words

class Monkey {
 public:
  Monkey(std::uint64_t seed, long keys, std::string demoProgram)
      : Seed(seed), Random(seed), KeysLeft(keys), DemoProgram(std::move(demoProgram)) {}

  // Sessions of the program on fresh demo BBSes until the keys are spent.
  void Run() {
    Running = this;
    std::string oldPath = platform::Environment("PATH");
    const char* tarn = std::getenv("TARN");
    std::optional<std::string> oldTarn = tarn ? std::optional<std::string>(tarn) : std::nullopt;
    unsetenv("TARN");
    while (KeysLeft > 0 && !::testing::Test::HasFailure()) RunSession(oldPath);
    setenv("PATH", oldPath.c_str(), 1);
    if (oldTarn) setenv("TARN", oldTarn->c_str(), 1);
    Running = nullptr;
  }

  // Seed, session and the last keys, for a failure or a sanitizer report.
  std::string Whereabouts() const {
    std::ostringstream out;
    out << "monkey seed " << Seed << " (TOV_MONKEY_SEED), session " << Session << " ("
        << Describe(Now) << "), key " << SessionKeys << " of the session, " << TotalKeys
        << " in all\nlast keys, oldest first:\n";
    for (const std::string& line : Log) out << "  " << line << "\n";
    return out.str();
  }

  long TotalKeys = 0;
  std::map<std::string, int> Reached;  // how often each window waited for a key
  int Sessions = 0;
  int Passes = 0;
  int Deletes = 0, ListChanges = 0, ErrorLogDeletes = 0, EditorStarts = 0, ScreensCompared = 0;

 private:
  // --- a session ------------------------------------------------------------------

  void RunSession(const std::string& oldPath) {
    ++Session;
    ++Sessions;
    SessionKeys = 0;
    SessionKeysLeft = Between(300, 3000);
    // Most sessions run on the demo as it is; the others each change a few things.
    Now = Setup{};
    if (Chance(0.5)) {
      Now.SingleNode = Chance(0.25);
      Now.UpdateList = Chance(0.6);
      Now.EditorOnPath = Chance(0.7);
      Now.LongCallerList = Chance(0.3);
      Now.TornTail = Chance(0.3);
      Now.ConfigOnNode2 = Chance(0.7);
      Now.UserBase = Chance(0.85);
      Now.ExtUserBase = Chance(0.7);
      Now.Answers = Chance(0.85);
      Now.SystemLogOnNode2 = Chance(0.8);
      Now.ErrorLogOnNode2 = Chance(0.3);
    }
    Root = fs::canonical(fixture::TempDirectory("monkey")).string();
    std::string problem = monkey::WriteDemoBbs(DemoProgram, Root);
    if (!problem.empty()) {
      ADD_FAILURE() << "the demo BBS could not be written: " << problem;
      KeysLeft = 0;
      return;
    }
    ChangeDemo();
    Expected = monkey::ReadTree(Root);
    Watch = std::make_unique<monkey::TreeWatch>(Root);
    FilesChanged = false;
    LooksSinceRead = 0;
    NodeCount =
        Now.SingleNode ? 0 : static_cast<int>(monkey::DosLines(Expected.at("BBS/TOV.CFG")).size());
    NewUserLevel = 0;
    std::string path = Now.EditorOnPath ? Root + "/bin:" + oldPath : oldPath;
    setenv("PATH", path.c_str(), 1);

    ResetProgramState();
    platform::test::Reset();
    platform::test::SetClock({1994, 3, 16, Between(0, 23), Between(0, 59), 0});
    platform::test::OnIdle([this] { Step(); });
    platform::test::OnChild([this] { DrawLikeTheEditor(); });
    Frames.clear();
    ExpectedExit.reset();
    ExpectedScreen.reset();
    PrinterSize = 0;
    Printing = PrintWanted::Nothing;
    ChildCallsSeen = 0;
    ScrollLockOn = false;
    Log.clear();
    BeginPass();

    std::string system = Root + "/BBS";
    std::vector<char*> argv = {const_cast<char*>("tov"), system.data(), nullptr};
    try {
      shell::MainSequence(2, argv.data());
      ADD_FAILURE() << "the main sequence returned\n" << Whereabouts();
    } catch (const platform::test::ProgramExit& exit) {
      Ended(exit.Code);
    } catch (const platform::test::ScriptExhausted&) {
      ADD_FAILURE() << "the program waited in a prompt for a key the model thought it did not "
                       "need\n"
                    << Whereabouts() << platform::test::ScreenText();
    } catch (const Stop&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected exception: " << e.what() << "\n" << Whereabouts();
    }
    platform::test::OnIdle(nullptr);
    platform::test::OnChild(nullptr);
    Watch.reset();
    fs::remove_all(Root);
  }

  void ChangeDemo() {
    const std::string bbs = Root + "/BBS/";
    const std::string one = bbs + "NODE1/", two = bbs + "NODE2/";
    if (!Now.UpdateList) fs::remove(bbs + "MOX.SEC");
    if (Now.LongCallerList) {
      // Three calls more in front, which the list does not show until deletes make
      // room; they are calls of the node's own log, so their visits are found.
      Bytes callers = fixture::ReadText(one + "SLCALLER.BBS");
      fixture::WriteFile(one + "SLCALLER.BBS",
                         callers.substr(0, 3 * monkey::CallerRecordSize) + callers);
    }
    if (Now.TornTail) {
      std::string tail(static_cast<std::size_t>(Between(1, 85)), '\x5A');
      fixture::WriteFile(two + "SLCALLER.BBS", fixture::ReadText(two + "SLCALLER.BBS") + tail);
    }
    if (!Now.ConfigOnNode2) fs::remove(two + "CONFIG.BBS");
    if (!Now.UserBase) fixture::WriteFile(bbs + "USERS.BBS", std::string());
    if (!Now.ExtUserBase) fs::remove(bbs + "SUSERS.BBS");
    if (!Now.Answers) fs::remove(bbs + "NEWUSER.ASW");
    if (!Now.SystemLogOnNode2) fs::remove(two + "SYSTEM.LOG");
    if (Now.ErrorLogOnNode2) fixture::WriteFile(two + "ERRORS.LOG", std::string());
    if (Now.SingleNode) {
      fs::remove(bbs + "TOV.CFG");
      for (const char* name : {"SLCALLER.BBS", "CONFIG.BBS", "SYSTEM.LOG", "ERRORS.LOG"})
        fs::rename(one + name, bbs + name);
    }
  }

  // What a fresh process starts from.
  static void ResetProgramState() {
    shell::ResetProgramState();
    screen::ColourMode = true;
  }

  void Ended(int code) {
    if (!ExpectedExit) {
      ADD_FAILURE() << "the program ended with exit code " << code << " where the model expects it "
                    << "to go on\n"
                    << Whereabouts() << platform::test::ScreenText();
      return;
    }
    if (code != *ExpectedExit) {
      ADD_FAILURE() << "exit code " << code << ", expected " << *ExpectedExit << "\n"
                    << Whereabouts();
      return;
    }
    if (code == 0 && !RowHolds(1, "TOV - Tarnwick Last Caller Utility version 1.20."))
      ADD_FAILURE() << "no exit banner\n" << Whereabouts() << platform::test::ScreenText();
    std::string difference = FilesDifference();
    if (!difference.empty())
      ADD_FAILURE() << "after the end, the files are not what the keys asked for:\n"
                    << difference << Whereabouts();
  }

  // A real editor draws over the whole screen; tov must give its own back.
  void DrawLikeTheEditor() {
    for (int i = 0; i < 400; ++i) {
      int cell = Between(0, platform::ScreenBytes - 1);
      platform::ScreenMemory[cell] = static_cast<std::uint8_t>(Between(0, 255));
    }
  }

  // --- each time the program waits for a key -------------------------------------

  void Step() {
    if (ExpectedExit)
      Fail("the program waits for a key where it should have ended with exit code " +
           std::to_string(*ExpectedExit));
    if (Frames.empty()) Fail("the program waits for a key where the model expects none");
    ++Reached[FrameName(Frames.back())];
    CheckScreen();
    CheckFiles();
    CheckPrinter();
    CheckEditorStarts();
    SendNextKey();
  }

  [[noreturn]] void Fail(const std::string& what) {
    ADD_FAILURE() << what << "\n"
                  << Whereabouts() << "open: " << OpenFrames() << "\nscreen:\n"
                  << platform::test::ScreenText();
    throw Stop{};
  }

  std::string OpenFrames() const {
    std::string text;
    for (const Frame& f : Frames) text += (text.empty() ? "" : " > ") + FrameName(f);
    return text;
  }

  // Where the clock runs, the screen a window covered comes back with the
  // clock at the time it is now (its cells are taken into the expected screen
  // once their text is checked).
  void ExpectTheClockNow(const Screen& now, Screen& expected) {
    const platform::DateTime& clock = platform::test::Clock();
    const std::string date = TwoDigits(clock.Day) + "." + TwoDigits(clock.Month);
    const std::string time = TwoDigits(clock.Hour) + ":" + TwoDigits(clock.Minute);
    const std::string row = RowBytes(screen::StatusRow);
    if (row.substr(screen::StatusClockColumn - 1, 5) != date ||
        row.substr(screen::StatusClockColumn + 10, 5) != time)
      Fail("the clock does not show " + date + " " + time + ": \"" + row + "\"");
    for (int column : {screen::StatusClockColumn, screen::StatusClockColumn + 11})
      for (int i = 0; i < 5; ++i) {
        const int at = platform::CellIndex(column + i, screen::StatusRow);
        expected[static_cast<std::size_t>(at)] = now[static_cast<std::size_t>(at)];
        expected[static_cast<std::size_t>(at) + 1] = now[static_cast<std::size_t>(at) + 1];
      }
  }

  void CheckScreen() {
    if (ExpectedScreen) {
      Screen now = CurrentScreen();
      if (ClockRunsIn(Frames.back())) ExpectTheClockNow(now, *ExpectedScreen);
      if (now != *ExpectedScreen)
        Fail("the screen is not the one the window covered:\n" +
             ScreenDifference(*ExpectedScreen, now));
      ExpectedScreen.reset();
      ++ScreensCompared;
    }
    const Frame& top = Frames.back();
    bool shown = true;
    switch (top.Is) {
      case Kind::List:
        shown = ListShown();
        break;
      case Kind::UserView:
        shown = RowHolds(3, "User's Name  :") && RowHolds(3, top.Name + " (");
        break;
      case Kind::Help:
        shown = RowHolds(9, "F10 Shift/Ctrl/Alt-F1 -- View system log") &&
                RowHolds(13, top.ListHelp ? "Enter -- View user" : "Enter -- Quit view");
        break;
      case Kind::Viewer:
        shown =
            RowHolds(3, top.Text) && (top.Viewer != ViewerKind::SystemLog ||
                                      RowHolds(20, " the caller was " + top.Name.substr(0, 21)));
        break;
      case Kind::ViewerHelp:
        shown = RowHolds(
            15, top.Text == "h" ? "F -- Follow the end of the file" : "Alt-A -- Print the whole ");
        break;
      case Kind::WindowMessage:
        shown = RowHolds(5, top.Text);
        break;
      case Kind::Box:
        shown = RowHolds(12, top.Text);
        break;
    }
    if (!shown) Fail("the screen does not show the " + FrameName(top));
    // The cursor goes when the list is drawn; the node field may show one, and the
    // start-up cursor may still be there while the error log is offered.
    bool nodePrompt = top.Is == Kind::Box && top.Box == BoxKind::NodeMessage;
    if (!nodePrompt && !ErrorLogFirst && platform::test::CursorShape() != 3)
      Fail("the cursor shows over the " + FrameName(top));
  }

  // The title bar, and the bar on the model's row showing the selected name from
  // the model's offset.
  bool ListShown() {
    if (!RowHolds(1, " Tarnwick Last Caller Utility v 1.20 ")) return false;
    for (int row = 1; row <= 15; ++row)
      if ((platform::test::AttrAt(5, row + 5) == 0x4F) != (row == Row)) return false;
    std::string name = SelectedName();
    std::size_t from = Offset > 1 ? static_cast<std::size_t>(Offset - 1) : 0;
    std::string visible = from < name.size() ? name.substr(from, 15) : "";
    std::string cells = "  " + visible + std::string(17 - visible.size(), ' ');
    return RowBytes(Row + 5).substr(4, cells.size()) == cells;
  }

  std::string FilesDifference() const {
    return monkey::TreeDifference(Expected, monkey::ReadTree(Root));
  }

  // Reading every file at every key would cost far more than the program's own
  // work, so the files are read in full when the model changed them, when the
  // watch saw any write or entry come or go, and every so many keys besides.
  void CheckFiles() {
    constexpr int FullReadEvery = 128;
    bool touched = Watch->Changed();
    if (!FilesChanged && !touched && ++LooksSinceRead < FullReadEvery) return;
    std::string difference = FilesDifference();
    if (!difference.empty()) Fail("the files are not what the keys asked for:\n" + difference);
    FilesChanged = false;
    LooksSinceRead = 0;
  }

  void CheckPrinter() {
    const std::string& bytes = platform::test::PrinterBytes();
    std::string added = bytes.size() >= PrinterSize ? bytes.substr(PrinterSize) : "?";
    switch (Printing) {
      case PrintWanted::Nothing:
        if (bytes.size() != PrinterSize) Fail("the printer got " + CharsName(added) + " unasked");
        break;
      case PrintWanted::FormFeed:
        if (added != "\f") Fail("Alt-N printed " + CharsName(added) + ", not one form feed");
        break;
      case PrintWanted::Lines: {
        // The header line, an empty line, the lines, an empty line; a page is 14 lines at most.
        std::string header = "+++ TOV v1.20 + " + PrintedFile + " + " + PrintedAt + " +++\r\n\r\n";
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = added.find("\r\n", at)) != std::string::npos; at += 2)
          ++lines;
        if (!added.starts_with(header) || !added.ends_with("\r\n\r\n") ||
            (PageOnly && lines > 14 + 3))
          Fail("the print is not the lines under the header for " + PrintedFile + ": " +
               CharsName(added.substr(0, 200)));
        break;
      }
    }
    PrinterSize = bytes.size();
    Printing = PrintWanted::Nothing;
  }

  void CheckEditorStarts() {
    const auto& calls = platform::test::ChildCalls();
    if (calls.size() != ChildCallsSeen + (EditorArgument ? 1 : 0))
      Fail("the editor was started " + std::to_string(calls.size() - ChildCallsSeen) +
           " times, expected " + (EditorArgument ? "once with " + *EditorArgument : "never"));
    if (EditorArgument) {
      const auto& call = calls.back();
      if (call.Argument != *EditorArgument || call.Program != Root + "/bin/MOX.EXE")
        Fail("the editor " + call.Program + " was started with \"" + call.Argument +
             "\", expected \"" + *EditorArgument + "\"");
      ++EditorStarts;
    }
    ChildCallsSeen = calls.size();
    EditorArgument.reset();
  }

  // --- choosing and sending ---------------------------------------------------------

  // The standard's engine is the same everywhere, its distributions are not: these
  // keep a seed's keys the same whatever library the test is built with.
  double Fraction() { return static_cast<double>(Random() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Fraction() < p; }
  int Between(int low, int high) {
    return low + static_cast<int>(Random() % static_cast<std::uint64_t>(high - low + 1));
  }
  std::size_t IndexBelow(std::size_t count) { return static_cast<std::size_t>(Random() % count); }

  int Pick(const KeyTable& table) {
    double total = 0;
    for (const WeightedKey& k : table) total += k.Weight;
    double at = Fraction() * total;
    for (const WeightedKey& k : table)
      if ((at -= k.Weight) < 0) return k.Key;
    return table.back().Key;
  }

  const KeyTable& TableFor(const Frame& f) const {
    switch (f.Is) {
      case Kind::List:
        return ListKeys;
      case Kind::UserView:
        return UserViewKeys;
      case Kind::Help:
      case Kind::ViewerHelp:
        return HelpKeys;
      case Kind::Viewer:
        return ViewerKeys;
      case Kind::WindowMessage:
        return WindowMessageKeys;
      case Kind::Box:
        switch (f.Box) {
          case BoxKind::DeleteCaller:
            return DeleteQuestionKeys;
          case BoxKind::AddName:
          case BoxKind::RemoveName:
          case BoxKind::DeleteErrors:
            return YesNoQuestionKeys;
          case BoxKind::ErrorOffer:
            return OfferKeys;
          case BoxKind::Message:
          case BoxKind::NodeMessage:
            return MessageKeys;
        }
    }
    return MessageKeys;
  }

  // Any key code: a character, an extended key, now and then a lone 0.
  int AnyKeyCode() {
    if (Chance(0.01)) return 0;
    return Chance(0.5) ? Between(1, 255) : Between(256, 510);
  }

  bool WindingDown() const { return SessionKeysLeft <= 0 || KeysLeft <= 0; }

  void Note(const std::string& what) {
    Log.push_back(OpenFrames() + ": " + what);
    if (Log.size() > 40) Log.pop_front();
  }

  void SendNextKey() {
    const Frame& top = Frames.back();
    int key = WindingDown() ? screen::KeyEsc : Pick(TableFor(top));
    if (key == AnyKey) key = AnyKeyCode();
    // Tab on the list and in the user view opens the whole-system screen, which
    // has tests of its own and is no part of this model: any other key instead.
    if (key == KeyTab && (top.Is == Kind::List || top.Is == Kind::UserView)) key = 'x';
    // A lone 0 is a key only when nothing follows it at once, and the node field
    // is typed into right behind the key that closes its message.
    if (key == 0 && top.Is == Kind::Box && top.Box == BoxKind::NodeMessage) key = screen::KeyEnter;
    if (key == ClockTicks) {
      if (!ClockRunsIn(top)) return SendNextKey();
      // No key this turn: the program redraws the clock before the next one.
      return TickClock();
    }
    if (key == CtrlBreak) {
      Note("Ctrl-Break");
      platform::test::RaiseBreak();
      ExpectedExit = 255;
      return;
    }
    Screen before = CurrentScreen();
    ++TotalKeys;
    ++SessionKeys;
    --KeysLeft;
    --SessionKeysLeft;
    Note(KeyName(key));
    if (key == screen::ScrollLockChanged) {
      ScrollLockOn = !ScrollLockOn;
      platform::test::PushScrollLock(ScrollLockOn);
    } else {
      platform::test::PushKey(key);
    }
    Act(key, before);
  }

  void TickClock() {
    platform::DateTime& clock = platform::test::Clock();
    int minutes = Chance(0.1) ? 60 * 24 : Between(1, 90);
    int total = clock.Hour * 60 + clock.Minute + minutes;
    clock.Day = (clock.Day + total / (24 * 60) - 1) % 28 + 1;
    clock.Hour = total / 60 % 24;
    clock.Minute = total % 60;
    Note("clock +" + std::to_string(minutes) + " min");
  }

  // Sends characters to a prompt that reads them itself.
  void SendChars(const std::string& chars, const std::string& what) {
    Note(what + " " + CharsName(chars));
    platform::test::PushChars(chars);
  }

  // --- what a key does, by the model --------------------------------------------------

  void Act(int key, const Screen& before) {
    Frame& top = Frames.back();
    switch (top.Is) {
      case Kind::List:
        return ListKey(key, before);
      case Kind::UserView:
        return UserViewKey(key, before);
      case Kind::Help:
      case Kind::ViewerHelp:
        return Close();
      case Kind::Viewer:
        return ViewerKey(key, before);
      case Kind::WindowMessage:
        if (key == screen::KeyEnter || key == screen::KeyEsc)
          Close();
        else
          ExpectedScreen = before;  // the message waits for Enter or Esc alone
        return;
      case Kind::Box:
        return BoxKey(key);
    }
  }

  // Takes the top window away; the screen it covered must come back.
  void Close() {
    ExpectedScreen = Frames.back().Before;
    Frames.pop_back();
  }

  void Open(Frame frame) { Frames.push_back(std::move(frame)); }

  void OpenBox(BoxKind kind, const std::string& text, const std::optional<Screen>& before,
               const std::string& name = {}) {
    Frame f = MakeFrame(Kind::Box, before, text);
    f.Box = kind;
    f.Name = name;
    Open(std::move(f));
  }

  std::string NodeFile(const std::string& name) const {
    return Now.SingleNode ? "BBS/" + name : "BBS/NODE" + std::to_string(Node) + "/" + name;
  }

  std::vector<std::string> NodeCallers() const {
    auto found = Expected.find(NodeFile("SLCALLER.BBS"));
    return found == Expected.end() ? std::vector<std::string>{}
                                   : monkey::CallerNames(found->second);
  }

  // The caller in the model's row: the file's last record is the top row.
  std::string SelectedName() const {
    std::vector<std::string> names = NodeCallers();
    return names.at(names.size() - static_cast<std::size_t>(Row));
  }

  int RowsShown() const {
    return static_cast<int>(std::min<std::size_t>(NodeCallers().size(), 15));
  }

  void ListKey(int key, const Screen& before) {
    int rows = RowsShown();
    std::string name = SelectedName();
    if (IsSystemLogKey(key)) return OpenSystemLog(name, before);
    if (int mode = AnswersModeOf(key)) return OpenAnswers(mode, name, before);
    switch (key) {
      case screen::KeyBackspace:
        return AskLevel(before);
      case screen::KeyEnter:
        return EnterUserView(name, before);
      case screen::KeyEsc:
        return AskQuit();
      case KeyQuestion: {
        Frame f = MakeFrame(Kind::Help, before);
        f.ListHelp = true;
        return Open(std::move(f));
      }
      case screen::KeyAltU:
        return AskToggle(name, before);
      case screen::KeyAltD:
        return OpenBox(BoxKind::DeleteCaller,
                       "Press <del> to delete current person from last callers file.", before);
      case screen::KeyUp:
        Offset = 1;
        Row = Row == 1 ? rows : Row - 1;
        return;
      case screen::KeyDown:
        Offset = 1;
        Row = Row == rows ? 1 : Row + 1;
        return;
      case screen::KeyLeft:
        Offset = Offset > 5 ? Offset - 5 : 1;
        return;
      case screen::KeyRight: {
        int length = static_cast<int>(name.size());
        Offset = Offset < length - 4 ? Offset + 5 : length;
        return;
      }
      case screen::KeyCtrlLeft:
      case screen::KeyCtrlRight:
        return;  // the marquee, which the model does not follow
      default:
        ExpectedScreen = before;
        return;  // a key without an action changes nothing
    }
  }

  void UserViewKey(int key, const Screen& before) {
    const std::string name = SelectedName();
    if (IsSystemLogKey(key)) return OpenSystemLog(name, before);
    if (int mode = AnswersModeOf(key)) return OpenAnswers(mode, name, before);
    switch (key) {
      case screen::KeyBackspace:
        return AskLevel(before);
      case screen::KeyEnter:
        Frames.pop_back();
        return;  // the list is drawn anew
      case screen::KeyEsc:
        return AskQuit();
      case screen::KeySpace:
        return StartEditor("-U" + name, before);
      case KeyQuestion:
        return Open(MakeFrame(Kind::Help, before));
      case screen::KeyAltU:
        return AskToggle(name, before);
      case 'P':
      case 'p':  // shows or hides the password
      case screen::KeyCtrlLeft:
      case screen::KeyCtrlRight:
        return;
      default:
        ExpectedScreen = before;
        return;  // Alt-D and the arrows included
    }
  }

  // The status line's cells in a screen.
  static std::uint8_t* StatusCells(Screen& screen) {
    return screen.data() + platform::CellIndex(1, screen::StatusRow);
  }

  void ViewerKey(int key, const Screen& covered) {
    Frame& viewer = Frames.back();
    const bool errorLog = viewer.Viewer == ViewerKind::ErrorLog;
    Screen before = covered;
    if (viewer.UnderNote) std::memcpy(StatusCells(before), viewer.UnderNote->data(), 160);
    viewer.UnderNote.reset();
    switch (key) {
      case 'h':  // the keys as in less, in a box like the help box
      case KeyQuestion: {
        Frame help = MakeFrame(Kind::ViewerHelp, before, key == 'h' ? "h" : "");
        help.Viewer = viewer.Viewer;
        return Open(std::move(help));
      }
      case screen::KeyAltU:
        if (errorLog)
          ExpectedScreen = before;
        else
          AskToggle(viewer.Name, before);
        return;
      case screen::KeyAltD:
        if (!errorLog) {
          ExpectedScreen = before;
          return;
        }
        if (Expected.count(NodeFile("ERRORS.LOG")))
          OpenBox(BoxKind::DeleteErrors, "Really delete ERRORS.LOG? (y/N)", before);
        else
          OpenBox(BoxKind::Message, "ERRORS.LOG is gone already - nothing to delete.", before);
        return;
      case screen::KeyAltP:
      case screen::KeyAltA: {
        Printing = PrintWanted::Lines;
        PageOnly = key == screen::KeyAltP;
        PrintedFile = Root + "/" + viewer.File;
        const platform::DateTime& now = platform::test::Clock();
        PrintedAt = TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" +
                    TwoDigits(now.Year % 100) + " " + TwoDigits(now.Hour) + ":" +
                    TwoDigits(now.Minute);
        ExpectedScreen = before;  // the printing notice closes again
        return;
      }
      case screen::KeyAltN:
        Printing = PrintWanted::FormFeed;
        ExpectedScreen = before;
        return;
      case KeySearch:
      case '&':  // the filter's question, left with Esc as the search's
        return LeaveSearchQuestion(before);
      case 'q':
      case screen::KeyEnter:
      case screen::KeyEsc:
        if (errorLog) ErrorLogFirst = false;  // only offered before the list
        return Close();
      case screen::KeyHome:
      case screen::KeyUp:
      case screen::KeyPgUp:
      case screen::KeyLeft:
      case screen::KeyRight:
      case screen::KeyEnd:
      case screen::KeyDown:
      case screen::KeyPgDn:
      case 'g':
      case 'G':
      case 'b':
      case screen::KeySpace:
      case 'F':  // to the end, with a note on the status line
      case screen::KeyAltF:
      case '=':  // a note on the status line
        viewer.UnderNote.emplace();
        std::memcpy(viewer.UnderNote->data(), StatusCells(before), 160);
        return;
      default:
        ExpectedScreen = before;
        return;
    }
  }

  void BoxKey(int key) {
    Frame& box = Frames.back();
    const bool yes = key == 'y' || key == 'Y';
    const std::string updateList = "BBS/MOX.SEC";
    switch (box.Box) {
      case BoxKind::Message:
        return Close();
      case BoxKind::NodeMessage:
        Frames.clear();
        return AnswerNodePrompt();
      case BoxKind::DeleteCaller:
        if (key == screen::KeyDel) return DeleteSelected();
        return Close();
      case BoxKind::AddName:
        if (yes) {
          Expected[updateList] = monkey::WithNameAdded(Expected[updateList], box.Name);
          FilesChanged = true;
          ++ListChanges;
        }
        return Close();
      case BoxKind::RemoveName:
        if (yes) {
          Expected[updateList] = monkey::WithNameRemoved(Expected.at(updateList), box.Name);
          FilesChanged = true;
          ++ListChanges;
        }
        return Close();
      case BoxKind::DeleteErrors:
        if (!yes) return Close();
        Expected.erase(NodeFile("ERRORS.LOG"));
        FilesChanged = true;
        ++ErrorLogDeletes;
        box.Box = BoxKind::Message;
        box.Text = "ERRORS.LOG erased.";
        return;
      case BoxKind::ErrorOffer:
        if (key == screen::KeyEsc) {
          Frames.pop_back();  // the caller list is drawn next
          ErrorLogFirst = false;
          return;
        }
        box.Is = Kind::Viewer;
        box.Viewer = ViewerKind::ErrorLog;
        box.Text = " Error Log ";
        box.File = NodeFile("ERRORS.LOG");
        box.Before.reset();  // the list is drawn over what it gives back
        return;
    }
  }

  void DeleteSelected() {
    std::vector<std::string> names = NodeCallers();
    monkey::RemoveCallerRecord(Expected.at(NodeFile("SLCALLER.BBS")),
                               names.size() - static_cast<std::size_t>(Row));
    FilesChanged = true;
    ++Deletes;
    Frames.pop_back();
    Row = Offset = 1;
    if (names.size() == 1) PassEnded();  // no caller left
  }

  void EnterUserView(const std::string& name, const Screen& before) {
    const Bytes& users = Expected.at("BBS/USERS.BBS");
    if (users.empty())
      return OpenBox(BoxKind::Message, "Cannot view user without USERS.BBS!", before);
    if (!monkey::UserBaseHolds(users, name))
      return OpenBox(BoxKind::Message, "Sorry, this user doesn't belong anymore to your user base.",
                     before);
    Frame f = MakeFrame(Kind::UserView);
    f.Name = name;
    Open(std::move(f));
  }

  void AskToggle(const std::string& name, const Screen& before) {
    auto list = Expected.find("BBS/MOX.SEC");
    if (list != Expected.end() && monkey::UpdateListHolds(list->second, name))
      OpenBox(BoxKind::RemoveName, "Remove user from MOX.SEC? (y/N)", before, name);
    else
      OpenBox(BoxKind::AddName, "Add user to MOX.SEC? (y/N)", before, name);
  }

  void OpenSystemLog(const std::string& name, const Screen& before) {
    Frame f = MakeFrame(Kind::Viewer, before, " System Log ");
    f.Name = name;
    f.File = NodeFile("SYSTEM.LOG");
    if (!Expected.count(f.File)) {
      f.Is = Kind::WindowMessage;
      f.Text = "SYSTEM.LOG not found!";
    }
    // Every call of the demo's lists has its visit in the node's log.
    Open(std::move(f));
  }

  void OpenAnswers(int mode, const std::string& name, const Screen& before) {
    Frame f = MakeFrame(Kind::Viewer, before, " New User Answers ");
    f.Viewer = ViewerKind::Answers;
    f.Name = name;
    f.File = "BBS/NEWUSER.ASW";
    auto answers = Expected.find(f.File);
    if (answers == Expected.end()) {
      f.Is = Kind::WindowMessage;
      f.Text = "NEWUSER.ASW not found!";
    } else if (!monkey::AnswersHold(answers->second, mode, name)) {
      f.Is = Kind::WindowMessage;
      f.Text = "User not in NEWUSER.ASW!";
    }
    Open(std::move(f));
  }

  void StartEditor(const std::string& argument, const Screen& before) {
    if (Now.EditorOnPath) {
      EditorArgument = argument;
      ExpectedScreen = before;
    } else {
      OpenBox(BoxKind::Message, "Mox not found on path I guess.", before);
    }
  }

  // --- the prompts that read their keys themselves ------------------------------------

  // A few characters for a field or a question, from keys a sysop might hit there.
  std::string FieldJunk() {
    static const std::vector<std::string> pieces = {"0",
                                                    "1",
                                                    "2",
                                                    "5",
                                                    "9",
                                                    " ",
                                                    "-",
                                                    "+",
                                                    "$",
                                                    "x",
                                                    "A",
                                                    "\b",
                                                    std::string("\0K", 2),
                                                    std::string("\0M", 2),
                                                    std::string("\0G", 2),
                                                    std::string("\0O", 2),
                                                    std::string("\0S", 2)};
    std::string chars;
    int n = Between(0, 6);
    for (int i = 0; i < n; ++i) {
      if (Chance(0.1))
        chars += static_cast<char>(Between(0, 255));
      else
        chars += pieces[IndexBelow(pieces.size())];
    }
    return chars;
  }

  std::string ChooseFrom(const std::vector<std::string>& choices) {
    return choices[IndexBelow(choices.size())];
  }

  // Characters for a field until the field closes, and the text it returns:
  // mostly what a sysop types there, now and then a fumble.
  monkey::FieldOutcome FillField(const std::vector<std::string>& typical, double fumbles,
                                 std::string& chars) {
    for (;;) {
      std::string attempt;
      if (Chance(fumbles)) {
        attempt = FieldJunk();
        attempt += Chance(0.8) ? "\r" : "\x1b";
      } else {
        attempt = ChooseFrom(typical);
      }
      chars += attempt;
      if (auto outcome = monkey::EditFieldOutcome(chars, "0", 5)) {
        chars.resize(outcome->Used);
        return *outcome;
      }
    }
  }

  // The node prompt of a pass: answered until a node is chosen, a message shows,
  // or node 0 ends the program.
  void AnswerNodePrompt() {
    std::string chars;
    for (;;) {
      std::string field = "0\r";
      monkey::FieldOutcome outcome{field.size(), "0"};
      if (!WindingDown()) {
        field.clear();
        // Node 0 (or Esc) ends the program, so it is typed rarely.
        outcome = FillField({"1\r", "1\r",  "1\r", "1\r",  "1\r",  "1\r",  "1\r", "1\r", "2\r",
                             "2\r", "2\r",  "2\r", "2\r",  "2\r",  "2\r",  "2\r", "0\r", "\x1b",
                             "3\r", "-1\r", "x\r", "12\r", " 2\r", "$1\r", "+1\r"},
                            0.05, field);
      }
      chars += field;
      std::optional<long> number = monkey::NumberOf(outcome.Text.substr(0, 3));
      if (!number) continue;  // the field comes back without a word
      SendChars(chars, "node field");
      if (*number == 0) {
        ExpectedExit = 0;
        return;
      }
      if (*number < 1 || *number > NodeCount)
        return OpenBox(BoxKind::NodeMessage, "There are not so many node directories in TOV.CFG.",
                       std::nullopt);
      Node = static_cast<int>(*number);
      auto callers = Expected.find(NodeFile("SLCALLER.BBS"));
      if (callers == Expected.end() || callers->second.empty())
        return OpenBox(BoxKind::NodeMessage, "SLCALLER.BBS not found!", std::nullopt);
      return StartPass();
    }
  }

  // A pass: the node prompt on a BBS of several nodes, straight to the list on
  // one of a single node.
  void BeginPass() {
    if (Now.SingleNode)
      StartPass();
    else
      AnswerNodePrompt();
  }

  void StartPass() {
    ++Passes;
    Frames = {MakeFrame(Kind::List)};
    Row = Offset = 1;
    // The level stays as it was when a node has no CONFIG.BBS.
    auto config = Expected.find(NodeFile("CONFIG.BBS"));
    if (config != Expected.end() && !config->second.empty())
      NewUserLevel = monkey::NewUserLevelOf(config->second);
    ErrorLogFirst = Expected.count(NodeFile("ERRORS.LOG")) > 0;
    if (ErrorLogFirst)
      OpenBox(BoxKind::ErrorOffer, "ERRORS.LOG found. Press ESC to abort - other key to view.",
              std::nullopt);
  }

  // On a single node the program ends with the pass.
  void PassEnded() {
    Frames.clear();
    if (Now.SingleNode)
      ExpectedExit = 0;
    else
      AnswerNodePrompt();
  }

  // Esc in either state: the Quit? question on the status line.
  void AskQuit() {
    std::string chars;
    std::optional<monkey::YesNoAnswer> answer;
    while (!answer) {
      std::string junk;
      for (int n = Between(0, 3); n > 0; --n) junk += static_cast<char>(Between(0, 255));
      std::string last =
          WindingDown() ? "y" : ChooseFrom({"y", "y", "Y", "\r", "n", "n", "n", "N"});
      chars += junk + last;
      answer = monkey::AnswerYesNo(chars, 'y', 'n');
    }
    chars.resize(answer->Used);
    SendChars(chars, "Quit?");
    if (answer->Yes) PassEnded();
  }

  // '/' in a viewer: the search question, typed into and left with Esc, gives the
  // screen back as it was. (No search is ever made, so n and N stay keys that do
  // nothing, as every other key the viewers do not know.)
  void LeaveSearchQuestion(const Screen& before) {
    std::string chars;
    for (;;) {
      chars.clear();
      for (int n = Between(0, 4); n > 0; --n) chars += FieldJunk();
      // Junk that would end the field early, by Enter or Esc, is left out.
      std::erase_if(chars, [](char c) { return c == '\r' || c == '\x1b'; });
      chars += "\x1b";
      auto outcome = monkey::EditFieldOutcome(chars, "", viewers::SearchTextLength);
      if (outcome && outcome->Used == chars.size()) break;  // not a scan code after a 0
    }
    SendChars(chars, "search question");
    ExpectedScreen = before;
  }

  // Backspace in either state: the new users' level, then perhaps the editor.
  void AskLevel(const Screen& before) {
    std::string chars;
    monkey::FieldOutcome outcome = FillField({"\r", "\x1b", "20\r", "5\r", "10\r", "11\r", "\b\r",
                                              "32768\r", "32767\r", "-5\r", "$7F\r", "abc\r"},
                                             0.3, chars);
    SendChars(chars, "level field");
    // The field always ends on Enter or Esc, and Esc cancels.
    const bool cancelled = chars.back() == '\x1b';
    std::optional<long> level = monkey::NumberOf(outcome.Text);
    bool listThere = Expected.count("BBS/MOX.SEC") > 0;
    if (!cancelled && level && *level < 32768 && (listThere || *level > NewUserLevel))
      StartEditor("-S" + outcome.Text, before);
    else
      ExpectedScreen = before;
  }

  // --- state ---------------------------------------------------------------------------

  enum class PrintWanted { Nothing, FormFeed, Lines };

  const std::uint64_t Seed;
  std::mt19937_64 Random;
  long KeysLeft;
  const std::string DemoProgram;

  int Session = 0;
  Setup Now;
  long SessionKeys = 0, SessionKeysLeft = 0;
  std::string Root;
  monkey::FileTree Expected;
  std::unique_ptr<monkey::TreeWatch> Watch;  // writes since the last full read
  bool FilesChanged = false;                 // the model changed Expected since
  int LooksSinceRead = 0;
  int NodeCount = 0;
  int NewUserLevel = 0;  // from the CONFIG.BBS read last

  std::vector<Frame> Frames;  // what is open, the innermost last
  int Node = 1, Row = 1, Offset = 1;
  bool ErrorLogFirst = false;  // the error log is offered before the list is drawn
  bool ScrollLockOn = false;

  std::optional<int> ExpectedExit;
  std::optional<Screen> ExpectedScreen;
  PrintWanted Printing = PrintWanted::Nothing;
  std::string PrintedFile, PrintedAt;
  bool PageOnly = false;
  std::size_t PrinterSize = 0;
  std::optional<std::string> EditorArgument;
  std::size_t ChildCallsSeen = 0;

  std::deque<std::string> Log;
};

#ifdef TOV_MONKEY_SANITIZED
void LastWords() {
  if (Running) std::fprintf(stderr, "\n%s\n", Running->Whereabouts().c_str());
}
#endif

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(Monkey, RandomKeysKeepScreensFilesAndTheProgramWhole) {
  const std::uint64_t seed = FromEnvironment("TOV_MONKEY_SEED", DefaultSeed);
  const long keys = static_cast<long>(FromEnvironment("TOV_MONKEY_KEYS", DefaultKeys));
  SCOPED_TRACE("monkey seed " + std::to_string(seed) + ", " + std::to_string(keys) + " keys");
#ifdef TOV_MONKEY_SANITIZED
  __sanitizer_set_death_callback(LastWords);
#endif
#ifdef TOV_DEMO_BINARY
  const std::string demo = TOV_DEMO_BINARY;
#else
  const std::string demo = monkey::ProgramBesideThisOne("tov-demo-bbs");
#endif
  ASSERT_TRUE(fs::exists(demo)) << demo << " is missing: build the tov-demo-bbs target";

  Monkey monkey(seed, keys, demo);
  monkey.Run();

  // Keys that never reached the screens that change data would make the checks empty.
  EXPECT_GE(monkey.TotalKeys, keys);
  for (const char* window : {"list",
                             "user view",
                             "list help",
                             "user help",
                             "viewer System Log ",
                             "viewer New User Answers ",
                             "viewer Error Log ",
                             "viewer help",
                             "window message \"User not in NEWUSER.ASW!\"",
                             "box \"Press <del> to delete current person from last callers file.\"",
                             "box \"Add user to MOX.SEC? (y/N)\"",
                             "box \"Remove user from MOX.SEC? (y/N)\"",
                             "box \"Really delete ERRORS.LOG? (y/N)\"",
                             "box \"ERRORS.LOG erased.\"",
                             "box \"ERRORS.LOG is gone already - nothing to delete.\"",
                             "box \"ERRORS.LOG found. Press ESC to abort - other key to view.\"",
                             "box \"Sorry, this user doesn't belong anymore to your user base.\"",
                             "box \"Mox not found on path I guess.\"",
                             "box \"Cannot view user without USERS.BBS!\"",
                             "window message \"NEWUSER.ASW not found!\"",
                             "window message \"SYSTEM.LOG not found!\"",
                             "box \"There are not so many node directories in TOV.CFG.\"",
                             "box \"SLCALLER.BBS not found!\""})
    EXPECT_GT(monkey.Reached[window], 0) << window << " never reached";
  EXPECT_GT(monkey.Deletes, 0);
  EXPECT_GT(monkey.ListChanges, 0);
  EXPECT_GT(monkey.ErrorLogDeletes, 0);
  EXPECT_GT(monkey.EditorStarts, 0);
  EXPECT_GT(monkey.ScreensCompared, 0);
  std::printf(
      "[ monkey   ] seed %llu: %ld keys, %d sessions, %d passes, %d deletes, %d list "
      "changes, %d error log deletes, %d editor starts, %d screens compared cell for cell\n",
      static_cast<unsigned long long>(seed), monkey.TotalKeys, monkey.Sessions, monkey.Passes,
      monkey.Deletes, monkey.ListChanges, monkey.ErrorLogDeletes, monkey.EditorStarts,
      monkey.ScreensCompared);
}

}  // namespace
