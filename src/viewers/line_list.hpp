// What the three viewers share: the line list, its 14-row window with the
// scrolling keys, printing under a header line, and the pattern of the help boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/failure.hpp"

namespace viewers {

// List positions and counts: wide enough for a file of any length.
using LinePosition = std::int64_t;

constexpr std::size_t LineMaxLength = 255;
constexpr std::size_t NoMemoryBudget = static_cast<std::size_t>(-1);
constexpr int WindowRows = 14;

// Releases a block of the file's text in one call.
struct LargeBlockRelease {
  std::size_t Size = 0;
  void operator()(char* block) const noexcept;
};

// A file read whole into one block (its bytes as they are, up to byte 26), and
// where its lines begin. Of every 64 lines (a group) the first one's place is
// kept with one byte a line for the step to the next; a step of 255 or more is
// kept apart in LongSteps. A line's text runs from its start to its first CR or
// LF, found again when the line is looked at, at most 255 characters on. So a
// line costs its file's bytes and 1.25 bytes, and every position is found at once.
struct FileLines {
  std::unique_ptr<char, LargeBlockRelease> Text;
  std::size_t TextSize = 0;  // the bytes of the text, byte 26 and what follows it not kept
  LinePosition Count = 0;
  struct Group {
    std::uint64_t Start = 0;      // where the group's first line begins in Text
    std::uint64_t FirstLong = 0;  // its first step in LongSteps
    std::array<std::uint8_t, 63> Steps{};
  };
  std::vector<std::unique_ptr<Group[]>> GroupBlocks;
  std::vector<std::uint64_t> LongSteps;
  std::uint64_t LastStart = 0;  // of the newest line
};

// The lines of one viewer in file order, 1 to Count. Lines are only appended,
// and the whole list is released at once.
//
// A list may begin with the lines of a file kept whole (File, positions 1 to
// File.Count, see LoadFileLines); the lines appended come after them.
//
// Storage: the texts lie one after another in text blocks, each as a length
// byte and its characters. Of every 32 lines (a group) only the first one's
// place is kept; a line is reached by stepping over at most 31 texts. A group
// never spans two blocks: it starts a new block when the rest of the newest
// one might not hold it, so a block leaves less than 8 KiB unused. Blocks grow
// from 16 KiB to 1 MiB. So a line costs its length, one byte, and a quarter of
// a byte, whatever its length: a log of empty lines takes about 1.25 bytes a
// line, a log of ordinary lines about its file's size, and every position is
// found at once.
struct LineList {
  LinePosition Count = 0;
  std::vector<std::unique_ptr<unsigned char[]>> TextBlocks;
  std::size_t TextBlockSize = 0;  // of the newest block
  std::size_t TextBlockUsed = 0;
  std::vector<std::unique_ptr<const unsigned char*[]>> GroupBlocks;  // the groups' first texts
  std::size_t BytesHeld = 0;  // every block and index the list has taken
  // The bytes the list may hold; beyond them AppendLine fails as if memory had
  // run out. NoMemoryBudget: no such check.
  std::size_t Budget = NoMemoryBudget;
  FileLines File;
};

// The lines of a file kept whole, walked forward by where their bytes lie in
// its text: a search that scans the text finds which line a place is in.
struct FileLineWalk {
  LinePosition Position = 0;   // 1 to File.Count; 0 before WalkToLine
  std::uint64_t Start = 0;     // where the line begins in Text
  std::uint64_t End = 0;       // where the next line begins, or TextSize for the last
  std::uint64_t NextLong = 0;  // of LongSteps: the first one not yet stepped over
};

// To a line of the file (1 to File.Count).
void WalkToLine(const FileLines& file, FileLineWalk& walk, LinePosition position);

// On from walk's line to the one that holds the byte at `offset` (at or after
// walk.Start, before TextSize): by its steps when near, by the index when far.
void WalkToByte(const FileLines& file, FileLineWalk& walk, std::uint64_t offset);

// The walked line's text as TextOf gives it: to its first CR or LF, at most 255.
std::string_view WalkText(const FileLines& file, const FileLineWalk& walk);

// The text of a line (1 to Count).
std::string_view TextOf(const LineList& list, LinePosition position);

// The newest line's text; empty for an empty list.
std::string_view LastText(const LineList& list);

// Appends a line holding the text, cut at 255 characters. When the list would
// then hold more than its budget, or memory cannot be had, it throws
// std::bad_alloc and holds what it held before.
void AppendLine(LineList& list, std::string_view text);

// Takes back the newest line when it was appended (not one of the file kept
// whole), so that it can be appended again as the file has it now; false, with
// the list unchanged, otherwise. A text block that held only that line is given
// back, so lines appended after any number of these calls lie as they would have.
bool DropLastLine(LineList& list);

// What a file's lines are, as far as the memory of a list that loads them goes.
struct FileShape {
  std::uint64_t Size = 0;         // the file's bytes: the block it is read whole into
  std::uint64_t Lines = 0;        // as LoadFileLines finds them
  std::uint64_t LongSteps = 0;    // lines that start 255 bytes or more after the one before
  std::uint64_t CopiedBytes = 0;  // each line's text cut at 255, and its length byte
};

// The shape that no file of `size` bytes can exceed: every byte a line end.
FileShape WorstShape(std::uint64_t size);

// Counts the shape of a text given block by block, as it is read; byte 26 ends
// it. Finished, it has the lines the last block left open.
struct ShapeCount {
  FileShape Shape;
  std::uint64_t LineText = 0;        // of the line being counted, before its end
  std::uint64_t PreviousLength = 0;  // the line before it, with its line end
  bool AfterCr = false;              // the last block ended with a CR: an LF may follow it
  bool Ended = false;                // byte 26 seen
};
void CountShape(ShapeCount& count, std::string_view block);
FileShape FinishShape(ShapeCount count);

// The most a list takes, at any moment of the loading, to load a file of that
// shape into it: kept whole (its bytes and 1.25 bytes of index a line), or its
// lines copied as AppendLine keeps them. Growing vectors are counted with both
// their old and their new storage, as they are while the one is copied into the other.
std::uint64_t WholeFileNeed(const FileShape& shape);
std::uint64_t CopiedLinesNeed(const FileShape& shape);

// Loads a text file (a native name) into an empty list: its bytes are read
// whole into one block, and its lines (ended by CR LF, LF or CR, the text by byte
// 26) are found in them and handed to take, cut at 255 characters, in order.
// What the loading will take is known before it starts: from the file's size
// when even the worst shape of that size fits the budget, else from a first
// reading that counts its lines (the pages of such tight readings are dropped
// from the page cache as they are read, see ForgetReadBytes). A file whose bytes
// and index do not fit has its lines copied as AppendLine keeps them, which
// costs less; one whose lines fit neither way is refused with std::bad_alloc
// before any of it is taken (see LoadWithinMemory), as is any load that goes
// beyond the budget after all (the file grew meanwhile). A file that grows while
// it is read is read to its end; one loaded into a list that holds lines already
// has its lines copied. The failure of the open, a read or the close, if any
// (the loading stops at it).
bbs::FileFailure LoadFileLines(LineList& list, const std::string& name,
                               const std::function<void(std::string_view line)>& take);

// Releases every line and gives the memory back.
void FreeLineList(LineList& list);

// The bytes a viewer's list may hold now: what this process may still take,
// less a reserve for the rest of the program.
std::size_t MemoryBudget();

// Runs a viewer's loading within the memory budget. When memory for a further
// line cannot be had, or the list would hold more than the process may still
// take, the list is released, a message box says so, and the result is false:
// the viewer then closes, and the program goes on.
bool LoadWithinMemory(LineList& list, const std::function<void()>& load,
                      const std::string& fileName);

// Where a viewer's window stands over its list, and the numbers its keys use.
struct LineWindow {
  LinePosition TopLine = 1;    // the line in the window's first row, the head is 1
  int ColumnOffset = 1;        // 1 shows the text from its first character
  LinePosition LineLimit = 1;  // rows at or beyond this position are blank
  LinePosition NodeCount = 0;  // End moves down by this many lines
  int LongestLine = 0;
  int RightBound = 1;  // the largest ColumnOffset
  int Page = 7;        // lines moved by PgUp and PgDn
};

// The characters of one line a window shows marked (stored indexes from 0).
struct LineMark {
  LinePosition Line = 0;  // 0: nothing marked
  std::vector<std::size_t> Stored;
};

// Draws 14 rows of `width` characters at column left + 2, rows top + 2 on: the
// list from position topLine, each text from firstColumn on. Rows past the
// list's end show its last line again, unless lineLimit blanks them.
void DrawLineWindow(int left, int top, int foreground, int background, LinePosition lineLimit,
                    LinePosition firstColumn, LinePosition topLine, int width, const LineList& list,
                    const LineMark& mark = {});

// Moves the window up (or down) by up to n lines, stopping at the head (the last line).
void LineUp(LinePosition n, LinePosition& topLine, const LineList& list);
void LineDown(LinePosition n, LinePosition& topLine, const LineList& list);

// Acts on Home, Up, PgUp, Left, Right, End, Down and PgDn; false for any other key.
bool ScrollKey(LineWindow& window, const LineList& list, int keyCode);

// Prints, under the header line for the file, the positions i from startPosition
// (not beyond low) to walkCount with low <= i < limit; positions past the list's
// end print its last line. A failing printer is reported in a message box; the
// screen is as before either way.
void PrintLines(LinePosition limit, LinePosition low, LinePosition walkCount, const LineList& list,
                LinePosition startPosition, const std::string& fileName);

// Alt-P: the lines of the page. Alt-A: every line below LineLimit.
void PrintPage(const LineWindow& window, const LineList& list, const std::string& fileName);
void PrintAll(const LineWindow& window, const LineList& list, const std::string& fileName);

// Alt-N: the single byte 12.
void SendFormFeed();

// `count` horizontal line characters, to mend a box edge.
std::string EdgeLine(int count);

}  // namespace viewers
