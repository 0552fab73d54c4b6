// Search in the three viewers: '/' asks for a text on the status line, n and N go
// on to the next and the previous match. Letters are compared without regard to
// case, the match is brought into the window and shown in reverse colours until
// the next key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "viewers/line_list.hpp"

namespace viewers {

constexpr int KeySearch = '/', KeyNextMatch = 'n', KeyPreviousMatch = 'N';
constexpr int SearchTextLength = 60;
constexpr std::size_t NoMatch = static_cast<std::size_t>(-1);

// The last text searched in any viewer: the question's default.
inline std::string LastSearchText;

// A code page 437 character with A-Z and the accented capitals folded to their
// small forms; every other character as it is.
std::uint8_t FoldCase(std::uint8_t c);

// A text to look for, folded once. A long stretch of text is scanned sixteen
// places at a time for the pattern's two least common characters (each in both
// its forms) at their distance; a short one (a line) by Horspool's steps for a
// long pattern (a miss mostly moves on by the pattern's length), by the least
// common character for a short one.
struct SearchPattern {
  std::string Folded;
  std::array<std::uint8_t, 256> Skip{};       // Horspool's step, by the unfolded character
  std::size_t Anchor = 0;                     // the least common character's place
  std::array<std::uint8_t, 2> AnchorForms{};  // it, and its capital (or it again)
  std::size_t Second = 0;                     // the next least common one's place (Anchor
                                              // again for a pattern of one character)
  std::array<std::uint8_t, 2> SecondForms{};
};

SearchPattern MakePattern(std::string_view text);

// A line as its file holds it: the stored text, or, where the viewer put a mark
// of its own into it (the system log's "-- "), the pieces before and after it.
struct FileLine {
  std::string_view Head;
  std::string_view Tail;
};

// The system log's stored lines carry "-- " at character c - 3, or at the end of
// a line too short for that (c the cut column); 0 for the other viewers.
FileLine FileLineOf(std::string_view stored, int separatorCut);

// Where a character of the file line is in the stored text (both from 0).
std::size_t StoredIndex(std::string_view stored, int separatorCut, std::size_t fileIndex);

// The first match starting at or after `from` (from 0, in the file line), or NoMatch.
std::size_t FindInLine(const SearchPattern& pattern, const FileLine& line, std::size_t from);

// The last match starting before `before`, or NoMatch.
std::size_t FindLastInLine(const SearchPattern& pattern, const FileLine& line, std::size_t before);

// A match: the list position of its line and its first character in the file line.
struct MatchPlace {
  LinePosition Line = 0;
  std::size_t Start = 0;
};

struct SearchOutcome {
  bool Found = false;
  bool Wrapped = false;  // found only after going on from the other end
  MatchPlace Place;
};

// Lines 1 to lastLine: the first match at or after `from`, going on from the first
// line when the last one has none; from.Line may be lastLine + 1. Both searches
// look for Ctrl-Break between blocks of lines (CheckBreakWhileBusy).
SearchOutcome SearchForward(const LineList& list, LinePosition lastLine, int separatorCut,
                            const SearchPattern& pattern, MatchPlace from);

// The last match before `before` (in its line, then upward), going on from the
// last line when the first one has none.
SearchOutcome SearchBackward(const LineList& list, LinePosition lastLine, int separatorCut,
                             const SearchPattern& pattern, MatchPlace before);

// Where a viewer shows its stored lines, for bringing a match into view: the
// part that scrolls sideways with ColumnOffset.
struct SearchView {
  int ScrollBase = 0;    // with ColumnOffset 1 that part starts at character ScrollBase + 1
  int ScrollWidth = 0;   // its width
  int SeparatorCut = 0;  // see FileLineOf
};

// The attribute a matched character is shown in: the colours swapped (kept
// apart when the foreground was the bright form of the background), reverse
// video on a monochrome screen.
std::uint8_t ReverseAttribute(std::uint8_t attribute);

// One viewer's search: the match the last key found, and its note.
struct ViewerSearch {
  SearchView View;
  bool HaveMatch = false;  // Match and MatchLength hold the last match found
  MatchPlace Match;
  std::size_t MatchLength = 0;
  bool Marked = false;  // the window shows the match marked, until the next key
  std::string Note;     // the status-line note of the last key ("wrapped", "not found")
};

// '/', n and N: asks or searches and moves the window to the match; false for
// any other key. The caller draws the window, with MarkOf for the match.
bool SearchKey(ViewerSearch& search, LineWindow& window, const LineList& list, int keyCode);

// The characters the window marks: the match, while it is Marked.
LineMark MarkOf(const ViewerSearch& search, const LineList& list);

// Marks a match found outside the search keys (a new line that holds the text).
void MarkFound(ViewerSearch& search, const MatchPlace& place, std::size_t length);

// Forgets the match: the lines it was in are gone.
void ForgetMatch(ViewerSearch& search);

// The texts asked for before, oldest first: Up and Down in the question go
// through them.
inline std::vector<std::string> SearchHistory;
constexpr std::size_t SearchHistoryLength = 20;

// The positions 1 to last whose file line holds the pattern, in order (the
// filter's lines); none for an empty pattern. Looks for Ctrl-Break between
// blocks as the searches do.
std::vector<LinePosition> MatchingLines(const LineList& list, LinePosition last, int separatorCut,
                                        const SearchPattern& pattern);

// The question on the status line with the last text as its default (the
// cursor at its end, Up and Down through the history); false after Esc.
bool AskText(const std::string& question, const std::string& defaultText, std::string& text);

// Columns 2 on of the status line up to the clock: the text, then spaces, in
// the question's colours.
void WriteStatusNote(const std::string& text);

}  // namespace viewers
