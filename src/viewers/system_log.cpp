// The system log visit viewer. SYSTEM.LOG can hold years of calls, so the search
// streams it once and keeps only the line in hand; only the visit block is stored.
#include "viewers/system_log.hpp"

#include <algorithm>

#include "bbs/state.hpp"
#include "editor/update_list.hpp"
#include "platform/console.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/log_reader.hpp"
#include "viewers/search.hpp"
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

// One viewing: the caller's call, its block and the window over it.
struct Visit {
  std::string Name;
  std::string FileName;
  LineList List;
  LineWindow Window;
  int Cut = SmallestCut;
  VisitCounts Counts;
  ViewerSearch Search;
};

void LoadVisit(LogReader& reader, const std::string& visitLine, Visit& visit) {
  LineWindow& window = visit.Window;
  visit.Cut = CutColumn(visitLine);
  window.LineLimit = 1;
  window.LongestLine = static_cast<int>(visitLine.size());
  window.NodeCount = 1;
  AppendLine(visit.List, ReformatLine(visitLine, visit.Cut));
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(2) + " Loading... ");
  platform::Flush();  // the note must show while the file is read
  bbs::ReadVisitBlock(reader, visitLine, LineMaxLength, visit.Counts, [&](std::string_view line) {
    ++window.LineLimit;
    ++window.NodeCount;
    window.LongestLine = std::max(window.LongestLine, static_cast<int>(line.size()));
    AppendLine(visit.List, ReformatLine(line, visit.Cut));
  });
  EndOnReaderFailure(reader);
  if (LogEnded(reader)) ++window.LineLimit;
}

// The largest ColumnOffset: the right part then ends at character max(L + 4, 72).
int VisitRightBound(int longest, int cut) {
  int m = std::max(longest + 4, TextColumns);
  if (m > cut) m -= cut;
  return m - (TextColumns - cut) + 1;
}

void DrawRightPart(const Visit& visit) {
  const LineWindow& w = visit.Window;
  DrawLineWindow(visit.Cut + 2, FrameTop, 14, 1, w.LineLimit, visit.Cut + w.ColumnOffset, w.TopLine,
                 TextColumns - visit.Cut, visit.List);
}

void DrawBothParts(const Visit& visit) {
  const LineWindow& w = visit.Window;
  DrawLineWindow(FrameLeft, FrameTop, 15, 1, w.LineLimit, 1, w.TopLine, visit.Cut - 2, visit.List);
  DrawRightPart(visit);
}

// Where the two parts show a stored line, for the search: the file's line is
// searched across the cut, without the "-- " put in there.
SearchView SearchViewOf(int cut) {
  return {.FirstRow = FrameTop + 2,
          .FixedColumn = FrameLeft + 2,
          .FixedWidth = cut - 2,
          .ScrollColumn = cut + 4,
          .ScrollBase = cut,
          .ScrollWidth = TextColumns - cut,
          .SeparatorCut = cut,
          .ClockRuns = true};
}

std::string BottomEdgeText(const std::string& date, const std::string& logOn,
                           const std::string& logOff, const std::string& name) {
  std::string shown = screen::Cut(name, NameShown);
  shown.resize(NameField, ' ');
  return " From " + logOn + " to " + logOff + " in " + date + " the caller was " + shown;
}

void ShowSystemLogHelp() {
  ShowHelpBox(
      17, 63,
      {"Alt-A -- Print the whole system log", "Alt-N -- Send form feed to printer",
       "Alt-P -- Print this page of system log", "Alt-U -- Add name to \"users to update\" list",
       "Keys to scroll system log window:"},
      true);
}

// Acts on one key; false when the viewer is to close.
bool HandleKey(Visit& visit, int key) {
  switch (key) {
    case '?':
      ShowSystemLogHelp();
      break;
    case screen::KeyAltU:
      editor::ToggleUpdateEntry(visit.Name);
      break;
    case KeySearch:
    case KeyNextMatch:
    case KeyPreviousMatch:
      SearchKey(visit.Search, visit.Window, visit.List, key);
      break;
    default:
      return CommonViewerKey(visit.Window, visit.List, visit.FileName, key);
  }
  return true;
}

void Browse(Visit& visit) {
  for (;;) {
    int key = WaitForKey(true);
    ClearSearchMarks(visit.Search);
    LinePosition topLine = visit.Window.TopLine;
    int columnOffset = visit.Window.ColumnOffset;
    if (!HandleKey(visit, key)) return;
    if (visit.Window.TopLine != topLine)
      DrawBothParts(visit);
    else if (visit.Window.ColumnOffset != columnOffset)
      DrawRightPart(visit);
    ShowSearchMarks(visit.Search, visit.Window, visit.List);
  }
}

// Shows a message inside the frame, then closes the viewer.
void CloseWithMessage(const std::string& text) {
  screen::WindowMessage(FrameLeft, FrameTop, 14, 1, text);
  screen::RestoreScreen(1);
}

}  // namespace

void WriteCount(std::uint64_t count) {
  if (count != 0) screen::HighIntensity();
  screen::WriteText(std::to_string(count));
  if (count != 0) screen::LowIntensity();
}

void ShowVisitCounts(const VisitCounts& counts) {
  screen::SetColours(15, 1);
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
  visit.Name = name;
  visit.FileName = bbs::NodeFile(LogName);
  const bbs::VisitKeys keys = bbs::KeysOfVisit(date, logOn, logOff, name);
  screen::SaveScreen(1);

  screen::SetColours(15, 1);
  screen::DrawTitledBox(3, 3, 78, 20, " System Log ");
  screen::WriteDataAt(6, 20, 15, 3, BottomEdgeText(date, logOn, logOff, name));

  screen::FileExists(visit.FileName);
  if (!screen::FileFound) return CloseWithMessage("SYSTEM.LOG not found!");

  screen::WriteAt(NotePosition, FrameTop, 15, 1, " Searching... ");
  platform::Flush();  // the note must show while the file is read
  LogReader reader;
  OpenLog(reader, visit.FileName, SearchBlockSize);
  std::string visitLine;
  bool found = bbs::FindVisit(reader, keys, visitLine);
  EndOnReaderFailure(reader);
  if (!found) {
    CloseLog(reader);
    screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));
    return CloseWithMessage("Information not found!");
  }
  if (!LoadWithinMemory(
          visit.List, [&] { LoadVisit(reader, visitLine, visit); }, LogName))
    return screen::RestoreScreen(1);
  CloseLog(reader);
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));

  LineWindow& window = visit.Window;
  window.RightBound = VisitRightBound(window.LongestLine, visit.Cut);
  window.Page = 7;
  window.TopLine = 1;
  ShowVisitCounts(visit.Counts);
  visit.Search.View = SearchViewOf(visit.Cut);
  DrawBothParts(visit);
  Browse(visit);

  FreeLineList(visit.List);
  screen::RestoreScreen(1);
}

}  // namespace viewers
