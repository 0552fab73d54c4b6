// Search in the viewers. The lines are searched where the list holds them: a
// file kept whole as its text, a block at a time, the place of each match found
// in its index afterwards; the lines appended after it one string_view at a time.
// Nothing is copied or allocated per line, so a miss over millions of lines costs
// one pass over their bytes at the speed of memory.
#include "viewers/search.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bbs/system_log.hpp"
#include "bbs/text_search.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"

namespace viewers {
namespace {

// The stored form of a system log line: "-- " put in behind the cut.
constexpr std::size_t SeparatorLength = bbs::StoredSeparator.size();

constexpr int QuestionColumn = 2;
constexpr const char* QuestionText = " Search: ";
constexpr int StatusLastColumn = 79;  // the question covers columns 2 to 79; its field follows it
constexpr int HistoryUpScan = 72, HistoryDownScan = 80;
constexpr const char* WrappedToTop = " Search wrapped: went on from the first line";
constexpr const char* WrappedToBottom = " Search wrapped: went on from the last line";

// A search through millions of lines looks for Ctrl-Break and the ending signals
// between blocks of this many bytes, as the load of the file does between its
// block reads; each line counts a few bytes more than its text, so that a list
// of empty lines is a block of work too.
constexpr std::size_t BreakCheckBytes = std::size_t{1} << 20;
constexpr std::size_t LineCost = 16;

// Reverse video on the monochrome adapter, and its light grey.
constexpr std::uint8_t MonochromeReverse = 0x70, MonochromeNormal = 0x07;
constexpr int LightGrey = 7, Black = 0;

// Code page 437's capitals and their small forms, as the core folds them.
constexpr const std::array<std::uint8_t, 256>& FoldTable = bbs::CaseFolds;

// Whether the pattern stands in the text at `start`, each character folded.
bool MatchesAt(const SearchPattern& pattern, const std::uint8_t* t, std::size_t start) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.Folded.data());
  for (std::size_t k = 0; k < pattern.Folded.size(); ++k)
    if (FoldTable[t[start + k]] != p[k]) return false;
  return true;
}

// Horspool: the window's last character decides the step, so a long pattern's
// miss looks at few of the text's characters.
std::size_t FindByHorspool(const SearchPattern& pattern, const std::uint8_t* t, std::size_t size,
                           std::size_t from) {
  const std::size_t m = pattern.Folded.size();
  const auto lastWanted = static_cast<std::uint8_t>(pattern.Folded[m - 1]);
  for (std::size_t i = from; i + m <= size;) {
    const std::uint8_t last = t[i + m - 1];
    if (FoldTable[last] == lastWanted && MatchesAt(pattern, t, i)) return i;
    i += pattern.Skip[last];
  }
  return NoMatch;
}

// The first place from `from` to before `end` that holds one of the two
// characters: eight characters at a time, by the bit trick that finds a zero
// byte in a word (its lowest hit is exact on a little-endian machine).
std::size_t FindEither(const std::uint8_t* t, std::size_t end, std::size_t from, std::uint8_t a,
                       std::uint8_t b) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t wordA = Ones * a, wordB = Ones * b;
    for (; i + 8 <= end; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, t + i, sizeof word);
      const std::uint64_t x = word ^ wordA, y = word ^ wordB;
      const std::uint64_t hits = ((x - Ones) & ~x & Highs) | ((y - Ones) & ~y & Highs);
      if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
    }
  }
  for (; i < end; ++i)
    if (t[i] == a || t[i] == b) return i;
  return NoMatch;
}

// A short pattern: its rarest character is looked for in both its forms, and
// each place found is checked whole.
std::size_t FindByAnchor(const SearchPattern& pattern, const std::uint8_t* t, std::size_t size,
                         std::size_t from) {
  const std::size_t m = pattern.Folded.size(), anchor = pattern.Anchor;
  const std::size_t end = size - (m - 1 - anchor);  // the anchor's last place, plus one
  for (std::size_t i = from + anchor; i < end; ++i) {
    i = FindEither(t, end, i, pattern.AnchorForms[0], pattern.AnchorForms[1]);
    if (i == NoMatch) return NoMatch;
    if (MatchesAt(pattern, t, i - anchor)) return i - anchor;
  }
  return NoMatch;
}

