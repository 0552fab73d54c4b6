// The DOS line rule, written once for every reader of the BBS's text files:
// a line ends at CR LF, a lone CR or a lone LF; byte 26 ends the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "bbs/text_search.hpp"

namespace bbs {

// The line that begins at `from`, cut from the bytes [from, to) at hand.
struct LineCut {
  const char* Stop;  // its end byte (CR or LF), or `to` when its end has not come
  const char* Next;  // where the next line begins: past a CR LF pair when both are here
  bool Whole;        // its end came
  bool CrLast;       // its end is a CR that is the last byte here: an LF may follow it
};

// One step of the rule: every reader of lines cuts them here.
inline LineCut CutLine(const char* from, const char* to) noexcept {
  const char* stop = FindLineEnd(from, to);
  if (stop == to) return {to, to, false, false};
  const char* next = stop + 1;
  if (*stop == '\r') {
    if (next == to) return {stop, next, true, true};
    if (*next == '\n') ++next;
  }
  return {stop, next, true, false};
}

// The DOS line rule for bytes that come a piece at a time. A line not ended yet
// is held back until its end comes (or the text is declared whole). At most
// MaxLength characters of a line are kept, so a line of megabytes costs no more
// memory.
struct LineCutter {
  std::size_t MaxLength = 255;
  std::string Partial;        // the kept part of the line in progress
  std::size_t HeldBytes = 0;  // the bytes of the line in progress, cut or not
  bool InLine = false;        // bytes of a line came without its end
  bool SkipLf = false;        // the last byte was a CR, which an LF may pair with
  bool Ended = false;         // byte 26 came: nothing after it is text
  bool MarkCut = false;       // the reader ends its bytes at byte 26 itself: not looked for again
};

// The text is whole (a whole reading, or the file ended at byte 26): the line
// in progress, if any, is a line.
template <typename Take>
void EndOfLines(LineCutter& cutter, Take&& take) {
  if (!cutter.InLine) return;
  take(std::string_view(cutter.Partial));
  cutter.Partial.clear();
  cutter.HeldBytes = 0;
  cutter.InLine = false;
}

// Cuts the bytes that came into lines, each handed to take (a view valid during
// the call); the start of an unfinished line is kept for the next call.
template <typename Take>
void FeedLines(LineCutter& cutter, std::string_view bytes, Take&& take) {
  if (cutter.Ended) return;
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  if (const void* mark = cutter.MarkCut ? nullptr : std::memchr(at, 26, bytes.size())) {
    end = static_cast<const char*>(mark);
    cutter.Ended = true;
  }
  if (at < end && cutter.SkipLf) {
    if (*at == '\n') ++at;
    cutter.SkipLf = false;
  }
  while (at < end) {
    const LineCut cut = CutLine(at, end);
    const auto length = static_cast<std::size_t>(cut.Stop - at);
    if (!cut.Whole) {
      if (cutter.Partial.size() < cutter.MaxLength)
        cutter.Partial.append(at, std::min(length, cutter.MaxLength - cutter.Partial.size()));
      cutter.HeldBytes += length;
      cutter.InLine = true;
      break;
    }
    if (cutter.InLine) {
      if (cutter.Partial.size() < cutter.MaxLength)
        cutter.Partial.append(at, std::min(length, cutter.MaxLength - cutter.Partial.size()));
      take(std::string_view(cutter.Partial));
      cutter.Partial.clear();
      cutter.HeldBytes = 0;
      cutter.InLine = false;
    } else {
      take(std::string_view(at, std::min(length, cutter.MaxLength)));
    }
    at = cut.Next;
    if (cut.CrLast) cutter.SkipLf = true;
  }
  if (cutter.Ended) EndOfLines(cutter, take);
}

}  // namespace bbs
