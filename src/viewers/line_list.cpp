// The line list, the window over it and printing. Every position is found by
// stepping over at most a group's texts, so a key costs the same on a list of
// ten lines and on one of ten million.
#include "viewers/line_list.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbs/dos_lines.hpp"
#include "bbs/text_file.hpp"
#include "bbs/text_search.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/printer.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/search.hpp"

namespace viewers {
namespace {

constexpr LinePosition GroupLines = 32;
constexpr std::size_t GroupRoom = GroupLines * (1 + LineMaxLength);  // a whole group fits
constexpr std::size_t GroupsPerBlock = 1024;
// Text blocks grow with the list, so a short list takes little and a long one
// few allocations.
constexpr std::size_t SmallestTextBlock = 16 * 1024, LargestTextBlock = 1024 * 1024;
static_assert(GroupRoom <= SmallestTextBlock);
// The file kept whole: lines per group, groups per block of the index (320 KiB),
// the step that is kept apart, and the bytes read at a time (Ctrl-Break is
// looked at before each).
constexpr std::size_t FileGroupLines = 64;
constexpr std::size_t FileGroupsPerBlock = 4096;
constexpr std::uint8_t LongStep = 255;
constexpr std::size_t FileReadSize = 1024 * 1024;
static_assert(std::tuple_size_v<decltype(FileLines::Group::Steps)> == FileGroupLines - 1);
// Kept free of a viewer's budget for the rest of the program: the reader's
// buffer, message boxes, a print job.
constexpr std::size_t FixedReserve = 16 * 1024 * 1024;
constexpr const char* PrinterLineEnd = "\r\n";
constexpr const char* NoMemoryToPrint = "not enough memory for the print job";
constexpr char FormFeed = 12;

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

// The bytes of the list's blocks not written yet: the rest of the block a file
// is being read into, and of the newest text block. The system charges a page
// when it is first written, so what the process may still take does not have
// them in it yet.
std::size_t Unwritten(const LineList& list) {
  std::size_t unwritten = 0;
  if (list.File.Text) unwritten += list.File.Text.get_deleter().Size - list.File.TextSize;
  if (!list.TextBlocks.empty()) unwritten += list.TextBlockSize - list.TextBlockUsed;
  return std::min(unwritten, list.BytesHeld);
}

// The budget of the list from what the process may take now.
std::size_t BudgetNow(const LineList& list) {
  return BudgetFrom(list.BytesHeld - Unwritten(list), Room());
}

// Counts a block of `size` bytes against the budget before it is taken. At the
// budget the process is asked again, since memory may have been given back
// meanwhile.
void Charge(LineList& list, std::size_t size) {
  if (list.Budget == NoMemoryBudget || list.BytesHeld + size <= list.Budget) return;
  list.Budget = BudgetNow(list);
  if (list.Budget != NoMemoryBudget && list.BytesHeld + size > list.Budget) throw std::bad_alloc();
}

template <typename T>
std::size_t VectorBytes(const std::vector<T>& blocks) {
  return blocks.capacity() * sizeof(T);
}

// The most a vector grown to `count` elements by doubling has held at once: its
// old and its new storage while the one is copied into the other.
constexpr std::uint64_t VectorPeak(std::uint64_t count, std::uint64_t elementSize) {
  return count == 0 ? 0 : (3 * count + 8) * elementSize;
}

// Takes a new block for a vector of blocks, counted in BytesHeld with the
// vector's own growth; the old storage is still held while the new one is filled.
template <typename T>
T* NewBlock(LineList& list, std::vector<std::unique_ptr<T[]>>& blocks, std::size_t count) {
  std::size_t before = VectorBytes(blocks);
  std::size_t growth = blocks.size() == blocks.capacity()
                           ? std::max<std::size_t>(2 * before, sizeof(std::unique_ptr<T[]>))
                           : 0;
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

FileLines::Group& FileGroup(const FileLines& file, std::size_t group) {
  return file.GroupBlocks[group / FileGroupsPerBlock][group % FileGroupsPerBlock];
}

// A file line's text: from its start to its line end, at most 255 characters.
std::string_view FileText(const FileLines& file, std::uint64_t start) {
  const char* from = file.Text.get() + start;
  const char* limit =
      file.Text.get() + std::min<std::uint64_t>(file.TextSize, start + LineMaxLength);
  return {from, static_cast<std::size_t>(bbs::FindLineEnd(from, limit) - from)};
}

// Where the walked line's next one begins (the text's end after the last line).
std::uint64_t FileLineEnd(const FileLines& file, const FileLineWalk& walk) {
  if (walk.Position >= file.Count) return file.TextSize;
  const auto index = static_cast<std::size_t>(walk.Position - 1);
  if (index % FileGroupLines == FileGroupLines - 1)
    return FileGroup(file, index / FileGroupLines + 1).Start;
  const std::uint8_t step = FileGroup(file, index / FileGroupLines).Steps[index % FileGroupLines];
  return walk.Start + (step == LongStep ? file.LongSteps[walk.NextLong] : step);
}

// One line on (not beyond the last).
void StepWalk(const FileLines& file, FileLineWalk& walk) {
  const auto index = static_cast<std::size_t>(walk.Position - 1);
  if (index % FileGroupLines != FileGroupLines - 1 &&
      FileGroup(file, index / FileGroupLines).Steps[index % FileGroupLines] == LongStep)
    ++walk.NextLong;
  walk.Start = walk.End;
  ++walk.Position;
  walk.End = FileLineEnd(file, walk);
}

// Steps through the lines from one position on; past the end it stays on the last line.
struct LineCursor {
  const LineList& List;
  LinePosition Position;              // 1-based, within 1..Count
  std::uint64_t FileStart = 0;        // a file line: where it begins
  std::size_t FileLong = 0;           // the next of LongSteps
  const unsigned char* At = nullptr;  // an appended line

  LineCursor(const LineList& list, LinePosition position)
      : List(list), Position(std::clamp<LinePosition>(position, 1, list.Count)) {
    if (list.Count == 0) return;
    auto index = static_cast<std::size_t>(Position - 1);
    if (Position <= list.File.Count) {
      const FileLines::Group& group = FileGroup(list.File, index / FileGroupLines);
      FileStart = group.Start;
      FileLong = group.FirstLong;
      for (std::size_t i = 0; i < index % FileGroupLines; ++i) StepFile(group.Steps[i]);
      return;
    }
    index -= static_cast<std::size_t>(list.File.Count);
    At = GroupEntry(list, index / GroupLines);
    for (std::size_t i = index / GroupLines * GroupLines; i < index; ++i) At += 1 + At[0];
  }
  void StepFile(std::uint8_t step) {
    FileStart += step == LongStep ? List.File.LongSteps[FileLong++] : step;
  }
  std::string_view Text() const {
    if (List.Count == 0) return {};
    return Position <= List.File.Count ? FileText(List.File, FileStart) : TextAt(At);
  }
  void Next() {
    if (Position >= List.Count) return;
    const FileLines& file = List.File;
    auto next = static_cast<std::size_t>(Position);  // the next line's 0-based index
    if (Position < file.Count) {
      const FileLines::Group& group = FileGroup(file, (next - 1) / FileGroupLines);
      if (next % FileGroupLines != 0) {
        StepFile(group.Steps[(next - 1) % FileGroupLines]);
      } else {
        FileStart = FileGroup(file, next / FileGroupLines).Start;
        FileLong = FileGroup(file, next / FileGroupLines).FirstLong;
      }
    } else {
      std::size_t appended = next - static_cast<std::size_t>(file.Count);
      if (appended % GroupLines == 0)
        At = GroupEntry(List, appended / GroupLines);
      else
        At += 1 + At[0];
    }
    ++Position;
  }
};

// The cutter of a file read whole: ReadPart has ended the text at byte 26.
bbs::LineCutter FileCutter() {
  bbs::LineCutter cutter;
  cutter.MaxLength = LineMaxLength;
  cutter.MarkCut = true;
  return cutter;
}

// Where a file's lines are being found: the DOS line rule's cutter over the
// text as it comes, how much of the text it has had, and where the line it
// holds back (one not ended in what was read yet) begins.
struct LineScan {
  bbs::LineCutter Cutter = FileCutter();
  std::size_t Scanned = 0;
  std::size_t HeldStart = 0;
};

// Keeps a file line beginning at `start`.
void AddFileLine(LineList& list, std::uint64_t start) {
  FileLines& file = list.File;
  auto index = static_cast<std::size_t>(file.Count);
  if (index % FileGroupLines == 0) {
    std::size_t group = index / FileGroupLines;
    if (file.GroupBlocks.size() <= group / FileGroupsPerBlock)
      NewBlock(list, file.GroupBlocks, FileGroupsPerBlock);
    FileLines::Group& entry = FileGroup(file, group);
    entry.Start = start;
    entry.FirstLong = file.LongSteps.size();
  } else {
    const std::uint64_t step = start - file.LastStart;
    std::uint8_t& slot = FileGroup(file, index / FileGroupLines).Steps[index % FileGroupLines - 1];
    if (step >= LongStep) {
      if (file.LongSteps.size() == file.LongSteps.capacity()) {
        std::size_t before = VectorBytes(file.LongSteps);
        const std::size_t capacity = std::max<std::size_t>(file.LongSteps.size() * 2, 8);
        Charge(list, capacity * sizeof(std::uint64_t));  // the old one held meanwhile
        file.LongSteps.reserve(capacity);
        list.BytesHeld += VectorBytes(file.LongSteps) - before;
      }
      file.LongSteps.push_back(step);
    }
    slot = static_cast<std::uint8_t>(std::min<std::uint64_t>(step, LongStep));
  }
  file.LastStart = start;
  ++file.Count;
  ++list.Count;
}

// Finds the lines of the text read since the last call; at the end (`final`)
// the last one needs no line end. A line within what was read is kept at its
// place in the block; the one the cutter held back comes as its copy of the
// first characters (the same as the block's), and is kept where it began.
void ScanLines(LineList& list, LineScan& scan, bool final,
               const std::function<void(std::string_view line)>& take) {
  const char* const text = list.File.Text.get();
  auto found = [&](std::string_view line) {
    const bool held = line.data() == scan.Cutter.Partial.data();
    AddFileLine(list, held ? scan.HeldStart : static_cast<std::size_t>(line.data() - text));
    take(line);
  };
  const std::size_t size = list.File.TextSize;
  if (size > scan.Scanned) {
    bbs::FeedLines(scan.Cutter, std::string_view(text + scan.Scanned, size - scan.Scanned), found);
    scan.Scanned = size;
    if (scan.Cutter.InLine) scan.HeldStart = size - scan.Cutter.HeldBytes;
  }
  if (final) bbs::EndOfLines(scan.Cutter, found);
}

// Gives the list's text block room for at least `needed` bytes, moving what was
// read into a larger block: for a file that grows while it is read, or that
// tells a size smaller than it has (as files under /proc do).
char* GrowText(LineList& list, std::size_t& capacity, std::size_t needed) {
  const std::size_t larger = std::max({needed, capacity * 2, FileReadSize});
  Charge(list, larger);
  auto* block = static_cast<char*>(platform::TakeLargeBlock(larger));
  if (block == nullptr) throw std::bad_alloc();
  if (list.File.TextSize > 0) std::memcpy(block, list.File.Text.get(), list.File.TextSize);
  list.File.Text = {block, LargeBlockRelease{larger}};
  list.BytesHeld = list.BytesHeld - capacity + larger;
  capacity = larger;
  return block;
}

// An open file read from its start, block after block. A tight loading drops
// the pages it has read from the page cache, so that its control group is not
// charged for them on top of the copy the list keeps.
struct Reading {
  platform::File& Handle;
  bool Forget = false;
  std::int64_t Offset = 0;  // of the next byte to read
};

// Reads up to `size` bytes of the file into `into`, ending the text at byte 26.
// False once the text has ended.
bool ReadPart(Reading& reading, char* into, std::size_t size, std::size_t& done,
              bbs::FileFailure& failure) {
  constexpr char EndOfText = 26;
  std::string reason;
  if (int code = platform::TryRead(reading.Handle, into, size, done, reason)) {
    failure = {code, "reading", reading.Handle.Name, reason};
    return false;
  }
  if (reading.Forget) {
    // Pages just read may not leave yet (the kernel has them in a batch of its
    // own); the block read before is told of again with this one.
    const std::int64_t from =
        std::max<std::int64_t>(0, reading.Offset - static_cast<std::int64_t>(FileReadSize));
    platform::ForgetReadBytes(reading.Handle, from,
                              reading.Offset + static_cast<std::int64_t>(done) - from);
  }
  reading.Offset += static_cast<std::int64_t>(done);
  const void* mark = std::memchr(into, EndOfText, done);
  if (mark) done = static_cast<std::size_t>(static_cast<const char*>(mark) - into);
  return done > 0 && !mark;
}

// Reads the open file into one block of the list, as large as the file, and
// finds its lines as they come.
bbs::FileFailure ReadWholeFile(LineList& list, Reading& reading, std::int64_t size,
                               const std::function<void(std::string_view line)>& take) {
  std::size_t capacity = 0;
  char* block = size > 0 ? GrowText(list, capacity, static_cast<std::size_t>(size)) : nullptr;
  LineScan scan;
  bbs::FileFailure failure;
  for (bool more = true; more;) {
    std::size_t done = 0;
    std::size_t& filled = list.File.TextSize;
    if (filled < capacity) {
      more = ReadPart(reading, block + filled, std::min(FileReadSize, capacity - filled), done,
                      failure);
    } else {
      // Full: the end of the file is made sure of, and a file larger than its
      // size said is read on into a larger block.
      char probe[4096];
      more = ReadPart(reading, probe, sizeof probe, done, failure);
      if (done > 0)
        std::memcpy((block = GrowText(list, capacity, filled + done)) + filled, probe, done);
    }
    if (failure) return failure;
    filled += done;
    ScanLines(list, scan, false, take);
  }
  ScanLines(list, scan, true, take);
  return {};
}

// Counts the shape of the open file in a first reading, and goes back to its start.
bbs::FileFailure MeasureFile(Reading& reading, FileShape& shape) {
  std::unique_ptr<char[]> buffer(new char[FileReadSize]);
  ShapeCount count;
  bbs::FileFailure failure;
  for (bool more = true; more;) {
    std::size_t done = 0;
    more = ReadPart(reading, buffer.get(), FileReadSize, done, failure);
    if (failure) return failure;
    CountShape(count, {buffer.get(), done});
  }
  shape = FinishShape(count);
  std::string reason;
  if (int code = platform::TrySeek(reading.Handle, 0, reason))
    return {code, "reading", reading.Handle.Name, reason};
  reading.Offset = 0;
  return {};
}

// Whether a loading that takes `need` bytes fits the budget the list was given
// for it (asked just before, as LoadWithinMemory does).
bool Fits(const LineList& list, std::uint64_t need) {
  return list.Budget == NoMemoryBudget ||
         (list.BytesHeld <= list.Budget && need <= list.Budget - list.BytesHeld);
}

// A line of `endLength` bytes of line end counted, as AddFileLine and AppendLine keep it.
void CountLine(ShapeCount& count, std::uint64_t endLength) {
  FileShape& shape = count.Shape;
  if (shape.Lines % FileGroupLines != 0 && count.PreviousLength >= LongStep) ++shape.LongSteps;
  ++shape.Lines;
  shape.CopiedBytes += 1 + std::min<std::uint64_t>(count.LineText, LineMaxLength);
  count.PreviousLength = count.LineText + endLength;
  count.LineText = 0;
}

// How a file is to be loaded, from what it will take.
enum class LoadWay { Whole, Copied, Refused };

// Looks at the file's size first; only where the worst a file of that size can
// need does not fit, the file is read once to count its lines.
bbs::FileFailure ChooseLoadWay(LineList& list, Reading& reading, std::int64_t size, LoadWay& way) {
  FileShape shape = WorstShape(static_cast<std::uint64_t>(size));
  const bool empty = list.Count == 0;
  if (empty && Fits(list, WholeFileNeed(shape))) {
    way = LoadWay::Whole;
    // Where the room could not also hold the file's pages in the page cache,
    // they are dropped as they are read.
    reading.Forget = !Fits(list, WholeFileNeed(shape) + shape.Size);
    return {};
  }
  reading.Forget = true;
  if (bbs::FileFailure failure = MeasureFile(reading, shape)) return failure;
  shape.Size = std::max(shape.Size, static_cast<std::uint64_t>(size));
  way = empty && Fits(list, WholeFileNeed(shape)) ? LoadWay::Whole
        : Fits(list, CopiedLinesNeed(shape))      ? LoadWay::Copied
                                                  : LoadWay::Refused;
  return {};
}

// A file too large to be held whole may still have few lines (long ones, cut at
// 255): it is read block by block and its lines are copied.
bbs::FileFailure CopyLines(LineList& list, const std::string& name,
                           const std::function<void(std::string_view line)>& take) {
  bbs::TextReader reader;
  if (!bbs::OpenText(reader, name)) return reader.Failure;
  std::string_view line;
  while (bbs::NextLine(reader, line, LineMaxLength)) {
    AppendLine(list, line);
    take(line);
  }
  if (reader.Failure) return reader.Failure;
  bbs::CloseText(reader);
  return reader.Failure;
}

// Closes the file however the loading ends.
struct OpenFile {
  platform::File Handle;
  bool Open = false;
  ~OpenFile() {
    if (Open) platform::CloseQuietly(Handle);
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

// Writes a row's text with the marked characters (stored index `first` is the
// text's first) in the match's colours, run by run.
void WriteMarkedRow(std::string_view text, std::size_t first, const LineMark& mark,
                    std::uint8_t normal, int rowStart) {
  const std::uint8_t reversed = ReverseAttribute(normal);
  auto marked = [&](std::size_t k) {
    return std::find(mark.Stored.begin(), mark.Stored.end(), first + k) != mark.Stored.end();
  };
  for (std::size_t k = 0; k < text.size();) {
    const bool on = marked(k);
    std::size_t end = k + 1;
    while (end < text.size() && marked(end) == on) ++end;
    screen::CurrentAttribute = on ? reversed : normal;
    WriteRowText(text.substr(k, end - k), rowStart);
    k = end;
  }
  screen::CurrentAttribute = normal;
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

void LargeBlockRelease::operator()(char* block) const noexcept {
  platform::GiveBackLargeBlock(block, Size);
}

FileShape WorstShape(std::uint64_t size) {
  return {.Size = size, .Lines = size, .LongSteps = size / LongStep, .CopiedBytes = size + 1};
}

void CountShape(ShapeCount& count, std::string_view block) {
  if (count.Ended || block.empty()) return;
  constexpr char EndOfText = 26;
  if (std::size_t mark = block.find(EndOfText); mark != std::string_view::npos) {
    block = block.substr(0, mark);
    count.Ended = true;
  }
  FileShape& shape = count.Shape;
  shape.Size += block.size();
  const char* at = block.data();
  const char* const end = at + block.size();
  if (count.AfterCr && at < end) {
    count.AfterCr = false;
    if (*at == '\n') {
      ++at;
      ++count.PreviousLength;
    }
  }
  while (at < end) {
    const char* stop = bbs::FindLineEnd(at, end);
    count.LineText += static_cast<std::uint64_t>(stop - at);
    if (stop == end) break;
    std::uint64_t endLength = 1;
    at = stop + 1;
    if (*stop == '\r' && at == end) {
      count.AfterCr = true;  // an LF at the start of the next block belongs to this end
    } else if (*stop == '\r' && *at == '\n') {
      ++at;
      ++endLength;
    }
    CountLine(count, endLength);
  }
}

FileShape FinishShape(ShapeCount count) {
  // A last line without its end is found at the end of the text.
  if (count.LineText > 0) CountLine(count, 0);
  return count.Shape;
}

std::uint64_t WholeFileNeed(const FileShape& shape) {
  const std::uint64_t text =
      shape.Size == 0 ? 0 : std::max<std::uint64_t>(shape.Size, FileReadSize);
  const std::uint64_t groups = (shape.Lines + FileGroupLines - 1) / FileGroupLines;
  const std::uint64_t blocks = (groups + FileGroupsPerBlock - 1) / FileGroupsPerBlock;
  return text + blocks * FileGroupsPerBlock * sizeof(FileLines::Group) +
         VectorPeak(blocks, sizeof(std::unique_ptr<FileLines::Group[]>)) +
         VectorPeak(shape.LongSteps, sizeof(std::uint64_t));
}

std::uint64_t CopiedLinesNeed(const FileShape& shape) {
  if (shape.Lines == 0) return 0;
  // Text blocks as GroupStart takes them: each one left holds all but less
  // than a group's room of text.
  std::uint64_t text = 0, blocks = 0;
  std::size_t size = 0;
  for (std::uint64_t left = shape.CopiedBytes;; ++blocks) {
    size = std::clamp(size * 2, SmallestTextBlock, LargestTextBlock);
    text += size;
    if (left <= size - GroupRoom) break;
    left -= size - GroupRoom;
  }
  const std::uint64_t groups = (shape.Lines + GroupLines - 1) / GroupLines;
  const std::uint64_t groupBlocks = (groups + GroupsPerBlock - 1) / GroupsPerBlock;
  return text + VectorPeak(blocks + 1, sizeof(std::unique_ptr<unsigned char[]>)) +
         groupBlocks * GroupsPerBlock * sizeof(const unsigned char*) +
         VectorPeak(groupBlocks, sizeof(std::unique_ptr<const unsigned char*[]>));
}

bbs::FileFailure LoadFileLines(LineList& list, const std::string& name,
                               const std::function<void(std::string_view line)>& take) {
  OpenFile file;
  std::string reason;
  if (int code = platform::TryOpen(name, platform::OpenMode::ReadOnly, file.Handle, reason))
    return {code, "opening", name, reason};
  file.Open = true;
  std::int64_t size = 0;
  if (int code = platform::TryFileSize(file.Handle, size, reason))
    return {code, "reading", name, reason};
  Reading reading{file.Handle};
  LoadWay way = LoadWay::Whole;
  if (bbs::FileFailure failure = ChooseLoadWay(list, reading, size, way)) return failure;
  if (way == LoadWay::Refused) throw std::bad_alloc();
  if (way == LoadWay::Copied) {
    file.Open = false;
    if (int code = platform::TryClose(file.Handle, reason)) return {code, "closing", name, reason};
    return CopyLines(list, name, take);
  }
  if (bbs::FileFailure failure = ReadWholeFile(list, reading, size, take)) return failure;
  file.Open = false;
  if (int code = platform::TryClose(file.Handle, reason)) return {code, "closing", name, reason};
  return {};
}

void WalkToLine(const FileLines& file, FileLineWalk& walk, LinePosition position) {
  const auto index = static_cast<std::size_t>(position - 1);
  const FileLines::Group& group = FileGroup(file, index / FileGroupLines);
  walk.Position = index / FileGroupLines * FileGroupLines + 1;
  walk.Start = group.Start;
  walk.NextLong = group.FirstLong;
  walk.End = FileLineEnd(file, walk);
  while (walk.Position < position) StepWalk(file, walk);
}

void WalkToByte(const FileLines& file, FileLineWalk& walk, std::uint64_t offset) {
  if (offset < walk.End) return;
  // Beyond the next group's first line: the last group that begins at or
  // before the place is found by halving, and walked from its first line.
  const std::size_t groups = static_cast<std::size_t>(file.Count - 1) / FileGroupLines + 1;
  std::size_t low = static_cast<std::size_t>(walk.Position - 1) / FileGroupLines + 1, high = groups;
  if (low < groups && FileGroup(file, low).Start <= offset) {
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (FileGroup(file, middle).Start <= offset ? low : high) = middle;
    }
    WalkToLine(file, walk, static_cast<LinePosition>(low * FileGroupLines + 1));
  }
  while (walk.End <= offset && walk.Position < file.Count) StepWalk(file, walk);
}

std::string_view WalkText(const FileLines& file, const FileLineWalk& walk) {
  return FileText(file, walk.Start);
}

std::string_view TextOf(const LineList& list, LinePosition position) {
  if (position < 1 || position > list.Count) return {};
  return LineCursor(list, position).Text();
}

std::string_view LastText(const LineList& list) {
  return TextOf(list, list.Count);
}

void AppendLine(LineList& list, std::string_view text) {
  text = text.substr(0, std::min(text.size(), LineMaxLength));
  auto index = static_cast<std::size_t>(list.Count - list.File.Count);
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

bool DropLastLine(LineList& list) {
  if (list.Count <= list.File.Count) return false;
  // A block is kept when its last line goes, so that appending at the same
  // place again takes no memory; it is given back once a line before it goes.
  // Until then the newest block holds lines exactly when some of it is used.
  if (list.TextBlockUsed == 0 && list.TextBlocks.size() > 1) {
    list.BytesHeld -= list.TextBlockSize;
    list.TextBlocks.pop_back();
    // The blocks' sizes follow from their number, as GroupStart grows them.
    std::size_t size = 0;
    for (std::size_t i = 0; i < list.TextBlocks.size(); ++i)
      size = std::clamp(size * 2, SmallestTextBlock, LargestTextBlock);
    list.TextBlockSize = size;
  }
  const unsigned char* at = LineCursor(list, list.Count).At;
  list.TextBlockUsed = static_cast<std::size_t>(at - list.TextBlocks.back().get());
  --list.Count;
  return true;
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
    list.Budget = BudgetNow(list);
    load();
    return true;
  } catch (const std::bad_alloc&) {
    FreeLineList(list);
    screen::ShowMessage("Not enough memory to load all of " + fileName + ".");
    return false;
  }
}

void DrawLineWindow(int left, int top, int foreground, int background, LinePosition lineLimit,
                    LinePosition firstColumn, LinePosition topLine, int width, const LineList& list,
                    const LineMark& mark) {
  if (width <= 0) return;
  screen::SetColours(foreground, background);
  const std::uint8_t normal = screen::CurrentAttribute;
  LineCursor line(list, topLine);
  for (int row = 0; row < WindowRows; ++row) {
    screen::MoveCursor(left + 2, top + 2 + row);
    if (list.Count > 0 && topLine + row < lineLimit) {
      const std::string_view shown = VisiblePart(line.Text(), firstColumn, width);
      if (mark.Line != 0 && topLine + row == mark.Line)
        WriteMarkedRow(shown, static_cast<std::size_t>(firstColumn - 1), mark, normal, left + 2);
      else
        WriteRowText(shown, left + 2);
    }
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

std::string EdgeLine(int count) {
  return std::string(static_cast<std::size_t>(count), '\xC4');
}

}  // namespace viewers
