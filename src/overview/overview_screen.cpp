// The overview screen. The timeline is a viewer of the shared loop: its keys,
// search, filter and printing are the viewers'; the node rows and the figures
// are drawn again whenever a watched file changes.
#include "overview/overview_screen.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/watch.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/viewer.hpp"

namespace overview {
namespace {

using viewers::LinePosition;

constexpr int TitleRow = 1, HeaderRow = 2, FirstNodeRow = 3, NodeRows = 4;
constexpr int FiguresRow = 7, HourBarRow = 8;
constexpr int BoxLeft = 2, BoxTop = 9, BoxRight = 79, BoxBottom = 24;
constexpr int TextLeft = 3, TextColumns = 76;
constexpr int FirstHourColumn = 7, HourWidth = 3;
// Each node keeps its today and this many events before it for the timeline.
constexpr std::size_t TimelineLimit = 200;

// Code page 437 glyphs.
constexpr char Vertical = '\xB3';
constexpr char UpArrow = '\x18', DownArrow = '\x19';
constexpr char Blocks[] = {'\xB0', '\xB1', '\xB2', '\xDB'};
constexpr char ErrorMark = '\x13';  // "!!"

enum class Focus { Nodes, Timeline };

struct Overview {
  viewers::Viewer View;
  viewers::LineList List;
  viewers::LineWindow Window;
  SystemSnapshot Snapshot;
  std::vector<platform::WatchId> Watches;
  std::vector<std::size_t> ChangedNodes;  // of Snapshot.Nodes, whose files fired
  bool NewUsersChanged = false;
  std::size_t Selected = 0;  // the node under the bar
  std::size_t NodeTop = 0;   // the node in the first node row
  Focus Where = Focus::Nodes;
  LinePosition Cursor = 0;  // the timeline line Enter acts on, kept within the window
  const OverviewActions* Actions = nullptr;
};

std::string Padded(const std::string& text, std::size_t width) {
  std::string padded = text.substr(0, std::min(text.size(), width));
  padded.resize(width, ' ');
  return padded;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Colours in colour mode; the brightness alone on a monochrome screen.
void Colours(int foreground, int background, bool bright) {
  if (screen::ColourMode) return screen::SetColours(foreground, background);
  screen::SetForeground(7);
  screen::SetBackground(0);
  if (bright)
    screen::HighIntensity();
  else
    screen::LowIntensity();
}

// The title and key bars: dark on grey, reverse video on a monochrome screen.
void BarRowColours(int foreground) {
  if (screen::ColourMode) return screen::SetColours(foreground, 7);
  screen::SetForeground(0);
  screen::SetBackground(7);
}

void BarColours() {
  if (screen::ColourMode) return screen::SetColours(15, 4);
  // Reverse video: bold alone is the weight of plain text on many terminals.
  screen::SetForeground(7);
  screen::SetBackground(7);
  screen::HighIntensity();
}

void Put(int column, int row, const std::string& text) {
  screen::MoveCursor(column, row);
  screen::WriteText(text);
}

void PutData(int column, int row, const std::string& text) {
  screen::MoveCursor(column, row);
  screen::WriteGlyphs(text);
}

// ---- the frame ----

void DrawTitle(const SystemSnapshot& snapshot) {
  BarRowColours(1);
  Put(1, TitleRow, std::string(platform::ScreenColumns, ' '));
  Put(2, TitleRow, " Tarnwick System Overview ");
  const auto on = std::count_if(snapshot.Nodes.begin(), snapshot.Nodes.end(),
                                [](const NodeRow& n) { return n.State == NodeState::On; });
  const std::string count = std::to_string(snapshot.Nodes.size()) + " node" +
                            (snapshot.Nodes.size() == 1 ? "" : "s") + ", " + std::to_string(on) +
                            " on now ";
  if (screen::ColourMode) screen::SetForeground(0);
  Put(platform::ScreenColumns - static_cast<int>(count.size()), TitleRow, count);
}

void DrawHeader() {
  Colours(15, 1, true);
  Put(1, HeaderRow, std::string(platform::ScreenColumns, ' '));
  Put(2, HeaderRow, "Node");
  Put(7, HeaderRow, "Now");
  Put(12, HeaderRow, "Caller");
  Put(38, HeaderRow, "Speed");
  Put(57, HeaderRow, "Since / left");
  Put(73, HeaderRow, "Today");
}

void DrawKeyBar() {
  BarRowColours(5);
  screen::MoveCursor(1, screen::StatusRow);
  screen::ClearToLineEnd();
  screen::MoveCursor(2, screen::StatusRow);
  const std::pair<int, std::string> pieces[] = {
      {4, " Tab"},
      {5, " Nodes/Timeline "},
      {8, std::string(1, Vertical)},
      {4, std::string(" ") + UpArrow + DownArrow},
      {5, " Move "},
      {8, std::string(1, Vertical)},
      {4, " Enter"},
      {5, " Open "},
      {8, std::string(1, Vertical)},
      {4, " Esc"},
      {5, " Back "},
      {8, std::string(1, Vertical)},
      {5, " Date   .   Time   :   "},
  };
  for (const auto& [foreground, text] : pieces) screen::WriteColour(foreground, text);
}

// ---- the node rows ----

std::string StateWord(const NodeRow& node) {
  switch (node.State) {
    case NodeState::On:
      return "on";
    case NodeState::Idle:
      return "idle";
    case NodeState::NoCalls:
      return "-";
    case NodeState::Problem:
      return "!";
  }
  return "";
}

void DrawNodeRow(const Overview& o, std::size_t index, int row) {
  const bool bar = index == o.Selected && o.Where == Focus::Nodes;
  if (bar)
    BarColours();
  else
    Colours(7, 1, false);
  Put(1, row, std::string(platform::ScreenColumns, ' '));
  if (index >= o.Snapshot.Nodes.size()) return;
  const NodeRow& node = o.Snapshot.Nodes[index];
  if (!bar) Colours(15, 1, true);
  Put(2, row, RightAligned(std::to_string(node.Number), 4));
  if (node.State == NodeState::Problem) {
    if (!bar) Colours(12, 1, true);
    PutData(7, row, Padded("! " + node.Problem, 72));
    return;
  }
  if (!bar) Colours(node.State == NodeState::On ? 10 : 7, 1, node.State == NodeState::On);
  Put(7, row, StateWord(node));
  if (!bar) Colours(14, 1, node.State == NodeState::On);
  PutData(12, row, Padded(node.Name, 25));
  if (!bar) Colours(11, 1, false);
  PutData(38, row, Padded(node.Speed, 18));
  if (!bar) Colours(7, 1, false);
  const std::string when = node.When.empty()             ? std::string()
                           : node.State == NodeState::On ? "since " + node.When
                                                         : "left " + node.When;
  PutData(57, row, Padded(when, 16));
  if (!bar) Colours(15, 1, true);
  Put(73, row, RightAligned(std::to_string(node.CallsToday), 5));
  if (node.NewErrors) {
    if (!bar) Colours(12, 1, true);
    Put(79, row, std::string(1, ErrorMark));
  }
}

void DrawNodeRows(const Overview& o) {
  for (int i = 0; i < NodeRows; ++i)
    DrawNodeRow(o, o.NodeTop + static_cast<std::size_t>(i), FirstNodeRow + i);
  // More nodes than rows: arrows at the header's end say which way they are.
  Colours(15, 1, true);
  const bool above = o.NodeTop > 0;
  const bool below = o.NodeTop + NodeRows < o.Snapshot.Nodes.size();
  Put(79, HeaderRow, std::string(1, above ? UpArrow : below ? DownArrow : ' '));
  if (above && below) Put(80, HeaderRow, std::string(1, DownArrow));
}

// ---- today's figures ----

void DrawFigures(const DayFigures& day) {
  Colours(14, 1, false);
  Put(1, FiguresRow, std::string(platform::ScreenColumns, ' '));
  screen::MoveCursor(2, FiguresRow);
  const std::pair<int, const char*> figures[] = {
      {day.Calls, "calls"},   {day.Callers, "callers"}, {day.NewUsers, "new"},
      {day.Messages, "msgs"}, {day.Downloads, "down"},  {day.Uploads, "up"},
      {day.Pages, "pages"},   {day.Errors, "errors"},
  };
  Colours(14, 1, false);
  screen::WriteText("Today");
  for (const auto& [count, label] : figures) {
    Colours(15, 1, true);
    screen::WriteText("  " + std::to_string(count));
    Colours(14, 1, false);
    screen::WriteText(std::string(" ") + label);
  }
}

// One cell per hour: the block whose shade says how busy the hour was against
// the busiest one.
char HourGlyph(int calls, int most) {
  if (calls <= 0 || most <= 0) return '\xFA';
  const int level = (calls * 4 + most - 1) / most;  // 1 to 4
  return Blocks[std::clamp(level, 1, 4) - 1];
}

void DrawHourBar(const DayFigures& day) {
  Colours(7, 1, false);
  Put(1, HourBarRow, std::string(platform::ScreenColumns, ' '));
  Colours(14, 1, false);
  Put(2, HourBarRow, "0h");
  Put(79, HourBarRow, "h");
  const int most = *std::max_element(day.CallsByHour.begin(), day.CallsByHour.end());
  Colours(10, 1, true);
  for (std::size_t hour = 0; hour < day.CallsByHour.size(); ++hour) {
    const char glyph = HourGlyph(day.CallsByHour[hour], most);
    Put(FirstHourColumn + static_cast<int>(hour) * HourWidth, HourBarRow, std::string(2, glyph));
  }
  Colours(14, 1, false);
  Put(FirstHourColumn + 24 * HourWidth, HourBarRow, "23");
}

// ---- the timeline ----

// The file position (in the timeline) of a line on view.
LinePosition FilePosition(const viewers::Viewer& viewer, LinePosition shown) {
  if (viewer.Filter.Text.empty()) return shown;
  const auto& positions = viewer.Filter.Positions;
  if (shown < 1 || shown > static_cast<LinePosition>(positions.size())) return 0;
  return positions[static_cast<std::size_t>(shown - 1)];
}

// The lowest line the window shows.
LinePosition BottomLine(const viewers::Viewer& viewer) {
  const viewers::LineWindow& w = viewers::ShownWindow(viewer);
  const LinePosition last = viewers::LastShownLine(w, viewers::ShownList(viewer));
  return std::min(last, w.TopLine + viewers::WindowRows - 1);
}

// The line Enter acts on in the timeline: the cursor's, brought within the
// window when a scroll, a search or the filter moved the window away from it.
LinePosition SelectedLine(const Overview& o) {
  const LinePosition top = viewers::ShownWindow(o.View).TopLine;
  const LinePosition bottom = BottomLine(o.View);
  if (bottom < top) return bottom;
  return std::clamp(o.Cursor, top, bottom);
}

void DrawTimeline(Overview& o) {
  const viewers::Viewer& viewer = o.View;
  const viewers::LineWindow& w = viewers::ShownWindow(viewer);
  const viewers::LineList& list = viewers::ShownList(viewer);
  Colours(15, 1, false);
  viewers::DrawLineWindow(TextLeft - 2, BoxTop - 1, 15, 1, w.LineLimit, w.ColumnOffset, w.TopLine,
                          TextColumns, list, viewers::MarkOf(viewer.Search, list));
  if (o.Where != Focus::Timeline) return;
  const LinePosition selected = SelectedLine(o);
  if (selected < w.TopLine) return;
  const int row = BoxTop + 1 + static_cast<int>(selected - w.TopLine);
  const std::uint8_t attribute = screen::ColourMode ? 0x4F : 0x7F;
  for (int column = TextLeft; column < TextLeft + TextColumns; ++column)
    platform::ScreenMemory[platform::CellIndex(column, row) + 1] = attribute;
}

void FillList(Overview& o, viewers::LineList& list, viewers::LineWindow& window) {
  window.LongestLine = 0;
  for (const TimelineEntry& entry : o.Snapshot.Timeline) {
    viewers::AppendLine(list, entry.Text);
    window.LongestLine = std::max(window.LongestLine, static_cast<int>(entry.Text.size()));
  }
  window.LineLimit = list.Count + 1;
  window.NodeCount = list.Count;
  window.RightBound = std::max(1, window.LongestLine - TextColumns + 1);
}

void KeepSelectedShown(Overview& o) {
  const std::size_t count = o.Snapshot.Nodes.size();
  if (count == 0) return;
  o.Selected = std::min(o.Selected, count - 1);
  if (o.Selected < o.NodeTop) o.NodeTop = o.Selected;
  if (o.Selected >= o.NodeTop + NodeRows) o.NodeTop = o.Selected - NodeRows + 1;
}

void DrawAll(Overview& o) {
  KeepSelectedShown(o);
  DrawTitle(o.Snapshot);
  DrawHeader();
  DrawNodeRows(o);
  DrawFigures(o.Snapshot.Today);
  DrawHourBar(o.Snapshot.Today);
  Colours(15, 1, true);
  screen::DrawTitledBox(BoxLeft, BoxTop, BoxRight, BoxBottom, " Timeline ");
  DrawKeyBar();
  DrawTimeline(o);
  screen::ClockRedraw = true;
}

// ---- following the files ----

void WatchFiles(Overview& o) {
  for (const platform::WatchId watch : o.Watches) platform::EndWatch(watch);
  o.Watches.clear();
  for (const NodeRow& node : o.Snapshot.Nodes)
    for (const char* name : {"SLCALLER.BBS", "SYSTEM.LOG", "ERRORS.LOG"})
      o.Watches.push_back(platform::WatchFile(node.Directory + name));
  o.Watches.push_back(platform::WatchFile(bbs::SystemFile("NEWUSER.ASW")));
}

// Each node has three watches, in the order of its row, and NEWUSER.ASW the
// last one.
constexpr std::size_t WatchesPerNode = 3;

bool AnyFired(Overview& o) {
  // Every watch is asked, so none keeps a change for later.
  for (std::size_t i = 0; i < o.Watches.size(); ++i)
    if (platform::WatchFired(o.Watches[i])) {
      if (i + 1 == o.Watches.size())
        o.NewUsersChanged = true;
      else
        o.ChangedNodes.push_back(i / WatchesPerNode);
    }
  return !o.ChangedNodes.empty() || o.NewUsersChanged;
}

// Reads again the nodes whose files changed; the timeline's lines are those made now.
viewers::ReadOnResult ReadAgain(Overview& o) {
  const std::size_t nodes = o.Snapshot.Nodes.size();
  const bool cursorAtEnd = o.Cursor >= o.List.Count;
  std::sort(o.ChangedNodes.begin(), o.ChangedNodes.end());
  o.ChangedNodes.erase(std::unique(o.ChangedNodes.begin(), o.ChangedNodes.end()),
                       o.ChangedNodes.end());
  ReadNodesAgain(o.Snapshot, platform::Now(), o.ChangedNodes, o.NewUsersChanged);
  o.ChangedNodes.clear();
  o.NewUsersChanged = false;
  viewers::LineList list;
  viewers::LineWindow window = o.Window;
  FillList(o, list, window);
  const LinePosition first = viewers::FirstDifferentLine(o.List, list);
  viewers::ReadOnResult result;
  if (first <= o.List.Count) {
    result.Change = viewers::FileChange::Replaced;
  } else if (list.Count > o.List.Count) {
    result.Change = viewers::FileChange::Appended;
    result.FirstNew = first;
  }
  viewers::FreeLineList(o.List);
  o.List = std::move(list);
  o.Window.LineLimit = window.LineLimit;
  o.Window.NodeCount = window.NodeCount;
  o.Window.LongestLine = window.LongestLine;
  o.Window.RightBound = window.RightBound;
  o.Window.TopLine = std::min(o.Window.TopLine, std::max<LinePosition>(1, o.List.Count));
  if (cursorAtEnd) o.Cursor = o.List.Count;
  if (o.Snapshot.Nodes.size() != nodes) WatchFiles(o);
  DrawTitle(o.Snapshot);
  KeepSelectedShown(o);
  DrawNodeRows(o);
  DrawFigures(o.Snapshot.Today);
  DrawHourBar(o.Snapshot.Today);
  // The loop draws the window only when the lines changed; the bar is ours.
  if (result.Change == viewers::FileChange::None) DrawTimeline(o);
  return result;
}

// ---- keys ----

// The overview on view: the key table's actions reach it through its viewer.
// A screen opened from it may open another; each puts the one before back.
Overview* Shown = nullptr;

Overview& Of(viewers::Viewer&) {
  return *Shown;
}

viewers::Reaction FocusKey(viewers::Viewer& viewer, int) {
  Overview& o = Of(viewer);
  o.Where = o.Where == Focus::Nodes ? Focus::Timeline : Focus::Nodes;
  DrawNodeRows(o);
  return viewers::Reaction::Redraw;
}

// Up and Down move the cursor a line, the window following it; the page keys
// scroll the window as in the viewers and the cursor stays within it.
viewers::Reaction MoveCursor(Overview& o, int keyCode) {
  viewers::LineWindow& w = viewers::ShownWindow(o.View);
  const LinePosition last = viewers::LastShownLine(w, viewers::ShownList(o.View));
  o.Cursor = SelectedLine(o);
  if (keyCode == screen::KeyUp && o.Cursor > 1) {
    --o.Cursor;
    w.TopLine = std::min(w.TopLine, o.Cursor);
  } else if (keyCode == screen::KeyDown && o.Cursor < last) {
    ++o.Cursor;
    if (o.Cursor >= w.TopLine + viewers::WindowRows) w.TopLine = o.Cursor - viewers::WindowRows + 1;
  } else if (keyCode != screen::KeyUp && keyCode != screen::KeyDown) {
    viewers::ScrollKey(w, viewers::ShownList(o.View), keyCode);
  }
  return viewers::Reaction::Redraw;
}

viewers::Reaction MoveKey(viewers::Viewer& viewer, int keyCode) {
  Overview& o = Of(viewer);
  if (o.Where == Focus::Timeline) return MoveCursor(o, keyCode);
  const std::size_t count = o.Snapshot.Nodes.size();
  if (count == 0) return viewers::Reaction::Stay;
  switch (keyCode) {
    case screen::KeyUp:
      o.Selected = o.Selected == 0 ? count - 1 : o.Selected - 1;
      break;
    case screen::KeyDown:
      o.Selected = o.Selected + 1 == count ? 0 : o.Selected + 1;
      break;
    case screen::KeyPgUp:
      o.Selected = o.Selected > NodeRows ? o.Selected - NodeRows : 0;
      break;
    case screen::KeyPgDn:
      o.Selected = std::min(count - 1, o.Selected + NodeRows);
      break;
    default:
      break;
  }
  KeepSelectedShown(o);
  DrawNodeRows(o);
  return viewers::Reaction::Stay;
}

const NodeRow* NodeNumbered(const Overview& o, int number) {
  for (const NodeRow& node : o.Snapshot.Nodes)
    if (node.Number == number) return &node;
  return nullptr;
}

viewers::Reaction OpenKey(viewers::Viewer& viewer, int) {
  Overview& o = Of(viewer);
  if (!o.Actions) return viewers::Reaction::Stay;
  screen::ScreenCopy shown;
  screen::SaveScreenTo(shown);
  bool opened = false;
  if (o.Where == Focus::Nodes) {
    if (o.Selected < o.Snapshot.Nodes.size() && o.Actions->OpenNode &&
        o.Snapshot.Nodes[o.Selected].State != NodeState::Problem) {
      const NodeRow node = o.Snapshot.Nodes[o.Selected];
      o.Actions->OpenNode(node);
      opened = true;
    }
  } else {
    const LinePosition at = FilePosition(viewer, SelectedLine(o));
    if (at >= 1 && at <= static_cast<LinePosition>(o.Snapshot.Timeline.size()) &&
        o.Actions->OpenCaller) {
      const TimelineEntry entry = o.Snapshot.Timeline[static_cast<std::size_t>(at - 1)];
      const NodeRow* node = NodeNumbered(o, entry.Event.Node);
      if (node && !entry.Event.Caller.empty() && !entry.VisitDate.empty()) {
        const NodeRow copy = *node;
        o.Actions->OpenCaller(copy, entry);
        opened = true;
      }
    }
  }
  if (!opened) return viewers::Reaction::Stay;
  screen::RestoreScreenFrom(shown);
  // The pass or the view may have changed any file: every node is read again.
  for (std::size_t i = 0; i < o.Snapshot.Nodes.size(); ++i) o.ChangedNodes.push_back(i);
  o.NewUsersChanged = true;
  ReadAgain(o);
  DrawTimeline(o);
  screen::ClockRedraw = true;
  return viewers::Reaction::Redraw;
}

const std::vector<viewers::ViewerKey>& OverviewKeys() {
  static const std::vector<viewers::ViewerKey> keys = {
      {{'\t'}, "Tab   -- Nodes or timeline: \x18 \x19 Enter act", FocusKey},
      {{screen::KeyEnter}, "Enter -- Open the node, or the caller", OpenKey},
      {{screen::KeyAltA}, "Alt-A -- Print the whole timeline", viewers::PrintAllKey},
      {{screen::KeyAltP}, "Alt-P -- Print this page of the timeline", viewers::PrintPageKey},
      {{screen::KeyAltN}, nullptr, viewers::FormFeedKey},
      {{screen::KeyUp, screen::KeyDown, screen::KeyPgUp, screen::KeyPgDn}, nullptr, MoveKey},
  };
  return keys;
}

}  // namespace

void ShowOverview(const OverviewActions& actions) {
  screen::ScreenCopy under;
  screen::SaveScreenTo(under);
  // The screen under this one may keep its own copy in slot 1 (the node
  // prompt does): the loop's slot is given back as it was.
  screen::ScreenCopy slot{};
  if (screen::ScreenSlot[1]) slot = *screen::ScreenSlot[1];
  screen::SaveScreen(1);
  Overview o;
  o.Actions = &actions;
  o.Snapshot = ReadSystem(platform::Now(), TimelineLimit);
  FillList(o, o.List, o.Window);
  o.Window.Page = 7;
  o.Window.TopLine = std::max<LinePosition>(1, o.List.Count - viewers::WindowRows + 1);
  o.Cursor = o.List.Count;
  WatchFiles(o);
  viewers::Viewer& viewer = o.View;
  viewer.FileName = "Timeline";
  viewer.ClockRuns = true;
  viewer.HelpLeft = 17;
  viewer.HelpRight = 63;
  viewer.ScrollHeading = "Keys to scroll the timeline:";
  viewer.Keys = &OverviewKeys();
  viewer.Lines = &o.List;
  viewer.Window = &o.Window;
  viewer.Search.View = {.ScrollBase = 0, .ScrollWidth = TextColumns, .SeparatorCut = 0};
  viewer.Ops.Draw = [&](viewers::Viewer&) { DrawTimeline(o); };
  viewer.Ops.ReadOn = [&](viewers::Viewer&) { return ReadAgain(o); };
  viewer.Ops.Changed = [&](viewers::Viewer&) { return AnyFired(o); };
  Overview* const before = Shown;
  Shown = &o;
  DrawAll(o);
  viewers::RunViewer(viewer);
  Shown = before;
  for (const platform::WatchId watch : o.Watches) platform::EndWatch(watch);
  // Slot 1 served the windows opened from here as well: the screen under this
  // one is put back from its own copy.
  screen::RestoreScreenFrom(under);
  if (screen::ScreenSlot[1]) *screen::ScreenSlot[1] = slot;
  screen::ClockRedraw = true;
}

}  // namespace overview
