// The error log viewer: the whole ERRORS.LOG, opened at its end, with a summary
// of its errors and dates. The only place where the program deletes that file.
#include "viewers/error_log.hpp"

#include <algorithm>

#include "bbs/error_log_delete.hpp"
#include "bbs/state.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/search.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* ErrorLogName = "ERRORS.LOG";
constexpr int FrameLeft = 18, FrameTop = 3;
constexpr int TextWidth = 40;
constexpr int NotePosition = 48, NoteWidth = 12;
constexpr int ErrorLogPage = 6;
constexpr int SummaryColumn = 11, SummaryLastColumn = 79;

struct ErrorLog {
  std::string FileName;
  LineList List;
  LineWindow Window;
  ErrorSummary Summary;
  ViewerSearch Search;
};

void LoadErrorLog(ErrorLog& log) {
  LinePosition lines = 0;
  int longest = 0;
  bbs::FileFailure failure =
      bbs::ReadErrorLog(log.FileName, LineMaxLength, log.Summary, [&](std::string_view line) {
        ++lines;
        longest = std::max(longest, static_cast<int>(line.size()));
        AppendLine(log.List, line);
      });
  if (failure) screen::EndOnFailure(failure);
  AppendLine(log.List, {});  // the trailing line

  LineWindow& window = log.Window;
  window.LongestLine = std::max(longest, TextWidth);
  window.RightBound = window.LongestLine - (TextWidth - 1);
  window.LineLimit = lines + 2;
  window.NodeCount = lines;
  window.Page = ErrorLogPage;
  window.TopLine = lines + 1;  // the trailing line
  LineUp(ErrorLogPage, window.TopLine, log.List);
}

void DrawErrorWindow(const ErrorLog& log) {
  const LineWindow& w = log.Window;
  DrawLineWindow(FrameLeft, FrameTop, 14, 6, w.LineLimit, w.ColumnOffset, w.TopLine, TextWidth,
                 log.List);
}

void ShowErrorLogHelp() {
  ShowHelpBox(20, 60,
              {"Alt-A -- Print the whole error log", "Alt-D -- Delete error log",
               "Alt-N -- Send form feed to printer", "Alt-P -- Print this page of error log",
               "Keys to scroll error log window:"},
              false);
}

// Alt-D. The loaded lines and the summary stay as they are either way. A file
// or node directory that may not be written (read-only, on a read-only disk)
// is told and left as it is, before and after the question; it is no disk failure.
void DeleteErrorLog(const std::string& fileName) {
  constexpr const char* Gone = "ERRORS.LOG is gone already - nothing to delete.";
  constexpr const char* ReadOnly = "ERRORS.LOG cannot be written - nothing deleted.";
  auto refused = [&](bbs::ErrorLogDelete state) {
    if (state == bbs::ErrorLogDelete::Gone) screen::ShowMessage(Gone);
    if (state == bbs::ErrorLogDelete::NotWritable) screen::ShowMessage(ReadOnly);
    return state == bbs::ErrorLogDelete::Gone || state == bbs::ErrorLogDelete::NotWritable;
  };
  if (refused(bbs::CheckErrorLogDelete(fileName))) return;
  int key = screen::AskKey("Really delete ERRORS.LOG? (y/N)");
  if (key != 'y' && key != 'Y') return;
  // Looked at again: the file may have gone or changed while the question waited.
  if (refused(bbs::DeleteErrorLog(fileName))) return;
  screen::ShowMessage("ERRORS.LOG erased.");
}

bool HandleKey(ErrorLog& log, int key) {
  switch (key) {
    case '?':
      ShowErrorLogHelp();
      break;
    case screen::KeyAltD:
      DeleteErrorLog(log.FileName);
      break;
    case KeySearch:
    case KeyNextMatch:
    case KeyPreviousMatch:
      SearchKey(log.Search, log.Window, log.List, key);
      break;
    default:
      return CommonViewerKey(log.Window, log.List, log.FileName, key);
  }
  return true;
}

// The clock stands still while this viewer waits.
void Browse(ErrorLog& log) {
  for (;;) {
    int key = WaitForKey(false);
    ClearSearchMarks(log.Search);
    LinePosition topLine = log.Window.TopLine;
    int columnOffset = log.Window.ColumnOffset;
    if (!HandleKey(log, key)) return;
    if (log.Window.TopLine != topLine || log.Window.ColumnOffset != columnOffset)
      DrawErrorWindow(log);
    ShowSearchMarks(log.Search, log.Window, log.List);
  }
}

}  // namespace

void ShowErrorSummary(const ErrorSummary& summary) {
  screen::SetColours(15, 0);
  screen::SetWindow(1, 21, 80, 24);
  screen::ClearWindow();
  screen::SetColours(15, 1);
  screen::SetWindow(2, 22, 79, 22);
  screen::ClearWindow();
  screen::SetWindow(1, 1, 80, 25);
  std::string text = "From " + summary.FirstDate + "to " + summary.LastDate +
                     "there have been occured " + std::to_string(summary.ErrorCount) + " errors.";
  // Long date texts would run off the blue strip and over the rows below.
  screen::WriteAt(SummaryColumn, 22, 14, 1,
                  screen::Cut(text, SummaryLastColumn - SummaryColumn + 1));
}

void ViewErrorLog() {
  ErrorLog log;
  log.FileName = bbs::NodeFile(ErrorLogName);
  screen::SaveScreen(1);
  screen::SetColours(0, 6);
  screen::DrawTitledBox(18, 3, 63, 20, " Error Log ");
  screen::WriteAt(NotePosition, FrameTop, 0, 6, " Loading... ");
  platform::Flush();  // the note must show while the file is read

  if (!LoadWithinMemory(
          log.List, [&] { LoadErrorLog(log); }, ErrorLogName))
    return screen::RestoreScreen(1);
  screen::WriteAt(NotePosition, FrameTop, 0, 6, EdgeLine(NoteWidth));
  ShowErrorSummary(log.Summary);
  log.Search.View = {
      .FirstRow = FrameTop + 2, .ScrollColumn = FrameLeft + 2, .ScrollWidth = TextWidth};
  DrawErrorWindow(log);
  Browse(log);

  FreeLineList(log.List);
  screen::RestoreScreen(1);
}

}  // namespace viewers