// Patterns this long and longer step by Horspool; shorter ones by their anchor.
constexpr std::size_t HorspoolLength = 6;

#if defined(__SSE2__)
// The two anchors in both their forms at their distance, sixteen places at a
// time; each place where all stand is checked whole. A text of a log has few
// such places, so most of it is looked at once by a few vector steps.
std::size_t FindByPair(const SearchPattern& pattern, const std::uint8_t* t, std::size_t size,
                       std::size_t from) {
  const std::size_t m = pattern.Folded.size();
  const __m128i firstA = _mm_set1_epi8(static_cast<char>(pattern.AnchorForms[0]));
  const __m128i firstB = _mm_set1_epi8(static_cast<char>(pattern.AnchorForms[1]));
  const __m128i secondA = _mm_set1_epi8(static_cast<char>(pattern.SecondForms[0]));
  const __m128i secondB = _mm_set1_epi8(static_cast<char>(pattern.SecondForms[1]));
  const std::uint8_t* first = t + pattern.Anchor;
  const std::uint8_t* second = t + pattern.Second;
  std::size_t i = from;
  // Sixteen starts from i on, the last of them no later than the last start.
  for (; i + 16 + m <= size + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
    const __m128i both =
        _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, firstA), _mm_cmpeq_epi8(a, firstB)),
                      _mm_or_si128(_mm_cmpeq_epi8(b, secondA), _mm_cmpeq_epi8(b, secondB)));
    for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(both)); hits != 0; hits &= hits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
      if (MatchesAt(pattern, t, at)) return at;
    }
  }
  for (; i + m <= size; ++i)
    if (MatchesAt(pattern, t, i)) return i;
  return NoMatch;
}
// Below this many places the vector steps cannot start: a line is scanned as before.
constexpr std::size_t PairScanLength = 64;
#endif

std::size_t FindInPiece(const SearchPattern& pattern, std::string_view text, std::size_t from) {
  const std::size_t m = pattern.Folded.size();
  if (m == 0 || text.size() < m || from > text.size() - m) return NoMatch;
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
#if defined(__SSE2__)
  if (text.size() - from >= PairScanLength) return FindByPair(pattern, t, text.size(), from);
#endif
  return m >= HorspoolLength ? FindByHorspool(pattern, t, text.size(), from)
                             : FindByAnchor(pattern, t, text.size(), from);
}

// How common a character is in the logs' text, roughly: the anchor of a short
// pattern is its least common character.
int Commonness(std::uint8_t folded) {
  constexpr std::string_view Frequent = "etaoinshr", Usual = "dlcumwfgypb";
  if (folded == ' ') return 10;
  if (Frequent.find(static_cast<char>(folded)) != std::string_view::npos) return 8;
  if (Usual.find(static_cast<char>(folded)) != std::string_view::npos) return 6;
  if (folded >= '0' && folded <= '9') return 5;
  if (folded >= 'a' && folded <= 'z') return 3;
  return 2;
}

// A match that starts in the head and ends in the tail, at `start`.
bool MatchesAcross(const SearchPattern& pattern, const FileLine& line, std::size_t start) {
  const std::size_t m = pattern.Folded.size();
  const std::size_t h = line.Head.size();
  if (start + m > h + line.Tail.size()) return false;
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t at = start + k;
    auto c = static_cast<std::uint8_t>(at < h ? line.Head[at] : line.Tail[at - h]);
    if (FoldTable[c] != static_cast<std::uint8_t>(pattern.Folded[k])) return false;
  }
  return true;
}

