// The line list, the window over it and printing. Every position is found by
// stepping over at most a group's texts, so a key costs the same on a list of
// ten lines and on one of ten million.
#include "viewers/line_list.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/console.hpp"
#include "platform/memory.hpp"
#include "platform/printer.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"

namespace viewers {
namespace {

constexpr LinePosition GroupLines = 32;
constexpr std::size_t GroupRoom = GroupLines * (1 + LineMaxLength);  // a whole group fits
constexpr std::size_t GroupsPerBlock = 1024;
// Text blocks grow with the list, so a short list takes little and a long one
// few allocations.
constexpr std::size_t SmallestTextBlock = 16 * 1024, LargestTextBlock = 1024 * 1024;
static_assert(GroupRoom <= SmallestTextBlock);
// Kept free of a viewer's budget for the rest of the program: the reader's
// buffer, message boxes, a print job.
constexpr std::size_t FixedReserve = 16 * 1024 * 1024;
constexpr const char* PrinterLineEnd = "\r\n";
constexpr const char* NoMemoryToPrint = "not enough memory for the print job";
constexpr char FormFeed = 12;
constexpr int HelpTop = 13, HelpBottom = 23;

// Arrows up, down, left and right of code page 437, and the other scrolling keys.
constexpr const char* ScrollKeysLine = "\x18 \x19 \x1B \x1A Home End PgUp PgDn";
// The search keys, on the box's last free row under the scrolling keys.
constexpr const char* SearchKeysLine = "/ n N -- Search, next and previous";
constexpr int SearchKeysRow = 22;

// What the process may still take, less the reserve; NoMemoryBudget when no
// limit is known.
std::size_t Room() {
  std::uint64_t available = platform::MemoryAvailable();
  if (available == platform::NoMemoryLimit) return NoMemoryBudget;
  std::uint64_t reserve = FixedReserve + available / 16;
  if (available <= reserve) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(available - reserve, NoMemoryBudget - 1));
}

// The budget of a list that holds `held` bytes and may take `room` more.
std::size_t BudgetFrom(std::size_t held, std::size_t room) {
  return room == NoMemoryBudget || room > NoMemoryBudget - 1 - held ? NoMemoryBudget : held + room;
}

// Counts a block of `size` bytes against the budget before it is taken. At the
// budget the process is asked again, since memory may have been given back
// meanwhile.
void Charge(LineList& list, std::size_t size) {
  if (list.Budget == NoMemoryBudget || list.BytesHeld + size <= list.Budget) return;
  list.Budget = BudgetFrom(list.BytesHeld, Room());
  if (list.Budget != NoMemoryBudget && list.BytesHeld + size > list.Budget) throw std::bad_alloc();
}

template <typename T>
std::size_t VectorBytes(const std::vector<T>& blocks) {
  return blocks.capacity() * sizeof(T);
}

// Takes a new block for a vector of blocks, counted in BytesHeld with the
// vector's own growth.
template <typename T>
T* NewBlock(LineList& list, std::vector<std::unique_ptr<T[]>>& blocks, std::size_t count) {
  std::size_t before = VectorBytes(blocks);
  std::size_t growth = blocks.size() == blocks.capacity() ? std::max<std::size_t>(before, 8) : 0;
  Charge(list, count * sizeof(T) + growth);
  std::unique_ptr<T[]> block(new T[count]);
  blocks.push_back(std::move(block));
  list.BytesHeld += count * sizeof(T) + VectorBytes(blocks) - before;
  return blocks.back().get();
}

// Where a new group's texts go: the newest text block, or a new one when the
// whole group might not fit in it.
unsigned char* GroupStart(LineList& list) {
  if (list.TextBlocks.empty() || list.TextBlockSize - list.TextBlockUsed < GroupRoom) {
    std::size_t size = std::clamp(list.TextBlockSize * 2, SmallestTextBlock, LargestTextBlock);
    NewBlock(list, list.TextBlocks, size);
    list.TextBlockSize = size;
    list.TextBlockUsed = 0;
  }
  return list.TextBlocks.back().get() + list.TextBlockUsed;
}

const unsigned char*& GroupEntry(const LineList& list, std::size_t group) {
  return list.GroupBlocks[group / GroupsPerBlock][group % GroupsPerBlock];
}

std::string_view TextAt(const unsigned char* at) {
  return {reinterpret_cast<const char*>(at + 1), at[0]};
}

// Steps through the lines from one position on; past the end it stays on the last line.
struct LineCursor {
  const LineList& List;
  LinePosition Position;  // 1-based, within 1..Count
  const unsigned char* At;

