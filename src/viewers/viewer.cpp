// The viewers' one key loop. A key acts on the lines on view (the filter's when
// one is on), the loop draws what the key changed and the status line's note;
// while it waits it draws the clock (where the viewer has one) and reads on in
// the file when the BBS wrote to it.
#include "viewers/viewer.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "editor/update_list.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"

namespace viewers {
namespace {

constexpr int HelpTop = 13, HelpBottom = 23;
// The rows of a help box's lines: the design's four key rows, its heading for
// the scrolling keys and the arrows, then the search row under them.
constexpr std::array<int, 4> KeyRows = {15, 16, 17, 18};
constexpr int HeadingRow = 20, ArrowsRow = 21, SearchRow = 22;
// The box of h fills the same rows.
constexpr std::array<int, 7> MoreRows = {15, 16, 17, 18, HeadingRow, ArrowsRow, SearchRow};
constexpr int KeyFilter = '&', KeyPosition = '=', KeyMoreHelp = 'h';
constexpr const char* FilterQuestion = " Filter: ";

Reaction ShowMainHelp(Viewer& viewer, int keyCode);
Reaction ShowMoreHelp(Viewer& viewer, int keyCode);

void ShowStatusClock() {
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
}

Reaction CloseKey(Viewer&, int) {
  return Reaction::Close;
}

Reaction ScrollingKey(Viewer& viewer, int keyCode) {
  ScrollKey(ShownWindow(viewer), ShownList(viewer), keyCode);
  return Reaction::Stay;
}

Reaction SearchingKey(Viewer& viewer, int keyCode) {
  SearchKey(viewer.Search, ShownWindow(viewer), ShownList(viewer), keyCode);
  return Reaction::Stay;
}

// The last line of the file's on view (the filter's lines are all the file's).
LinePosition LastFileLine(const Viewer& viewer) {
  const LinePosition last = LastShownLine(ShownWindow(viewer), ShownList(viewer));
  return viewer.Filter.Text.empty() ? std::max<LinePosition>(0, last - viewer.TrailingLines) : last;
}

// The top line of the last page full of the file's lines.
LinePosition LastPageTop(const Viewer& viewer) {
  return std::max<LinePosition>(1, LastFileLine(viewer) - WindowRows + 1);
}

LinePosition EndTopOf(const Viewer& viewer) {
  if (viewer.Filter.Text.empty() && viewer.Ops.EndTop) return viewer.Ops.EndTop(viewer);
  return LastPageTop(viewer);
}

Reaction FollowKey(Viewer& viewer, int keyCode) {
  if (!viewer.Ops.ReadOn) return Reaction::Stay;
  if (keyCode == screen::KeyAltF && LastSearchText.empty()) {
    viewer.Note = " Esc F waits for the search text: / asks for one first";
    return Reaction::Stay;
  }
  ShownWindow(viewer).TopLine = EndTopOf(viewer);
  viewer.Following = true;
  viewer.UntilMatch = keyCode == screen::KeyAltF;
  return Reaction::Stay;
}

Reaction FirstLineKey(Viewer& viewer, int) {
  ShownWindow(viewer).TopLine = 1;
  return Reaction::Stay;
}

Reaction LastPageKey(Viewer& viewer, int) {
  ShownWindow(viewer).TopLine = LastPageTop(viewer);
  return Reaction::Stay;
}

// Space goes down a window's height, but not past the last full page; b goes up.
Reaction WindowPageKey(Viewer& viewer, int keyCode) {
  LineWindow& window = ShownWindow(viewer);
  const LineList& list = ShownList(viewer);
  if (keyCode == 'b') {
    LineUp(WindowRows, window.TopLine, list);
  } else {
    const LinePosition last = std::max(window.TopLine, LastPageTop(viewer));
    LineDown(WindowRows, window.TopLine, list);
    window.TopLine = std::min(window.TopLine, last);
  }
  return Reaction::Stay;
}

Reaction PositionKey(Viewer& viewer, int) {
  const LineWindow& window = ShownWindow(viewer);
  const LinePosition last = LastFileLine(viewer);
  if (last < 1) {
    viewer.Note = " No lines";
    return Reaction::Stay;
  }
  const LinePosition top = std::min(window.TopLine, last);
  const LinePosition bottom = std::min(top + WindowRows - 1, last);
  viewer.Note = " Lines " + std::to_string(top) + "-" + std::to_string(bottom) + " of " +
                std::to_string(last) + " (" + std::to_string(bottom * 100 / last) + "%)";
  return Reaction::Stay;
}

void StopFilter(Viewer& viewer) {
  ViewerFilter& filter = viewer.Filter;
  if (filter.Text.empty()) return;
  // The file's window opens where the filter's top line is in the file.
  const LinePosition top = filter.Window.TopLine;
  if (top >= 1 && top <= static_cast<LinePosition>(filter.Positions.size()))
    viewer.Window->TopLine = filter.Positions[static_cast<std::size_t>(top - 1)];
  filter.Text.clear();
  filter.Positions.clear();
  FreeLineList(filter.List);
}

// The lines that hold the text, copied into the filter's list; false when
// there is not the memory for them (the filter is then off).
bool BuildFilter(Viewer& viewer, const std::string& text, LinePosition fileTop) {
  ViewerFilter& filter = viewer.Filter;
  const LineList& lines = *viewer.Lines;
  const LinePosition previousTop = filter.Window.TopLine;
  const bool wasOn = !filter.Text.empty();
  FreeLineList(filter.List);
  filter.Text = text;
  filter.Positions = MatchingLines(lines, LastShownLine(*viewer.Window, lines),
                                   viewer.Search.View.SeparatorCut, MakePattern(text));
  try {
    filter.List.Budget = MemoryBudget();
    for (LinePosition position : filter.Positions) AppendLine(filter.List, TextOf(lines, position));
  } catch (const std::bad_alloc&) {
    filter.Text.clear();
    filter.Positions.clear();
    FreeLineList(filter.List);
    viewer.Note = " Not enough memory to filter the lines";
    return false;
  }
  const auto count = static_cast<LinePosition>(filter.Positions.size());
  LineWindow& window = filter.Window;
  window = *viewer.Window;
  window.LineLimit = count + 1;
  window.NodeCount = count;
  if (wasOn) {
    window.TopLine = std::clamp<LinePosition>(previousTop, 1, std::max<LinePosition>(count, 1));
  } else {
    // The first matching line at or below the file's top line.
    auto at = std::lower_bound(filter.Positions.begin(), filter.Positions.end(), fileTop);
    window.TopLine = std::clamp<LinePosition>(at - filter.Positions.begin() + 1, 1,
                                              std::max<LinePosition>(count, 1));
  }
  return true;
}

Reaction FilterKey(Viewer& viewer, int) {
  std::string text;
  if (!AskText(FilterQuestion, "", text)) return Reaction::Stay;
  ForgetMatch(viewer.Search);
  StopFilter(viewer);
  if (!text.empty()) BuildFilter(viewer, text, viewer.Window->TopLine);
  return Reaction::Redraw;
}

// The keys every viewer has, after its own. The first two help rows end the
// '?' box; the others fill the box of h.
const std::vector<ViewerKey>& SharedKeys() {
  static const std::vector<ViewerKey> keys = {
      {{screen::KeyUp, screen::KeyDown, screen::KeyPgUp, screen::KeyPgDn, screen::KeyHome,
        screen::KeyEnd, screen::KeyLeft, screen::KeyRight},
       "\x18 \x19 \x1B \x1A Home End PgUp PgDn",
       ScrollingKey},
      {{KeySearch, KeyNextMatch, KeyPreviousMatch},
       "/ n N -- Search, next and previous",
       SearchingKey},
      {{'F'}, "F -- Follow the end of the file", FollowKey},
      {{screen::KeyAltF}, "Esc F -- Follow until a line matches", FollowKey},
      {{KeyFilter}, "& -- Show only the lines with a text", FilterKey},
      {{KeyPosition}, "= -- Where the window is in the lines", PositionKey},
      {{'q'}, "q -- Close the window, as Esc does", CloseKey},
      {{'g'}, "g G -- First line, last full page", FirstLineKey},
      {{'G'}, nullptr, LastPageKey},
      {{screen::KeySpace, 'b'}, "Space b -- Page down, page up", WindowPageKey},
      {{'?'}, nullptr, ShowMainHelp},
      {{KeyMoreHelp}, nullptr, ShowMoreHelp},
      {{screen::KeyEnter, screen::KeyEsc}, nullptr, CloseKey},
  };
  return keys;
}

const ViewerKey* FindKey(const std::vector<ViewerKey>& table, int keyCode) {
  for (const ViewerKey& key : table)
    if (std::find(key.Codes.begin(), key.Codes.end(), keyCode) != key.Codes.end()) return &key;
  return nullptr;
}

Reaction Dispatch(Viewer& viewer, int keyCode) {
  if (viewer.Keys)
    if (const ViewerKey* key = FindKey(*viewer.Keys, keyCode)) return key->Act(viewer, keyCode);
  if (const ViewerKey* key = FindKey(SharedKeys(), keyCode)) return key->Act(viewer, keyCode);
  return Reaction::Stay;
}

// The help rows of a table, in its order.
std::vector<const char*> HelpTexts(const std::vector<ViewerKey>& table) {
  std::vector<const char*> texts;
  for (const ViewerKey& key : table)
    if (key.Help) texts.push_back(key.Help);
  return texts;
}

// A line of a help box and its row.
struct HelpLine {
  int Row;
  const char* Text;
};

// A help box with its lines; closes on any key.
void ShowKeysBox(const Viewer& viewer, const std::vector<HelpLine>& lines) {
  screen::SaveScreen(2);
  screen::SetColours(9, 1);
  screen::DrawBox(viewer.HelpLeft, HelpTop, viewer.HelpRight, HelpBottom);
  screen::SetColours(11, 1);
  for (const HelpLine& line : lines) {
    screen::MoveCursor(viewer.HelpLeft + 2, line.Row);
    screen::WriteText(line.Text);
  }
  WaitForKey(viewer.ClockRuns);
  screen::RestoreScreen(2);
}

// '?': the viewer's own four rows, the heading, and the scrolling and search rows.
Reaction ShowMainHelp(Viewer& viewer, int) {
  std::vector<HelpLine> lines;
  const std::vector<const char*> own =
      viewer.Keys ? HelpTexts(*viewer.Keys) : std::vector<const char*>{};
  for (std::size_t i = 0; i < own.size() && i < KeyRows.size(); ++i)
    lines.push_back({KeyRows[i], own[i]});
  lines.push_back({HeadingRow, viewer.ScrollHeading.c_str()});
  const std::vector<const char*> shared = HelpTexts(SharedKeys());
  lines.push_back({ArrowsRow, shared[0]});
  lines.push_back({SearchRow, shared[1]});
  ShowKeysBox(viewer, lines);
  return Reaction::Stay;
}

// h: the keys as in less, on the rows of the same box.
Reaction ShowMoreHelp(Viewer& viewer, int) {
  std::vector<HelpLine> lines;
  const std::vector<const char*> shared = HelpTexts(SharedKeys());
  for (std::size_t i = 2; i < shared.size() && i - 2 < MoreRows.size(); ++i)
    lines.push_back({MoreRows[i - 2], shared[i]});
  ShowKeysBox(viewer, lines);
  return Reaction::Stay;
}

// ---- the status line ----

void RestoreStatus(Viewer& viewer) {
  if (!viewer.Status.Shown) return;
  std::memcpy(&platform::ScreenMemory[platform::CellIndex(1, screen::StatusRow)],
              viewer.Status.Under.data(), viewer.Status.Under.size());
  viewer.Status.Shown = false;
  // The copy brought back the clock as it was.
  if (viewer.ClockRuns) screen::ClockRedraw = true;
}

std::string StandingNote(const Viewer& viewer) {
  if (viewer.UntilMatch) return " Following until a line holds: " + LastSearchText;
  if (viewer.Following) return " Following the end of the file (any key stops)";
  if (!viewer.Filter.Text.empty())
    return " Filter \"" + viewer.Filter.Text +
           "\": " + std::to_string(viewer.Filter.Positions.size()) + " of " +
           std::to_string(std::max<LinePosition>(
               0, LastShownLine(*viewer.Window, *viewer.Lines) - viewer.TrailingLines)) +
           " lines";
  return {};
}

void ShowStatus(Viewer& viewer) {
  std::string text = !viewer.Search.Note.empty() ? viewer.Search.Note : viewer.Note;
  if (text.empty()) text = StandingNote(viewer);
  if (text.empty()) return RestoreStatus(viewer);
  if (!viewer.Status.Shown)
    std::memcpy(viewer.Status.Under.data(),
                &platform::ScreenMemory[platform::CellIndex(1, screen::StatusRow)],
                viewer.Status.Under.size());
  viewer.Status.Shown = true;
  WriteStatusNote(text);
}

// ---- following the file ----

// How the window stands to the end of the lines before new ones come.
enum class EndHold { None, End, LastPage };

EndHold HoldOf(const Viewer& viewer) {
  const LineWindow& window = ShownWindow(viewer);
  if (viewer.Following || window.TopLine >= EndTopOf(viewer)) return EndHold::End;
  if (window.TopLine == LastPageTop(viewer)) return EndHold::LastPage;
  return EndHold::None;
}

// Esc F: the first new line that holds the search text stops the following,
// rings the bell and is marked. Only the new lines are looked at: a few, as
// the BBS writes them.
void LookForMatch(Viewer& viewer, LinePosition firstNew) {
  const SearchPattern pattern = MakePattern(LastSearchText);
  const int cut = viewer.Search.View.SeparatorCut;
  const LineList& lines = *viewer.Lines;
  MatchPlace place;
  for (LinePosition line = std::max<LinePosition>(firstNew, 1);
       line <= LastShownLine(*viewer.Window, lines) && place.Line == 0; ++line) {
    const std::size_t at = FindInLine(pattern, FileLineOf(TextOf(lines, line), cut), 0);
    if (at != NoMatch) place = {line, at};
  }
  if (place.Line == 0) return;
  if (!viewer.Filter.Text.empty()) {
    const auto& positions = viewer.Filter.Positions;
    auto at = std::lower_bound(positions.begin(), positions.end(), place.Line);
    if (at == positions.end() || *at != place.Line) return;
    place.Line = at - positions.begin() + 1;
  }
  viewer.Following = viewer.UntilMatch = false;
  MarkFound(viewer.Search, place, pattern.Folded.size());
  LineWindow& window = ShownWindow(viewer);
  if (place.Line < window.TopLine || place.Line >= window.TopLine + WindowRows)
    window.TopLine = place.Line;
  viewer.Note = " Found: " + LastSearchText;
  platform::Bell();
}

void ReadOnInFile(Viewer& viewer) {
  if (!viewer.Ops.ReadOn) return;
  if (!(viewer.Ops.Changed ? viewer.Ops.Changed(viewer) : platform::WatchFired(viewer.Watch)))
    return;
  const EndHold hold = HoldOf(viewer);
  const ReadOnResult result = viewer.Ops.ReadOn(viewer);
  if (result.Change == FileChange::None) return;
  if (result.Change == FileChange::Replaced) ForgetMatch(viewer.Search);
  // The filter's lines are found again; a match in them keeps its place, as
  // lines only come after it, unless the filter had to go.
  if (!viewer.Filter.Text.empty() && !BuildFilter(viewer, viewer.Filter.Text, 1))
    ForgetMatch(viewer.Search);
  LineWindow& window = ShownWindow(viewer);
  if (hold == EndHold::End) window.TopLine = EndTopOf(viewer);
  if (hold == EndHold::LastPage) window.TopLine = LastPageTop(viewer);
  if (viewer.UntilMatch && result.Change == FileChange::Appended)
    LookForMatch(viewer, result.FirstNew);
  viewer.Ops.Draw(viewer);
  ShowStatus(viewer);
}

int WaitInViewer(Viewer& viewer) {
  for (;;) {
    if (viewer.ClockRuns) ShowStatusClock();
    ReadOnInFile(viewer);
    int key = screen::ReadKeyCode();
    if (key != screen::NoKey) return key;
  }
}

}  // namespace

LineList& ShownList(Viewer& viewer) {
  return viewer.Filter.Text.empty() ? *viewer.Lines : viewer.Filter.List;
}
LineWindow& ShownWindow(Viewer& viewer) {
  return viewer.Filter.Text.empty() ? *viewer.Window : viewer.Filter.Window;
}
const LineList& ShownList(const Viewer& viewer) {
  return viewer.Filter.Text.empty() ? *viewer.Lines : viewer.Filter.List;
}
const LineWindow& ShownWindow(const Viewer& viewer) {
  return viewer.Filter.Text.empty() ? *viewer.Window : viewer.Filter.Window;
}

LinePosition LastShownLine(const LineWindow& window, const LineList& list) {
  return std::min(window.LineLimit - 1, list.Count);
}

void RunViewer(Viewer& viewer) {
  viewer.Ops.Draw(viewer);
  for (;;) {
    const int key = WaitInViewer(viewer);
    // The marks and the note of the last key go before this one acts.
    viewer.Search.Note.clear();
    viewer.Note.clear();
    viewer.Following = viewer.UntilMatch = false;
    RestoreStatus(viewer);
    if (viewer.Search.Marked) {
      viewer.Search.Marked = false;
      viewer.Ops.Draw(viewer);
    }
    const LineWindow before = ShownWindow(viewer);
    const Reaction reaction = Dispatch(viewer, key);
    if (reaction == Reaction::Close) break;
    const LineWindow& after = ShownWindow(viewer);
    if (reaction == Reaction::Redraw || after.TopLine != before.TopLine || viewer.Search.Marked)
      viewer.Ops.Draw(viewer);
    else if (after.ColumnOffset != before.ColumnOffset)
      (viewer.Ops.DrawSideways ? viewer.Ops.DrawSideways : viewer.Ops.Draw)(viewer);
    ShowStatus(viewer);
  }
  RestoreStatus(viewer);
  StopFilter(viewer);
  platform::EndWatch(viewer.Watch);
  viewer.Watch = platform::NoWatch;
  FreeLineList(*viewer.Lines);
  screen::RestoreScreen(1);
}

int WaitForKey(bool clockRuns) {
  for (;;) {
    if (clockRuns) ShowStatusClock();
    int key = screen::ReadKeyCode();
    if (key != screen::NoKey) return key;
  }
}

LinePosition FirstDifferentLine(const LineList& was, const LineList& now) {
  const LinePosition common = std::min(was.Count, now.Count);
  for (LinePosition line = 1; line <= common; ++line)
    if (TextOf(was, line) != TextOf(now, line)) return line;
  return common + 1;
}

ReadOnResult ReadBlockAgain(
    FollowedBlock& block, const std::string& fileName, LineList& list, LineWindow& window,
    const std::function<void(bbs::TextReader& reader, LineList& list, LineWindow& window)>& read,
    const std::function<void(LineWindow& window)>& fit) {
  const platform::FileStamp stamp = platform::StampOf(fileName);
  if (stamp == block.Stamp || !stamp.Regular) return {};
  const platform::FileStamp was = block.Stamp;
  block.Stamp = stamp;
  if (stamp.Device != was.Device || stamp.Inode != was.Inode || stamp.Size < was.Size) return {};
  LineList fresh;
  LineWindow freshWindow = window;
  try {
    bbs::TextReader reader;
    if (!bbs::OpenText(reader, fileName) || !bbs::SeekText(reader, block.Start)) return {};
    fresh.Budget = MemoryBudget();
    read(reader, fresh, freshWindow);
    if (reader.Failure) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  const LinePosition firstNew = FirstDifferentLine(list, fresh);
  if (firstNew > fresh.Count && fresh.Count == list.Count &&
      freshWindow.LineLimit == window.LineLimit)
    return {};
  fit(freshWindow);
  freshWindow.TopLine = std::min(freshWindow.TopLine, std::max<LinePosition>(fresh.Count, 1));
  freshWindow.ColumnOffset = std::min(freshWindow.ColumnOffset, freshWindow.RightBound);
  FreeLineList(list);
  list = std::move(fresh);
  window = freshWindow;
  return {FileChange::Appended, firstNew};
}

Reaction PrintAllKey(Viewer& viewer, int) {
  PrintAll(ShownWindow(viewer), ShownList(viewer), viewer.FileName);
  return Reaction::Stay;
}

Reaction PrintPageKey(Viewer& viewer, int) {
  PrintPage(ShownWindow(viewer), ShownList(viewer), viewer.FileName);
  return Reaction::Stay;
}

Reaction FormFeedKey(Viewer&, int) {
  SendFormFeed();
  return Reaction::Stay;
}

Reaction UpdateListKey(Viewer& viewer, int) {
  editor::ToggleUpdateEntry(viewer.Name);
  return Reaction::Stay;
}

}  // namespace viewers