// The work of a search since its last look for a break.
struct BreakChecks {
  std::size_t Since = 0;
  // Counts a line searched; a block's worth ends the program when Ctrl-Break
  // (or an ending signal, or a gone terminal) has come.
  void Searched(const FileLine& line) {
    Since += line.Head.size() + line.Tail.size() + LineCost;
    if (Since < BreakCheckBytes) return;
    Since = 0;
    platform::CheckBreakWhileBusy();
  }
};

FileLine LineAt(const LineList& list, LinePosition position, int separatorCut,
                BreakChecks& checks) {
  FileLine line = FileLineOf(TextOf(list, position), separatorCut);
  checks.Searched(line);
  return line;
}

// The lines of a file kept whole are searched in its text as it lies, a block
// of bytes at a time, when a match there is a match in a line: the pattern has
// no line end in it and the viewer put no mark into the lines. A place found is
// a match when it lies within its line's text as shown (cut at 255).
bool SearchesText(const LineList& list, int separatorCut, const SearchPattern& pattern) {
  return list.File.Count > 0 && separatorCut <= 0 &&
         pattern.Folded.find_first_of("\r\n") == std::string::npos;
}

// Bytes of the text scanned between two looks for Ctrl-Break.
constexpr std::uint64_t TextBlock = BreakCheckBytes;

std::string_view TextPart(const FileLines& file, std::uint64_t from, std::uint64_t to) {
  return {file.Text.get() + from, static_cast<std::size_t>(to - from)};
}

// Whether a place found at `at` in the walked line is a match in its text.
bool InShownText(const FileLines& file, const FileLineWalk& walk, std::uint64_t at,
                 std::size_t length) {
  return at + length <= walk.Start + WalkText(file, walk).size();
}

// The matches in the file's lines first to last (within 1..File.Count), from
// `from` characters into the first: found(line, start) is called for the first
// match of each line, in order, until it returns false.
template <typename Found>
void ScanFileText(const FileLines& file, const SearchPattern& pattern, LinePosition first,
                  std::size_t from, LinePosition last, Found&& found) {
  const std::size_t m = pattern.Folded.size();
  FileLineWalk walk;
  WalkToLine(file, walk, first);
  std::uint64_t at = walk.Start + std::min(from, WalkText(file, walk).size());
  FileLineWalk end;
  WalkToLine(file, end, last);
  const std::uint64_t stop = end.End;
  for (std::uint64_t look = at + TextBlock; at + m <= stop;) {
    if (at >= look) {
      platform::CheckBreakWhileBusy();
      look = at + TextBlock;
    }
    // A block of starts, with the bytes a match starting in it may reach into.
    const std::uint64_t reach = std::min(stop, at + TextBlock + m - 1);
    const std::size_t hit = FindInPiece(pattern, TextPart(file, at, reach), 0);
    if (hit == NoMatch) {
      if (reach == stop) return;
      at = reach - (m - 1);
      continue;
    }
    const std::uint64_t place = at + hit;
    WalkToByte(file, walk, place);
    if (InShownText(file, walk, place, m) && !found(walk.Position, place - walk.Start)) return;
    at = walk.End;  // the rest of the line: a further match there adds nothing
  }
}

// The last match in the file's lines first down to low whose start is before
// `before` characters into the first (NoMatch: anywhere in it), by blocks from
// the end; each block is scanned forward and its last match kept.
bool ScanFileTextBack(const FileLines& file, const SearchPattern& pattern, LinePosition first,
                      std::size_t before, LinePosition low, MatchPlace& match) {
  const std::size_t m = pattern.Folded.size();
  FileLineWalk top;
  WalkToLine(file, top, first);
  std::uint64_t high =
      before == NoMatch ? top.End : top.Start + std::min(before, WalkText(file, top).size());
  FileLineWalk bottom;
  WalkToLine(file, bottom, low);
  const std::uint64_t floor = bottom.Start;
  while (high > floor) {
    const std::uint64_t begin = high - std::min(high - floor, TextBlock);
    const std::uint64_t reach = std::min(file.TextSize, high + m - 1);
    FileLineWalk walk = bottom;
    if (begin > walk.Start) WalkToByte(file, walk, begin);
    bool any = false;
    for (std::size_t at = 0;;) {
      const std::size_t hit = FindInPiece(pattern, TextPart(file, begin, reach), at);
      if (hit == NoMatch || begin + hit >= high) break;
      const std::uint64_t place = begin + hit;
      WalkToByte(file, walk, place);
      if (InShownText(file, walk, place, m)) {
        match = {walk.Position, static_cast<std::size_t>(place - walk.Start)};
        any = true;
      }
      at = hit + 1;
    }
    if (any) return true;
    high = begin;
    platform::CheckBreakWhileBusy();
  }
  return false;
}

