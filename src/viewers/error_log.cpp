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
#include "viewers/viewer.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* ErrorLogName = "ERRORS.LOG";
constexpr int FrameLeft = 18, FrameTop = 3;
constexpr int TextWidth = 40;
constexpr int NotePosition = 48, NoteWidth = 12;
constexpr int SummaryColumn = 11, SummaryLastColumn = 79;

struct ErrorLog {
  Viewer View;
  ErrorLogText Text;
};

void LoadErrorLog(ErrorLog& log) {
  if (bbs::FileFailure failure = ReadErrorLogText(log.View.FileName, log.Text))
    screen::EndOnFailure(failure);
}

void DrawErrorWindow(const Viewer& viewer) {
  const LineWindow& w = ShownWindow(viewer);
  DrawLineWindow(FrameLeft, FrameTop, 14, 6, w.LineLimit, w.ColumnOffset, w.TopLine, TextWidth,
                 ShownList(viewer), MarkOf(viewer.Search, ShownList(viewer)));
}

// Where the window shows the file's end: as it opened, the last six lines and
// the trailing line.
LinePosition EndPlace(const ErrorLogText& text) {
  LinePosition end = text.Window.NodeCount + 1;
  LineUp(ErrorLogPage, end, *text.List);
  return end;
}

// The viewer's lists and window are the reading's, which a new one replaces.
void TakeText(ErrorLog& log) {
  log.View.Lines = log.Text.List.get();
  log.View.Window = &log.Text.Window;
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
ReadOnResult FollowErrorLog(ErrorLog& log) {
  const std::string& fileName = log.View.FileName;
  const platform::FileStamp stamp = platform::StampOf(fileName);
  if (stamp == log.Text.Stamp || !stamp.Regular) return {};
  const bool atEnd = log.Text.Window.TopLine >= EndPlace(log.Text);
  const LinePosition countBefore = log.Text.List->Count;
  const bool halfLine = log.Text.End.HalfLine;
  if (ReadAppendedText(fileName, stamp, log.Text) == AppendRead::Done) {
    if (atEnd) log.Text.Window.TopLine = EndPlace(log.Text);
    ShowErrorSummary(log.Text.Summary);
    // The trailing line, and a half line, were read again with what followed.
    return {FileChange::Appended, countBefore - (halfLine ? 1 : 0)};
  }
  ErrorLogText fresh;
  try {
    fresh.List->Budget = MemoryBudget();
    if (ReadErrorLogText(fileName, fresh)) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  const LineWindow& was = log.Text.Window;
  LineWindow& window = fresh.Window;
  const bool replaced = Replaced(log.Text.Stamp, fresh.Stamp);
  if (!replaced) {
    if (!atEnd) window.TopLine = std::min(was.TopLine, window.NodeCount + 1);
    window.ColumnOffset = std::min(was.ColumnOffset, window.RightBound);
  }
  const LinePosition firstNew = FirstDifferentLine(*log.Text.List, *fresh.List);
  FreeLineList(*log.Text.List);
  log.Text = std::move(fresh);
  TakeText(log);
  ShowErrorSummary(log.Text.Summary);
  if (replaced) return {FileChange::Replaced, 0};
  return {FileChange::Appended, firstNew};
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

Reaction DeleteKey(Viewer& viewer, int) {
  DeleteErrorLog(viewer.FileName);
  return Reaction::Stay;
}

const std::vector<ViewerKey>& ErrorLogKeys() {
  static const std::vector<ViewerKey> keys = {
      {{screen::KeyAltA}, "Alt-A -- Print the whole error log", PrintAllKey},
      {{screen::KeyAltD}, "Alt-D -- Delete error log", DeleteKey},
      {{screen::KeyAltN}, "Alt-N -- Send form feed to printer", FormFeedKey},
      {{screen::KeyAltP}, "Alt-P -- Print this page of error log", PrintPageKey},
  };
  return keys;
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
  Viewer& viewer = log.View;
  viewer.FileName = bbs::NodeFile(ErrorLogName);
  screen::SaveScreen(1);
  screen::SetColours(0, 6);
  screen::DrawTitledBox(18, 3, 63, 20, " Error Log ");
  screen::WriteAt(NotePosition, FrameTop, 0, 6, " Loading... ");
  platform::Flush();  // the note must show while the file is read

  viewer.Watch = platform::WatchFile(viewer.FileName);
  if (!LoadWithinMemory(
          *log.Text.List, [&] { LoadErrorLog(log); }, ErrorLogName)) {
    platform::EndWatch(viewer.Watch);
    return screen::RestoreScreen(1);
  }
  screen::WriteAt(NotePosition, FrameTop, 0, 6, EdgeLine(NoteWidth));
  ShowErrorSummary(log.Text.Summary);
  // The clock stands still while this viewer waits.
  viewer.ClockRuns = false;
  viewer.HelpLeft = 20;
  viewer.HelpRight = 60;
  viewer.ScrollHeading = "Keys to scroll error log window:";
  viewer.Keys = &ErrorLogKeys();
  viewer.TrailingLines = 1;
  TakeText(log);
  viewer.Search.View.ScrollWidth = TextWidth;
  viewer.Ops.Draw = DrawErrorWindow;
  viewer.Ops.ReadOn = [&](Viewer&) { return FollowErrorLog(log); };
  viewer.Ops.EndTop = [&](const Viewer&) { return EndPlace(log.Text); };
  RunViewer(viewer);
}

}  // namespace viewers