  LineCursor(const LineList& list, LinePosition position)
      : List(list), Position(std::clamp<LinePosition>(position, 1, list.Count)), At(nullptr) {
    if (list.Count == 0) return;
    auto index = static_cast<std::size_t>(Position - 1);
    At = GroupEntry(list, index / GroupLines);
    for (std::size_t i = index / GroupLines * GroupLines; i < index; ++i) At += 1 + At[0];
  }
  std::string_view Text() const { return At ? TextAt(At) : std::string_view(); }
  void Next() {
    if (Position >= List.Count) return;
    if (Position % GroupLines == 0)
      At = GroupEntry(List, static_cast<std::size_t>(Position / GroupLines));
    else
      At += 1 + At[0];
    ++Position;
  }
};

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
  std::string header = std::string("+++ TOV v") + TOV_VERSION + " + " + fileName + " + " +
                       screen::DateString() + " " + screen::TimeString() + " +++";
  return screen::Cut(header, LineMaxLength);
}

}  // namespace

std::string_view TextOf(const LineList& list, LinePosition position) {
  if (position < 1 || position > list.Count) return {};
  return LineCursor(list, position).Text();
}

std::string_view LastText(const LineList& list) {
  return TextOf(list, list.Count);
}

void AppendLine(LineList& list, std::string_view text) {
  text = text.substr(0, std::min(text.size(), LineMaxLength));
  auto index = static_cast<std::size_t>(list.Count);
  if (index % GroupLines == 0) {
    std::size_t group = index / GroupLines;
    // After a failed append the block may be there already.
    if (list.GroupBlocks.size() <= group / GroupsPerBlock)
      NewBlock(list, list.GroupBlocks, GroupsPerBlock);
    unsigned char* start = GroupStart(list);
    GroupEntry(list, group) = start;
  }
  // The group's first line made sure the whole group fits in this block.
  unsigned char* at = list.TextBlocks.back().get() + list.TextBlockUsed;
  at[0] = static_cast<unsigned char>(text.size());
  if (!text.empty()) std::memcpy(at + 1, text.data(), text.size());
  list.TextBlockUsed += 1 + text.size();
  ++list.Count;
}

void FreeLineList(LineList& list) {
  list = LineList{};
}

std::size_t MemoryBudget() {
  return Room();
}

