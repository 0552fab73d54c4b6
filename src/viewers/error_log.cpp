// The error log viewer: the whole ERRORS.LOG, opened at its end, with a summary
// of its errors and dates. The only place where the program deletes that file.
#include "viewers/error_log.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "bbs/error_log_delete.hpp"
#include "bbs/state.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/watch.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "viewers/error_log_text.hpp"
#include "viewers/line_list.hpp"
#include "viewers/search.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* ErrorLogName = "ERRORS.LOG";
constexpr int FrameLeft = 18, FrameTop = 3;
constexpr int TextWidth = 40;
constexpr int NotePosition = 48, NoteWidth = 12;
constexpr int SummaryColumn = 11, SummaryLastColumn = 79;

struct ErrorLog {
  std::string FileName;
  ErrorLogText Text;
  platform::WatchId Watch = platform::NoWatch;
  ViewerSearch Search;  // kept across readings of the file
};

void LoadErrorLog(ErrorLog& log) {
  if (bbs::FileFailure failure = ReadErrorLogText(log.FileName, log.Text))
    screen::EndOnFailure(failure);
}

void DrawErrorWindow(const ErrorLog& log) {
  const LineWindow& w = log.Text.Window;
  DrawLineWindow(FrameLeft, FrameTop, 14, 6, w.LineLimit, w.ColumnOffset, w.TopLine, TextWidth,
                 *log.Text.List);
}

// The window shows the file's end: where it opened (the last six lines and
// the trailing line) or further down.
bool AtEnd(const ErrorLogText& text) {
  LinePosition end = text.Window.NodeCount + 1;
  LineUp(ErrorLogPage, end, *text.List);
  return text.Window.TopLine >= end;
}

// A file that is shorter than what was read, or another file in its place:
// read from its start, and shown from its end.
bool Replaced(const platform::FileStamp& was, const platform::FileStamp& now) {
  return !was.Regular || now.Device != was.Device || now.Inode != was.Inode || now.Size < was.Size;
}

// Lines the BBS has added since the file was read. Where it only appended,
// what it added is read on from the old end into the lines on view. Otherwise
// the file is read again beside the lines on view, which it replaces only when
// the whole reading succeeded (a file gone meanwhile, one that cannot be read,
// or too little memory leave the viewer as it was). A window at the end follows
// the new end, as tail -f does; one elsewhere keeps its place. A file that has
// gone, or a directory in its place, changes nothing, as after Alt-D.
void FollowErrorLog(ErrorLog& log) {
  if (!platform::WatchFired(log.Watch)) return;
  const platform::FileStamp stamp = platform::StampOf(log.FileName);
  if (stamp == log.Text.Stamp || !stamp.Regular) return;
  const bool atEnd = AtEnd(log.Text);
  if (ReadAppendedText(log.FileName, stamp, log.Text) == AppendRead::Done) {
    LineWindow& window = log.Text.Window;
    if (atEnd) {
      window.TopLine = window.NodeCount + 1;  // the trailing line
      LineUp(ErrorLogPage, window.TopLine, *log.Text.List);
    }
    ShowErrorSummary(log.Text.Summary);
    DrawErrorWindow(log);
    RedrawSearchMarks(log.Search, log.Text.Window, *log.Text.List, true);
    return;
  }
  ErrorLogText fresh;
  try {
    fresh.List->Budget = MemoryBudget();
    if (ReadErrorLogText(log.FileName, fresh)) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  const LineWindow& was = log.Text.Window;
  LineWindow& window = fresh.Window;
  const bool replaced = Replaced(log.Text.Stamp, fresh.Stamp);
  if (!replaced) {
    if (!atEnd) window.TopLine = std::min(was.TopLine, window.NodeCount + 1);
    window.ColumnOffset = std::min(was.ColumnOffset, window.RightBound);
  }
  FreeLineList(*log.Text.List);
  log.Text = std::move(fresh);
  ShowErrorSummary(log.Text.Summary);
  DrawErrorWindow(log);
  RedrawSearchMarks(log.Search, log.Text.Window, *log.Text.List, !replaced);
}

// The viewer's wait: the clock stands still, the file is followed.
int WaitFollowingTheFile(ErrorLog& log) {
  for (;;) {
    FollowErrorLog(log);
    int key = screen::ReadKeyCode();
    if (key != screen::NoKey) return key;
  }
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
  const bbs::ErrorLogDeletion deletion = bbs::DeleteErrorLog(fileName);
  if (deletion.Failure) screen::EndOnFailure(deletion.Failure);
  if (refused(deletion.Outcome)) return;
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
      SearchKey(log.Search, log.Text.Window, *log.Text.List, key);
      break;
    default:
      return CommonViewerKey(log.Text.Window, *log.Text.List, log.FileName, key);
  }
  return true;
}

// The clock stands still while this viewer waits.
void Browse(ErrorLog& log) {
  for (;;) {
    int key = WaitFollowingTheFile(log);
    ClearSearchMarks(log.Search);
    LinePosition topLine = log.Text.Window.TopLine;
    int columnOffset = log.Text.Window.ColumnOffset;
    if (!HandleKey(log, key)) return;
    if (log.Text.Window.TopLine != topLine || log.Text.Window.ColumnOffset != columnOffset)
      DrawErrorWindow(log);
    ShowSearchMarks(log.Search, log.Text.Window, *log.Text.List);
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

  log.Watch = platform::WatchFile(log.FileName);
  if (!LoadWithinMemory(
          *log.Text.List, [&] { LoadErrorLog(log); }, ErrorLogName)) {
    platform::EndWatch(log.Watch);
    return screen::RestoreScreen(1);
  }
  screen::WriteAt(NotePosition, FrameTop, 0, 6, EdgeLine(NoteWidth));
  ShowErrorSummary(log.Text.Summary);
  log.Search.View = {
      .FirstRow = FrameTop + 2, .ScrollColumn = FrameLeft + 2, .ScrollWidth = TextWidth};
  DrawErrorWindow(log);
  Browse(log);

  platform::EndWatch(log.Watch);
  FreeLineList(*log.Text.List);
  screen::RestoreScreen(1);
}

}  // namespace viewers
