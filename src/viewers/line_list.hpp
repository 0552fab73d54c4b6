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

namespace viewers {

// List positions and counts: wide enough for a file of any length.
using LinePosition = std::int64_t;

constexpr std::size_t LineMaxLength = 255;
constexpr int WindowRows = 14;

// One line. Its text follows the node in the list's storage as a length byte
// and the characters, so a line costs its length, 17 bytes, and at most 7 more
// to keep the next node aligned: a log of a million lines must fit in less
// than twice its file's size.
struct LineNode {
  LineNode* Previous = nullptr;
  LineNode* Next = nullptr;
};

// The node's text.
inline std::string_view TextOf(const LineNode& node) {
  const auto* text = reinterpret_cast<const unsigned char*>(&node) + sizeof(LineNode);
  return {reinterpret_cast<const char*>(text + 1), text[0]};
}

// The nodes of one viewer in file order. It owns their storage: nodes are only
// appended, and the whole list is released at once.
struct LineList {
  LineNode* Head = nullptr;
  LineNode* Last = nullptr;
  LinePosition Count = 0;
  std::vector<std::unique_ptr<std::byte[]>> Blocks;  // each node with its text after it
  std::size_t BlockUsed = 0;
};

// Appends a node holding the text, cut at 255 characters.
LineNode& AppendLine(LineList& list, std::string_view text);

// Releases every node.
void FreeLineList(LineList& list);

// Runs a viewer's loading. When memory for a further line cannot be had, the
// list is released, a message box says so, and the result is false: the viewer
// then closes, and the program goes on.
bool LoadWithinMemory(LineList& list, const std::function<void()>& load,
                      const std::string& fileName);

// Where a viewer's window stands over its list, and the numbers its keys use.
struct LineWindow {
  LineNode* TopNode = nullptr;
  LinePosition TopLine = 1;    // position of TopNode, the head is 1
  int ColumnOffset = 1;        // 1 shows the text from its first character
  LinePosition LineLimit = 1;  // rows at or beyond this position are blank
  LinePosition NodeCount = 0;  // End moves down by this many lines
  int LongestLine = 0;
  int RightBound = 1;  // the largest ColumnOffset
  int Page = 7;        // lines moved by PgUp and PgDn
};

// Draws 14 rows of `width` characters at column left + 2, rows top + 2 on: the
// list from topNode (at position topLine), each text from firstColumn on.
void DrawLineWindow(int left, int top, int foreground, int background, LinePosition lineLimit,
                    LinePosition firstColumn, LinePosition topLine, int width,
                    const LineNode* topNode);

// Moves the window up (or down) by up to n lines, stopping at the head (the last node).
void LineUp(LinePosition n, LinePosition& topLine, LineNode*& topNode);
void LineDown(LinePosition n, LinePosition& topLine, LineNode*& topNode);

// Acts on Home, Up, PgUp, Left, Right, End, Down and PgDn; false for any other key.
bool ScrollKey(LineWindow& window, const LineList& list, int keyCode);

// Prints, under the header line for the file, the positions i from startPosition
// to walkCount with low <= i < limit, walking from `start` (the node at
// startPosition, which is not beyond low). A failing printer is reported in a
// message box; the screen is as before either way.
void PrintLines(LinePosition limit, LinePosition low, LinePosition walkCount, const LineNode* start,
                LinePosition startPosition, const std::string& fileName);

// Alt-P: the lines of the page. Alt-A: every line below LineLimit.
void PrintPage(const LineWindow& window, const std::string& fileName);
void PrintAll(const LineWindow& window, const LineList& list, const std::string& fileName);

// Alt-N: the single byte 12.
void SendFormFeed();

// The keys every viewer shares: Alt-P, Alt-A, Alt-N and the scrolling keys act,
// Enter and Esc leave (false), every other key does nothing.
bool CommonViewerKey(LineWindow& window, const LineList& list, const std::string& fileName,
                     int keyCode);

// Waits for a KeyCode other than -1, drawing the status-line clock meanwhile if asked.
int WaitForKey(bool clockRuns);

// A viewer's help box from column left to right, rows 13 to 23: four key lines,
// a heading for the scrolling keys and the arrows; closes on any key.
void ShowHelpBox(int left, int right, const std::array<std::string, 5>& texts, bool clockRuns);

// `count` horizontal line characters, to mend a box edge.
std::string EdgeLine(int count);

}  // namespace viewers