// The first match in lines first to last, from `from` in the first.
bool FindForward(const LineList& list, int separatorCut, const SearchPattern& pattern,
                 LinePosition first, std::size_t from, LinePosition last, MatchPlace& match) {
  if (first > last) return false;
  BreakChecks checks;
  LinePosition line = first;
  if (SearchesText(list, separatorCut, pattern) && line <= list.File.Count) {
    bool any = false;
    ScanFileText(list.File, pattern, line, from, std::min(last, list.File.Count),
                 [&](LinePosition at, std::size_t start) {
                   match = {at, start};
                   return !(any = true);
                 });
    if (any) return true;
    line = list.File.Count + 1;
    from = 0;
  }
  for (; line <= last; ++line, from = 0) {
    std::size_t at = FindInLine(pattern, LineAt(list, line, separatorCut, checks), from);
    if (at != NoMatch) return match = {line, at}, true;
  }
  return false;
}

// The last match in lines first down to low, before `before` in the first.
bool FindBackward(const LineList& list, int separatorCut, const SearchPattern& pattern,
                  LinePosition first, std::size_t before, LinePosition low, MatchPlace& match) {
  if (first < low) return false;
  BreakChecks checks;
  LinePosition line = first;
  const bool text = SearchesText(list, separatorCut, pattern);
  for (; line >= low && !(text && line <= list.File.Count); --line, before = NoMatch) {
    std::size_t at = FindLastInLine(pattern, LineAt(list, line, separatorCut, checks), before);
    if (at != NoMatch) return match = {line, at}, true;
  }
  return line >= low && ScanFileTextBack(list.File, pattern, line, before, low, match);
}

// The list positions a search may find: the lines drawn with text.
LinePosition LastSearchedLine(const LineWindow& window, const LineList& list) {
  return std::min(window.LineLimit - 1, list.Count);
}

using StatusRowCopy = std::array<std::uint8_t, platform::ScreenColumns * 2>;

void SaveStatusRow(StatusRowCopy& copy) {
  std::memcpy(copy.data(), &platform::ScreenMemory[platform::CellIndex(1, screen::StatusRow)],
              copy.size());
}

void RestoreStatusRow(const StatusRowCopy& copy) {
  std::memcpy(&platform::ScreenMemory[platform::CellIndex(1, screen::StatusRow)], copy.data(),
              copy.size());
}

// The characters of a note, from column 2 to the clock.
constexpr auto NoteLength =
    static_cast<std::size_t>(screen::StatusNoteLastColumn - screen::StatusNoteColumn + 1);

// Columns 2 to lastColumn of the status line: the text, then spaces, in the
// question's colours; the current attribute is as before afterwards.
void WriteStatusLine(const std::string& text, int lastColumn) {
  const std::uint8_t attribute = screen::CurrentAttribute;
  screen::UseColours(screen::ColourScheme.QuitPromptColour);
  screen::MoveCursor(QuestionColumn, screen::StatusRow);
  screen::WriteText(text);
  screen::WriteText(' ', lastColumn - QuestionColumn + 1 - static_cast<int>(text.size()));
  screen::CurrentAttribute = attribute;
}

