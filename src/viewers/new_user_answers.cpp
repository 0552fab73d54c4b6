// The new-user answers viewer: one block of NEWUSER.ASW, found by the caller's name.
#include "viewers/new_user_answers.hpp"

#include <algorithm>

#include "bbs/state.hpp"
#include "editor/update_list.hpp"
#include "platform/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/log_reader.hpp"
#include "viewers/search.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* AnswersName = "NEWUSER.ASW";
constexpr const char* HeaderSeparator = "---";
constexpr int FrameLeft = 3, FrameTop = 3;
constexpr int TextWidth = 70;
constexpr int NotePosition = 61, NoteWidth = 14;

struct Answers {
  std::string Name;
  std::string FileName;
  std::string BlockMarker = bbs::FirstModeMarker;
  LineList List;
  LineWindow Window;
  ViewerSearch Search;
};

bool FindHeader(LogReader& reader, int mode, Answers& answers, std::string& header) {
  bool found = bbs::FindAnswersHeader(reader, mode, answers.Name, LineMaxLength,
                                      answers.BlockMarker, header);
  EndOnReaderFailure(reader);
  return found;
}

void LoadBlock(LogReader& reader, const std::string& header, Answers& answers) {
  LineWindow& window = answers.Window;
  window.LineLimit = 2;
  window.NodeCount = 2;
  window.LongestLine = static_cast<int>(header.size());
  AppendLine(answers.List, header);
  AppendLine(answers.List, HeaderSeparator);
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(2) + " Loading... ");
  platform::Flush();  // the note must show while the file is read
  bbs::ReadAnswersBlock(reader, answers.BlockMarker, LastText(answers.List), LineMaxLength,
                        [&](std::string_view line) {
                          ++window.LineLimit;
                          ++window.NodeCount;
                          window.LongestLine =
                              std::max(window.LongestLine, static_cast<int>(line.size()));
                          AppendLine(answers.List, line);
                        });
  EndOnReaderFailure(reader);
  if (LogEnded(reader)) ++window.LineLimit;
}

void DrawAnswersWindow(const Answers& answers) {
  const LineWindow& w = answers.Window;
  DrawLineWindow(FrameLeft, FrameTop, 15, 1, w.LineLimit, w.ColumnOffset, w.TopLine, TextWidth,
                 answers.List);
}

void ShowAnswersHelp() {
  ShowHelpBox(
      17, 64,
      {"Alt-A -- Print the whole new user answers", "Alt-N -- Send form feed to printer",
       "Alt-P -- Print this page of new user answers",
       "Alt-U -- Add name to \"users to update\" list", "Keys to scroll new user answers window:"},
      true);
}

bool HandleKey(Answers& answers, int key) {
  switch (key) {
    case '?':
      ShowAnswersHelp();
      break;
    case screen::KeyAltU:
      editor::ToggleUpdateEntry(answers.Name);
      break;
    case KeySearch:
    case KeyNextMatch:
    case KeyPreviousMatch:
      SearchKey(answers.Search, answers.Window, answers.List, key);
      break;
    default:
      return CommonViewerKey(answers.Window, answers.List, answers.FileName, key);
  }
  return true;
}

void Browse(Answers& answers) {
  for (;;) {
    int key = WaitForKey(true);
    ClearSearchMarks(answers.Search);
    LinePosition topLine = answers.Window.TopLine;
    int columnOffset = answers.Window.ColumnOffset;
    if (!HandleKey(answers, key)) return;
    if (answers.Window.TopLine != topLine || answers.Window.ColumnOffset != columnOffset)
      DrawAnswersWindow(answers);
    ShowSearchMarks(answers.Search, answers.Window, answers.List);
  }
}

void CloseWithMessage(const std::string& text) {
  screen::WindowMessage(FrameLeft, FrameTop, 15, 1, text);
  screen::RestoreScreen(1);
}

}  // namespace

void ViewNewUserAnswers(int mode, const std::string& name) {
  Answers answers;
  answers.Name = name;
  answers.FileName = bbs::SystemFile(AnswersName);
  screen::SaveScreen(1);

  screen::SetColours(15, 1);
  screen::DrawTitledBox(3, 3, 78, 20, " New User Answers ");

  screen::FileExists(answers.FileName);
  if (!screen::FileFound) return CloseWithMessage("NEWUSER.ASW not found!");

  screen::WriteAt(NotePosition, FrameTop, 15, 1, " Searching... ");
  platform::Flush();  // the note must show while the file is read
  LogReader reader;
  OpenLog(reader, answers.FileName);
  std::string header;
  if (!FindHeader(reader, mode, answers, header)) {
    CloseLog(reader);
    screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));
    return CloseWithMessage("User not in NEWUSER.ASW!");
  }
  if (!LoadWithinMemory(
          answers.List, [&] { LoadBlock(reader, header, answers); }, AnswersName))
    return screen::RestoreScreen(1);
  CloseLog(reader);
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));

  LineWindow& window = answers.Window;
  window.LongestLine = std::max(window.LongestLine, TextWidth);
  window.RightBound = window.LongestLine - (TextWidth - 1);
  window.Page = 7;
  window.TopLine = 1;
  answers.Search.View = {.FirstRow = FrameTop + 2,
                         .ScrollColumn = FrameLeft + 2,
                         .ScrollWidth = TextWidth,
                         .ClockRuns = true};
  DrawAnswersWindow(answers);
  Browse(answers);

  FreeLineList(answers.List);
  screen::RestoreScreen(1);
}

}  // namespace viewers
