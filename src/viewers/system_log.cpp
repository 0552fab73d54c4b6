// The system log visit viewer. SYSTEM.LOG can hold years of calls, so the search
// streams it once and keeps only the line in hand; only the visit block is stored.
#include "viewers/system_log.hpp"

#include <algorithm>
#include <new>

#include "bbs/state.hpp"
#include "platform/console.hpp"
#include "platform/watch.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/log_reader.hpp"
#include "viewers/search.hpp"
#include "viewers/viewer.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* LogName = "SYSTEM.LOG";
constexpr int FrameLeft = 3, FrameTop = 3;
constexpr int TextColumns = 72;  // window columns 5 to 76, the cut column included
constexpr int SmallestCut = 14;
constexpr int NotePosition = 61;  // " Searching... " and " Loading... " on the top edge
constexpr int NoteWidth = 14;
constexpr std::size_t NameShown = 21, NameField = 22;
// The search reads in blocks as cat does: half the reads of the common block,
// each still well within the processor's cache.
constexpr std::size_t SearchBlockSize = 128 * 1024;

// One viewing: the caller's call, its block and the window over it, and where
// the block starts in the file, to read it again as the BBS adds to it.
struct Visit {
  Viewer View;
  LineList List;
  LineWindow Window;
  int Cut = SmallestCut;
  VisitCounts Counts;
  std::string VisitLine;
  FollowedBlock Block;  // starts just after the visit line
};

// Reads the block behind the visit line into an empty list (the reader stands
// at its start); a failed read is left in the reader.
void ReadBlock(bbs::TextReader& reader, const std::string& visitLine, LineList& list,
               LineWindow& window, VisitCounts& counts, int cut) {
  window.LineLimit = 1;
  window.LongestLine = static_cast<int>(visitLine.size());
  window.NodeCount = 1;
  AppendLine(list, ReformatLine(visitLine, cut));
  bbs::ReadVisitBlock(reader, visitLine, LineMaxLength, counts, [&](std::string_view line) {
    ++window.LineLimit;
    ++window.NodeCount;
    window.LongestLine = std::max(window.LongestLine, static_cast<int>(line.size()));
    AppendLine(list, ReformatLine(line, cut));
  });
  if (!reader.Failure && bbs::TextEnded(reader)) ++window.LineLimit;
}

// The largest ColumnOffset: the right part then ends at character max(L + 4, 72).
int VisitRightBound(int longest, int cut) {
  // With a cut of 14, a longest line of 100 gives 104 - 14 = 90 and a bound of 90 - 58 + 1 = 33;
  // the right part then shows characters 47 to 104. A longest line of 60 gives the bound 1, so
  // there is nothing to scroll.
  int m = std::max(longest + 4, TextColumns);
  if (m > cut) m -= cut;
  return m - (TextColumns - cut) + 1;
}

void LoadVisit(LogReader& reader, Visit& visit) {
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(2) + " Loading... ");
  platform::Flush();  // the note must show while the file is read
  visit.Block.Start = bbs::TextOffset(reader);
  ReadBlock(reader, visit.VisitLine, visit.List, visit.Window, visit.Counts, visit.Cut);
  EndOnReaderFailure(reader);
}

void DrawRightPart(const Visit& visit) {
  const Viewer& viewer = visit.View;
  const LineWindow& w = ShownWindow(viewer);
  DrawLineWindow(visit.Cut + 2, FrameTop, 14, 1, w.LineLimit, visit.Cut + w.ColumnOffset, w.TopLine,
                 TextColumns - visit.Cut, ShownList(viewer),
                 MarkOf(viewer.Search, ShownList(viewer)));
}

void DrawBothParts(const Visit& visit) {
  const Viewer& viewer = visit.View;
  const LineWindow& w = ShownWindow(viewer);
  DrawLineWindow(FrameLeft, FrameTop, 15, 1, w.LineLimit, 1, w.TopLine, visit.Cut - 2,
                 ShownList(viewer), MarkOf(viewer.Search, ShownList(viewer)));
  DrawRightPart(visit);
}

// The BBS wrote to SYSTEM.LOG: the visit still being written grows at the
// bottom, and its counts are counted again with it.
ReadOnResult ReadVisitOn(Visit& visit) {
  VisitCounts counts;
  const ReadOnResult result = ReadBlockAgain(
      visit.Block, visit.View.FileName, visit.List, visit.Window,
      [&](bbs::TextReader& reader, LineList& list, LineWindow& window) {
        counts = {};
        ReadBlock(reader, visit.VisitLine, list, window, counts, visit.Cut);
      },
      [&](LineWindow& window) {
        window.RightBound = VisitRightBound(window.LongestLine, visit.Cut);
      });
  if (result.Change == FileChange::None) return result;
  visit.Counts = counts;
  ShowVisitCounts(visit.Counts);
  return result;
}

std::string BottomEdgeText(const std::string& date, const std::string& logOn,
                           const std::string& logOff, const std::string& name) {
  std::string shown = screen::Cut(name, NameShown);
  shown.resize(NameField, ' ');
  return " From " + logOn + " to " + logOff + " in " + date + " the caller was " + shown;
}