// The field of the question: the line editor's keys, the cursor at the end of
// the default, and Up and Down through the texts asked for before.
struct HistoryField {
  screen::FieldEditor Field;
  std::size_t Place;  // in SearchHistory; its size: the text being typed
  std::string Typed;  // that text, while the history is shown
  HistoryField(const std::string& defaultText, int width)
      : Field(defaultText, width), Place(SearchHistory.size()) {
    Field.Point = Field.Text.size();
  }
  void Show(std::size_t place) {
    if (Place == SearchHistory.size()) Typed = Field.Text;
    Place = place;
    Field.Text =
        (Place == SearchHistory.size() ? Typed : SearchHistory[Place]).substr(0, Field.Limit);
    Field.Point = Field.Text.size();
    Field.FirstKey = true;
  }
  screen::FieldEditor::Outcome Take(std::uint8_t c, std::uint8_t scan) {
    if (c == 0 && scan == HistoryUpScan) {
      if (Place > 0) Show(Place - 1);
      return screen::FieldEditor::Outcome::Editing;
    }
    if (c == 0 && scan == HistoryDownScan) {
      if (Place < SearchHistory.size()) Show(Place + 1);
      return screen::FieldEditor::Outcome::Editing;
    }
    return Field.Take(c, scan);
  }
};

void Remember(const std::string& text) {
  if (text.empty()) return;
  std::erase(SearchHistory, text);
  SearchHistory.push_back(text);
  if (SearchHistory.size() > SearchHistoryLength) SearchHistory.erase(SearchHistory.begin());
}

// Edits the field until Enter or Esc; the text, and false after Esc.
bool EditHistoryField(HistoryField& field, int column, int width, screen::ColourPair colours) {
  for (;;) {
    screen::MoveCursor(column, screen::StatusRow);
    screen::SetBackground(colours.Background);
    screen::SetForeground(colours.Foreground);
    screen::WriteText(field.Field.Text);
    screen::WriteText(' ', width - static_cast<int>(field.Field.Text.size()));
    screen::MoveCursor(column + static_cast<int>(field.Field.Point), screen::StatusRow);
    const std::uint8_t c = screen::ReadChar();
    const auto outcome = field.Take(c, c == 0 ? screen::ReadChar() : 0);
    if (outcome == screen::FieldEditor::Outcome::Entered) return true;
    if (outcome == screen::FieldEditor::Outcome::Escaped) return false;
  }
}

// The question on the status line; the status line is as before afterwards.
bool Ask(const std::string& question, const std::string& defaultText, std::string& text) {
  // The field ends in the normal attribute; on a monochrome screen the
  // window is drawn in the attribute as it stands, so it is kept.
  const std::uint8_t attribute = screen::CurrentAttribute;
  StatusRowCopy under;
  SaveStatusRow(under);
  WriteStatusLine(question, StatusLastColumn);
  screen::SetCursorShape(2);
  const screen::ColourPair colours = screen::ColourScheme.QuitPromptColour;
  const int column = QuestionColumn + static_cast<int>(question.size());
  HistoryField field(defaultText, SearchTextLength);
  const bool entered = EditHistoryField(field, column, SearchTextLength, colours);
  text = entered ? field.Field.Text : defaultText;
  screen::NormalAttribute();
  screen::SetCursorShape(3);
  RestoreStatusRow(under);
  screen::CurrentAttribute = attribute;
  if (entered) Remember(text);
  return entered;
}