bool LoadWithinMemory(LineList& list, const std::function<void()>& load,
                      const std::string& fileName) {
  try {
    list.Budget = BudgetFrom(list.BytesHeld, MemoryBudget());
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
                    const LineList& list) {
  if (width <= 0) return;
  screen::SetColours(foreground, background);
  LineCursor line(list, topLine);
  for (int row = 0; row < WindowRows; ++row) {
    screen::MoveCursor(left + 2, top + 2 + row);
    if (list.Count > 0 && topLine + row < lineLimit)
      WriteRowText(VisiblePart(line.Text(), firstColumn, width), left + 2);
    // Pad from where the cursor stands: a backspace or a bell leaves it short.
    int spaces = left + 2 + width - screen::CursorColumn();
    if (spaces > 0 && screen::CursorRow() == top + 2 + row) screen::WriteText(' ', spaces);
    line.Next();
  }
}

void LineUp(LinePosition n, LinePosition& topLine, const LineList& list) {
  if (n <= 0 || list.Count == 0) return;
  topLine = std::max<LinePosition>(1, n < topLine ? topLine - n : 1);
}

void LineDown(LinePosition n, LinePosition& topLine, const LineList& list) {
  if (n <= 0 || list.Count == 0 || topLine >= list.Count) return;
  topLine = n < list.Count - topLine ? topLine + n : list.Count;
}

bool ScrollKey(LineWindow& window, const LineList& list, int keyCode) {
  switch (keyCode) {
    case screen::KeyUp:
      LineUp(1, window.TopLine, list);
      return true;
    case screen::KeyDown:
      LineDown(1, window.TopLine, list);
      return true;
    case screen::KeyPgUp:
      LineUp(window.Page, window.TopLine, list);
      return true;
    case screen::KeyPgDn:
      LineDown(window.Page, window.TopLine, list);
      return true;
    case screen::KeyHome:
      window.ColumnOffset = 1;
      window.TopLine = 1;
      return true;
    case screen::KeyEnd:
      window.ColumnOffset = window.RightBound;
      LineDown(window.NodeCount, window.TopLine, list);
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

void PrintLines(LinePosition limit, LinePosition low, LinePosition walkCount, const LineList& list,
                LinePosition startPosition, const std::string& fileName) {
  screen::SaveScreen(2);
  screen::SetColours(9, 3);
  screen::DrawBox(25, 5, 55, 9);
  screen::WriteAt(27, 7, 15, 3, "Please wait while printing.");
  platform::Flush();  // a slow printer should not hide the notice

  auto eachLine = [&](const auto& take) {
    LineCursor line(list, startPosition);
    for (LinePosition i = startPosition; i <= walkCount && list.Count > 0; ++i, line.Next())
      if (low <= i && i < limit) take(line.Text());
  };
  // The job of a whole large log is as large as the log: it is measured first
  // and refused, like a printer that fails, when the memory left cannot hold it.
  std::string header = PrinterHeader(fileName);
  std::size_t size = header.size() + 3 * std::strlen(PrinterLineEnd);
  eachLine([&](std::string_view text) { size += text.size() + std::strlen(PrinterLineEnd); });
  std::string failure;
  try {
    if (size > MemoryBudget()) throw std::bad_alloc();
    std::string bytes;
    bytes.reserve(size);
    bytes.append(header).append(PrinterLineEnd).append(PrinterLineEnd);
    eachLine([&](std::string_view text) { bytes.append(text).append(PrinterLineEnd); });
    bytes += PrinterLineEnd;
    failure = platform::Print(bytes);
  } catch (const std::bad_alloc&) {
    failure = NoMemoryToPrint;
  }
  // A failure is told over the notice, so it is clear which action failed.
  if (!failure.empty()) ReportPrinterFailure(failure);
  screen::RestoreScreen(2);
}

void PrintPage(const LineWindow& window, const LineList& list, const std::string& fileName) {
  PrintLines(window.LineLimit, window.TopLine, window.TopLine + WindowRows - 1, list,
             window.TopLine, fileName);
}

void PrintAll(const LineWindow& window, const LineList& list, const std::string& fileName) {
  PrintLines(window.LineLimit, 1, window.LineLimit, list, 1, fileName);
}

void SendFormFeed() {
  SendToPrinter(std::string(1, FormFeed));
}

bool CommonViewerKey(LineWindow& window, const LineList& list, const std::string& fileName,
                     int keyCode) {
  switch (keyCode) {
    case screen::KeyAltP:
      PrintPage(window, list, fileName);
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
  screen::MoveCursor(left + 2, SearchKeysRow);
  screen::WriteText(SearchKeysLine);
  WaitForKey(clockRuns);
  screen::RestoreScreen(2);
}

std::string EdgeLine(int count) {
  return std::string(static_cast<std::size_t>(count), '\xC4');
}

}  // namespace viewers