const std::vector<ViewerKey>& SystemLogKeys() {
  static const std::vector<ViewerKey> keys = {
      {{screen::KeyAltA}, "Alt-A -- Print the whole system log", PrintAllKey},
      {{screen::KeyAltN}, "Alt-N -- Send form feed to printer", FormFeedKey},
      {{screen::KeyAltP}, "Alt-P -- Print this page of system log", PrintPageKey},
      {{screen::KeyAltU}, "Alt-U -- Add name to \"users to update\" list", UpdateListKey},
  };
  return keys;
}

// Shows a message inside the frame, then closes the viewer.
void CloseWithMessage(const std::string& text) {
  screen::WindowMessage(FrameLeft, FrameTop, 14, 1, text);
  screen::RestoreScreen(1);
}

}  // namespace

// Sets off a count other than zero in high intensity and returns to low for the label that
// follows. It relies on the caller having set low intensity, in which a zero is written.
void WriteCount(std::uint64_t count) {
  if (count != 0) screen::HighIntensity();
  screen::WriteText(std::to_string(count));
  if (count != 0) screen::LowIntensity();
}

void ShowVisitCounts(const VisitCounts& counts) {
  screen::SetColours(15, 1);
  // The window is narrowed to row 22 inside the frame columns so that ClearWindow wipes just that
  // row, then set back to the full screen before the text is placed.
  screen::SetWindow(3, 22, 78, 22);
  screen::ClearWindow();
  screen::SetWindow(1, 1, 80, 25);
  screen::MoveCursor(7, 22);
  screen::SetColours(14, 1);
  screen::LowIntensity();
  screen::WriteText("Messages ");
  WriteCount(counts.MessagesEntered);
  screen::WriteText(" (del ");
  WriteCount(counts.MessagesDeleted);
  screen::WriteText(") --- Downloads ");
  WriteCount(counts.Downloads);
  screen::WriteText(" --- Uploads ");
  WriteCount(counts.Uploads);
  screen::WriteText(" (pvt ");
  WriteCount(counts.PrivateUploads);
  screen::WriteText(") --- Pages ");
  WriteCount(counts.SysopPages);
}

void ViewSystemLog(const std::string& date, const std::string& logOn, const std::string& logOff,
                   const std::string& name) {
  Visit visit;
  Viewer& viewer = visit.View;
  viewer.Name = name;
  viewer.FileName = bbs::NodeFile(LogName);
  const bbs::VisitKeys keys = bbs::KeysOfVisit(date, logOn, logOff, name);
  screen::SaveScreen(1);

  screen::SetColours(15, 1);
  screen::DrawTitledBox(3, 3, 78, 20, " System Log ");
  screen::WriteDataAt(6, 20, 15, 3, BottomEdgeText(date, logOn, logOff, name));

  screen::FileExists(viewer.FileName);
  if (!screen::FileFound) return CloseWithMessage("SYSTEM.LOG not found!");

  screen::WriteAt(NotePosition, FrameTop, 15, 1, " Searching... ");
  platform::Flush();  // the note must show while the file is read
  viewer.Watch = platform::WatchFile(viewer.FileName);
  visit.Block.Stamp = platform::StampOf(viewer.FileName);
  LogReader reader;
  OpenLog(reader, viewer.FileName, SearchBlockSize);
  bool found = bbs::FindVisit(reader, keys, visit.VisitLine);
  EndOnReaderFailure(reader);
  if (!found) {
    CloseLog(reader);
    platform::EndWatch(viewer.Watch);
    screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));
    return CloseWithMessage("Information not found!");
  }
  visit.Cut = CutColumn(visit.VisitLine);
  if (!LoadWithinMemory(
          visit.List, [&] { LoadVisit(reader, visit); }, LogName)) {
    platform::EndWatch(viewer.Watch);
    return screen::RestoreScreen(1);
  }
  CloseLog(reader);
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));

  LineWindow& window = visit.Window;
  window.RightBound = VisitRightBound(window.LongestLine, visit.Cut);
  window.Page = 7;
  window.TopLine = 1;
  ShowVisitCounts(visit.Counts);
  viewer.ClockRuns = true;
  viewer.HelpLeft = 17;
  viewer.HelpRight = 63;
  viewer.ScrollHeading = "Keys to scroll system log window:";
  viewer.Keys = &SystemLogKeys();
  viewer.Lines = &visit.List;
  viewer.Window = &visit.Window;
  // The file's line is searched across the cut, without the "-- " put in there.
  viewer.Search.View = {
      .ScrollBase = visit.Cut, .ScrollWidth = TextColumns - visit.Cut, .SeparatorCut = visit.Cut};
  viewer.Ops.Draw = [&](Viewer&) { DrawBothParts(visit); };
  viewer.Ops.DrawSideways = [&](Viewer&) { DrawRightPart(visit); };
  viewer.Ops.ReadOn = [&](Viewer&) { return ReadVisitOn(visit); };
  RunViewer(viewer);
}

}  // namespace viewers