// ColumnOffset that shows the match's characters in the scrolling part, changed
// only when some of them lie outside it.
int OffsetShowing(const SearchView& view, const LineWindow& window, std::string_view stored,
                  const MatchPlace& match, std::size_t length) {
  // Stored characters (from 0) from ScrollBase on scroll; those before it that the
  // fixed part does not show (the separator's space and the one behind it) never show.
  std::size_t first = NoMatch, last = 0;
  for (std::size_t k = 0; k < length; ++k) {
    std::size_t at = StoredIndex(stored, view.SeparatorCut, match.Start + k);
    if (at < static_cast<std::size_t>(view.ScrollBase)) continue;
    first = std::min(first, at);
    last = std::max(last, at);
  }
  if (first == NoMatch || view.ScrollWidth <= 0) return window.ColumnOffset;
  const auto base = static_cast<std::size_t>(view.ScrollBase);
  const auto width = static_cast<std::size_t>(view.ScrollWidth);
  auto shownFirst = base + static_cast<std::size_t>(window.ColumnOffset) - 1;
  std::size_t offset = static_cast<std::size_t>(window.ColumnOffset);
  if (first < shownFirst)
    offset = first - base + 1;
  else if (last >= shownFirst + width)
    offset = last - first + 1 > width ? first - base + 1 : last + 2 - base - width;
  return static_cast<int>(
      std::clamp<std::size_t>(offset, 1, static_cast<std::size_t>(std::max(1, window.RightBound))));
}

// Brings the match into the window: its line to the top, sideways if need be.
void MoveTo(ViewerSearch& search, LineWindow& window, const LineList& list,
            const SearchOutcome& outcome, bool forward) {
  const std::size_t length = search.MatchLength;
  window.TopLine = outcome.Place.Line;
  window.ColumnOffset =
      OffsetShowing(search.View, window, TextOf(list, outcome.Place.Line), outcome.Place, length);
  search.HaveMatch = true;
  search.Match = outcome.Place;
  search.Marked = true;
  search.Note.clear();
  if (outcome.Wrapped) search.Note = forward ? WrappedToTop : WrappedToBottom;
}

// Searches for the last text; a miss is told in a message box and moves nothing.
void Search(ViewerSearch& search, LineWindow& window, const LineList& list, bool forward,
            MatchPlace place) {
  const SearchPattern pattern = MakePattern(LastSearchText);
  const LinePosition lastLine = LastSearchedLine(window, list);
  const int cut = search.View.SeparatorCut;
  SearchOutcome outcome = forward ? SearchForward(list, lastLine, cut, pattern, place)
                                  : SearchBackward(list, lastLine, cut, pattern, place);
  if (!outcome.Found) {
    search.HaveMatch = false;
    search.Note = screen::Cut(" Not found: " + LastSearchText, NoteLength);
    return;
  }
  search.MatchLength = pattern.Folded.size();
  MoveTo(search, window, list, outcome, forward);
}

// The match shown is where n and N go on from while its line is the top line;
// after the window was moved away, they go on from the top line.
bool AtShownMatch(const ViewerSearch& search, const LineWindow& window) {
  return search.HaveMatch && search.Match.Line == window.TopLine;
}

void NewSearch(ViewerSearch& search, LineWindow& window, const LineList& list) {
  std::string text;
  if (!Ask(QuestionText, LastSearchText, text) || text.empty()) return;
  LastSearchText = text;
  search.HaveMatch = false;
  Search(search, window, list, true, {window.TopLine + 1, 0});
}

void NextMatch(ViewerSearch& search, LineWindow& window, const LineList& list) {
  if (LastSearchText.empty()) return;
  MatchPlace from{window.TopLine + 1, 0};
  if (AtShownMatch(search, window)) from = {search.Match.Line, search.Match.Start + 1};
  Search(search, window, list, true, from);
}

void PreviousMatch(ViewerSearch& search, LineWindow& window, const LineList& list) {
  if (LastSearchText.empty()) return;
  MatchPlace before{window.TopLine, 0};
  if (AtShownMatch(search, window)) before = search.Match;
  Search(search, window, list, false, before);
}

}  // namespace

std::uint8_t FoldCase(std::uint8_t c) {
  return FoldTable[c];
}

