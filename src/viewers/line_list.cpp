// The line list, the window over it and printing. The window keeps its top node,
// so drawing and scrolling walk only from there: a key costs the same on a list of
// ten lines and on one of a million.
#include "viewers/line_list.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/console.hpp"
#include "platform/printer.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"

namespace viewers {
namespace {

constexpr std::size_t NodeBlockSize = 64 * 1024;
static_assert(sizeof(LineNode) + 1 + LineMaxLength <= NodeBlockSize);
constexpr const char* PrinterLineEnd = "\r\n";
constexpr char FormFeed = 12;
constexpr int HelpTop = 13, HelpBottom = 23;

// Arrows up, down, left and right of code page 437, and the other scrolling keys.
constexpr const char* ScrollKeysLine = "\x18 \x19 \x1B \x1A Home End PgUp PgDn";

// Room for a node and its text, in the newest block or a new one. A node never
// spans two blocks and starts at a multiple of its alignment.
std::byte* NodeRoom(LineList& list, std::size_t size) {
  constexpr std::size_t Alignment = alignof(LineNode);
  size = (size + Alignment - 1) / Alignment * Alignment;
  if (list.Blocks.empty() || list.BlockUsed + size > NodeBlockSize) {
    list.Blocks.emplace_back(new std::byte[NodeBlockSize]);
    list.BlockUsed = 0;
  }
  std::byte* at = list.Blocks.back().get() + list.BlockUsed;
  list.BlockUsed += size;
  return at;
}

// The part of a text shown from a 1-based first column, at most width characters.
std::string_view VisiblePart(std::string_view text, LinePosition firstColumn, int width) {
  if (firstColumn < 1 || static_cast<std::size_t>(firstColumn) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(firstColumn - 1), static_cast<std::size_t>(width));
}

// Writes a row's text. The console acts on a backspace (8) in it; one that would
// take the cursor left of the row's first column is passed over, so no line can
// write over the frame or the screen beside the window.
void WriteRowText(std::string_view text, int rowStart) {
  constexpr char Backspace = 8;
  while (!text.empty()) {
    std::size_t stop = text.find(Backspace);
    screen::WriteText(text.substr(0, stop));
    if (stop == std::string_view::npos) return;
    if (screen::CursorColumn() > rowStart) screen::WriteText(text.substr(stop, 1));
    text.remove_prefix(stop + 1);
  }
}

void ReportPrinterFailure(const std::string& reason) {
  screen::ShowMessage("Printer not ready: " + reason);
}

void SendToPrinter(const std::string& bytes) {
  std::string failure = platform::Print(bytes);
  if (!failure.empty()) ReportPrinterFailure(failure);
}

std::string PrinterHeader(const std::string& fileName) {
  std::string header = std::string("+++ TOV v") + shell::ProgramVersion + " + " + fileName + " + " +
                       screen::DateString() + " " + screen::TimeString() + " +++";
  return screen::Cut(header, LineMaxLength);
}

}  // namespace

LineNode& AppendLine(LineList& list, std::string_view text) {
  text = text.substr(0, std::min(text.size(), LineMaxLength));
  std::byte* room = NodeRoom(list, sizeof(LineNode) + 1 + text.size());
  auto* node = new (room) LineNode;
  room[sizeof(LineNode)] = static_cast<std::byte>(text.size());
  if (!text.empty()) std::memcpy(room + sizeof(LineNode) + 1, text.data(), text.size());
  node->Previous = list.Last;
  if (list.Last)
    list.Last->Next = node;
  else
    list.Head = node;
  list.Last = node;
  ++list.Count;
  return *node;
}

void FreeLineList(LineList& list) {
  list = LineList{};
}

bool LoadWithinMemory(LineList& list, const std::function<void()>& load,
                      const std::string& fileName) {
  try {
    load();
    return true;
  } catch (const std::bad_alloc&) {
    FreeLineList(list);
    screen::ShowMessage("Not enough memory to load all of " + fileName + ".");
    return false;
  }
}

void DrawLineWindow(int left, int top, int foreground, int background, LinePosition lineLimit,
                    LinePosition firstColumn, LinePosition topLine, int width,
                    const LineNode* topNode) {
  if (width <= 0) return;
  screen::SetColours(foreground, background);
  const LineNode* node = topNode;
  for (int row = 0; row < WindowRows; ++row) {
    screen::MoveCursor(left + 2, top + 2 + row);
    if (node && topLine + row < lineLimit)
      WriteRowText(VisiblePart(TextOf(*node), firstColumn, width), left + 2);
    // Pad from where the cursor stands: a backspace or a bell leaves it short.
    int spaces = left + 2 + width - screen::CursorColumn();
    if (spaces > 0 && screen::CursorRow() == top + 2 + row) screen::WriteText(' ', spaces);
    if (node && node->Next) node = node->Next;
  }
}

void LineUp(LinePosition n, LinePosition& topLine, LineNode*& topNode) {
  for (LinePosition i = 0; i < n && topNode && topNode->Previous; ++i) {
    topNode = topNode->Previous;
    --topLine;
  }
}

void LineDown(LinePosition n, LinePosition& topLine, LineNode*& topNode) {
  for (LinePosition i = 0; i < n && topNode && topNode->Next; ++i) {
    topNode = topNode->Next;
    ++topLine;
  }
}

bool ScrollKey(LineWindow& window, const LineList& list, int keyCode) {
  switch (keyCode) {
    case screen::KeyUp:
      LineUp(1, window.TopLine, window.TopNode);
      return true;
    case screen::KeyDown:
      LineDown(1, window.TopLine, window.TopNode);
      return true;
    case screen::KeyPgUp:
      LineUp(window.Page, window.TopLine, window.TopNode);
      return true;
    case screen::KeyPgDn:
      LineDown(window.Page, window.TopLine, window.TopNode);
      return true;
    case screen::KeyHome:
      window.ColumnOffset = 1;
      window.TopLine = 1;
      window.TopNode = list.Head;
      return true;
    case screen::KeyEnd:
      window.ColumnOffset = window.RightBound;
      // Moving down by NodeCount reaches the last node from anywhere; go there at once.
      if (window.NodeCount >= list.Count - window.TopLine) {
        window.TopNode = list.Last;
        window.TopLine = list.Count;
      } else {
        LineDown(window.NodeCount, window.TopLine, window.TopNode);
      }
      return true;
    case screen::KeyLeft:
      window.ColumnOffset = window.ColumnOffset > 5 ? window.ColumnOffset - 5 : 1;
      return true;
    case screen::KeyRight:
      window.ColumnOffset =
          window.ColumnOffset + 5 < window.RightBound ? window.ColumnOffset + 5 : window.RightBound;
      return true;
    default:
      return false;
  }
}

void PrintLines(LinePosition limit, LinePosition low, LinePosition walkCount, const LineNode* start,
                LinePosition startPosition, const std::string& fileName) {
  screen::SaveScreen(2);
  screen::SetColours(9, 3);
  screen::DrawBox(25, 5, 55, 9);
  screen::WriteAt(27, 7, 15, 3, "Please wait while printing.");
  platform::Flush();  // a slow printer should not hide the notice

  std::string bytes = PrinterHeader(fileName) + PrinterLineEnd + PrinterLineEnd;
  const LineNode* node = start;
  for (LinePosition i = startPosition; i <= walkCount && node; ++i) {
    if (low <= i && i < limit) {
      bytes += TextOf(*node);
      bytes += PrinterLineEnd;
    }
    if (node->Next) node = node->Next;
  }
  bytes += PrinterLineEnd;
  // A failure is told over the notice, so it is clear which action failed.
  std::string failure = platform::Print(bytes);
  if (!failure.empty()) ReportPrinterFailure(failure);
  screen::RestoreScreen(2);
}

void PrintPage(const LineWindow& window, const std::string& fileName) {
  PrintLines(window.LineLimit, window.TopLine, window.TopLine + WindowRows - 1, window.TopNode,
             window.TopLine, fileName);
}

void PrintAll(const LineWindow& window, const LineList& list, const std::string& fileName) {
  PrintLines(window.LineLimit, 1, window.LineLimit, list.Head, 1, fileName);
}

void SendFormFeed() {
  SendToPrinter(std::string(1, FormFeed));
}

bool CommonViewerKey(LineWindow& window, const LineList& list, const std::string& fileName,
                     int keyCode) {
  switch (keyCode) {
    case screen::KeyAltP:
      PrintPage(window, fileName);
      break;
    case screen::KeyAltA:
      PrintAll(window, list, fileName);
      break;
    case screen::KeyAltN:
      SendFormFeed();
      break;
    case screen::KeyEnter:
    case screen::KeyEsc:
      return false;
    default:
      ScrollKey(window, list, keyCode);
      break;
  }
  return true;
}

int WaitForKey(bool clockRuns) {
  for (;;) {
    if (clockRuns) screen::ShowClock(63, 25, 4, 15);
    int key = screen::ReadKeyCode();
    if (key != screen::NoKey) return key;
  }
}

void ShowHelpBox(int left, int right, const std::array<std::string, 5>& texts, bool clockRuns) {
  screen::SaveScreen(2);
  screen::SetColours(9, 1);
  screen::DrawBox(left, HelpTop, right, HelpBottom);
  screen::SetColours(11, 1);
  const int rows[] = {15, 16, 17, 18, 20};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    screen::MoveCursor(left + 2, rows[i]);
    screen::WriteText(texts[i]);
  }
  screen::MoveCursor(left + 2, 21);
  screen::WriteText(ScrollKeysLine);
  WaitForKey(clockRuns);
  screen::RestoreScreen(2);
}

std::string EdgeLine(int count) {
  return std::string(static_cast<std::size_t>(count), '\xC4');
}

}  // namespace viewers