SearchPattern MakePattern(std::string_view text) {
  SearchPattern pattern;
  pattern.Folded.reserve(text.size());
  for (char c : text) pattern.Folded += static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  const std::size_t m = pattern.Folded.size();
  std::array<std::uint8_t, 256> byFolded{};
  byFolded.fill(static_cast<std::uint8_t>(std::min<std::size_t>(m, 255)));
  for (std::size_t k = 0; k + 1 < m; ++k)
    byFolded[static_cast<std::uint8_t>(pattern.Folded[k])] =
        static_cast<std::uint8_t>(std::min<std::size_t>(m - 1 - k, 255));
  for (std::size_t c = 0; c < 256; ++c) pattern.Skip[c] = byFolded[FoldTable[c]];
  for (std::size_t k = 0; k < m; ++k)
    if (Commonness(static_cast<std::uint8_t>(pattern.Folded[k])) <=
        Commonness(static_cast<std::uint8_t>(pattern.Folded[pattern.Anchor])))
      pattern.Anchor = k;
  // The second anchor: the least common character at another place.
  pattern.Second = pattern.Anchor;
  for (std::size_t k = 0; k < m; ++k)
    if (k != pattern.Anchor &&
        (pattern.Second == pattern.Anchor ||
         Commonness(static_cast<std::uint8_t>(pattern.Folded[k])) <=
             Commonness(static_cast<std::uint8_t>(pattern.Folded[pattern.Second]))))
      pattern.Second = k;
  auto formsOf = [&](std::size_t place) {
    const auto folded = static_cast<std::uint8_t>(pattern.Folded[place]);
    std::array<std::uint8_t, 2> forms{folded, folded};
    for (std::size_t c = 0; c < 256; ++c)
      if (FoldTable[c] == folded && c != folded) forms[1] = static_cast<std::uint8_t>(c);
    return forms;
  };
  if (m > 0) {
    pattern.AnchorForms = formsOf(pattern.Anchor);
    pattern.SecondForms = formsOf(pattern.Second);
  }
  return pattern;
}

FileLine FileLineOf(std::string_view stored, int separatorCut) {
  if (separatorCut <= 0 || stored.size() < SeparatorLength) return {stored, {}};
  const std::size_t at = bbs::SeparatorPlace(stored.size() - SeparatorLength, separatorCut);
  return {stored.substr(0, at), stored.substr(at + SeparatorLength)};
}

std::size_t StoredIndex(std::string_view stored, int separatorCut, std::size_t fileIndex) {
  const FileLine line = FileLineOf(stored, separatorCut);
  const bool separated = line.Head.size() < stored.size();
  return separated && fileIndex >= line.Head.size() ? fileIndex + SeparatorLength : fileIndex;
}

std::size_t FindInLine(const SearchPattern& pattern, const FileLine& line, std::size_t from) {
  const std::size_t m = pattern.Folded.size();
  const std::size_t h = line.Head.size();
  if (line.Tail.empty()) return FindInPiece(pattern, line.Head, from);
  if (from < h) {
    std::size_t found = FindInPiece(pattern, line.Head, from);
    if (found != NoMatch) return found;
    for (std::size_t start = std::max(from, h + 1 > m ? h + 1 - m : 0); start < h; ++start)
      if (MatchesAcross(pattern, line, start)) return start;
  }
  std::size_t found = FindInPiece(pattern, line.Tail, from > h ? from - h : 0);
  return found == NoMatch ? NoMatch : h + found;
}

std::size_t FindLastInLine(const SearchPattern& pattern, const FileLine& line, std::size_t before) {
  std::size_t last = NoMatch;
  for (std::size_t at = FindInLine(pattern, line, 0); at != NoMatch && at < before;
       at = FindInLine(pattern, line, at + 1))
    last = at;
  return last;
}

SearchOutcome SearchForward(const LineList& list, LinePosition lastLine, int separatorCut,
                            const SearchPattern& pattern, MatchPlace from) {
  lastLine = std::min(lastLine, list.Count);
  if (pattern.Folded.empty() || lastLine < 1) return {};
  const LinePosition first = std::clamp<LinePosition>(from.Line, 1, lastLine + 1);
  const std::size_t start = first == from.Line ? from.Start : 0;
  MatchPlace match;
  if (FindForward(list, separatorCut, pattern, first, start, lastLine, match))
    return {true, false, match};
  // From the first line on, up to the line the search began in (its part before
  // the starting place: a match after it would have been found already).
  const LinePosition stop = first == from.Line && from.Start > 0 ? first : first - 1;
  if (FindForward(list, separatorCut, pattern, 1, 0, std::min(stop, lastLine), match))
    return {true, true, match};
  return {};
}

SearchOutcome SearchBackward(const LineList& list, LinePosition lastLine, int separatorCut,
                             const SearchPattern& pattern, MatchPlace before) {
  lastLine = std::min(lastLine, list.Count);
  if (pattern.Folded.empty() || lastLine < 1) return {};
  const LinePosition first = std::clamp<LinePosition>(before.Line, 1, lastLine);
  const std::size_t limit = first == before.Line ? before.Start : NoMatch;
  MatchPlace match;
  if (FindBackward(list, separatorCut, pattern, first, limit, 1, match))
    return {true, false, match};
  // From the last line upward, down to the line the search began in (its part
  // from the starting place on).
  if (FindBackward(list, separatorCut, pattern, lastLine, NoMatch, first, match))
    return {true, true, match};
  return {};
}

std::vector<LinePosition> MatchingLines(const LineList& list, LinePosition last, int separatorCut,
                                        const SearchPattern& pattern) {
  last = std::min(last, list.Count);
  std::vector<LinePosition> lines;
  if (last < 1 || pattern.Folded.empty()) return lines;
  LinePosition line = 1;
  if (SearchesText(list, separatorCut, pattern)) {
    ScanFileText(list.File, pattern, 1, 0, std::min(last, list.File.Count),
                 [&](LinePosition at, std::size_t) {
                   lines.push_back(at);
                   return true;
                 });
    line = list.File.Count + 1;
  }
  BreakChecks checks;
  for (; line <= last; ++line)
    if (FindInLine(pattern, LineAt(list, line, separatorCut, checks), 0) != NoMatch)
      lines.push_back(line);
  return lines;
}

std::uint8_t ReverseAttribute(std::uint8_t attribute) {
  if (!screen::ColourMode)
    return (attribute & MonochromeReverse) == MonochromeReverse ? MonochromeNormal
                                                                : MonochromeReverse;
  const int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
  int newForeground = background, newBackground = foreground & 0x07;
  // Yellow on brown would turn brown on brown: the match goes on light grey then.
  if (newBackground == newForeground)
    newBackground = newForeground == LightGrey ? Black : LightGrey;
  return static_cast<std::uint8_t>(newBackground << 4 | newForeground);
}

bool SearchKey(ViewerSearch& search, LineWindow& window, const LineList& list, int keyCode) {
  switch (keyCode) {
    case KeySearch:
      NewSearch(search, window, list);
      return true;
    case KeyNextMatch:
      NextMatch(search, window, list);
      return true;
    case KeyPreviousMatch:
      PreviousMatch(search, window, list);
      return true;
    default:
      return false;
  }
}

LineMark MarkOf(const ViewerSearch& search, const LineList& list) {
  LineMark mark;
  if (!search.Marked || !search.HaveMatch) return mark;
  const std::string_view stored = TextOf(list, search.Match.Line);
  mark.Line = search.Match.Line;
  for (std::size_t k = 0; k < search.MatchLength; ++k)
    mark.Stored.push_back(StoredIndex(stored, search.View.SeparatorCut, search.Match.Start + k));
  return mark;
}

void MarkFound(ViewerSearch& search, const MatchPlace& place, std::size_t length) {
  search.HaveMatch = true;
  search.Match = place;
  search.MatchLength = length;
  search.Marked = true;
}

void ForgetMatch(ViewerSearch& search) {
  search.HaveMatch = false;
  search.Marked = false;
}

bool AskText(const std::string& question, const std::string& defaultText, std::string& text) {
  return Ask(question, defaultText, text);
}

void WriteStatusNote(const std::string& text) {
  WriteStatusLine(screen::Cut(text, NoteLength), screen::StatusNoteLastColumn);
}

}  // namespace viewers
