// ERRORS.LOG: the summary of its error lines and date lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/failure.hpp"
#include "bbs/text_file.hpp"
#include "bbs/text_search.hpp"

namespace bbs {

// What the summary line tells: the error lines ("V") and the dates of the date
// lines ("D"), the first one that has a date text and the last one.
struct ErrorSummary {
  std::uint64_t ErrorCount = 0;
  std::string FirstDate;
  std::string LastDate;
};

// A date line's date text: from character 11 up to and including the first
// space from there on; empty when there is no such space.
std::string DateText(std::string_view line);

// The date text as a view into the line.
inline std::string_view DateView(std::string_view line) {
  if (line.size() < 11) return {};
  const std::size_t space = line.find(' ', 10);
  if (space == std::string_view::npos) return {};
  return line.substr(10, space - 10 + 1);
}

// Counts an error line or takes the date of a date line (in place: a fifth of a
// log's lines are date lines, and a report reads millions).
inline void SummarizeLine(ErrorSummary& summary, std::string_view line) {
  if (line.starts_with('V')) {
    ++summary.ErrorCount;
  } else if (line.starts_with('D')) {
    summary.LastDate.assign(DateView(line));
    if (summary.FirstDate.empty()) summary.FirstDate = summary.LastDate;
  }
}

// Reads ERRORS.LOG (a native name) line by line: each line (at most maxLength
// characters) is summarized and handed to take as it is read, so the file is
// never held whole. The failure of the open, a read or the close, if any (the
// reading stops at it); blockSize as OpenText's. A template, so a report's ten million lines are
// not ten million calls through a function object.
template <typename Take>
FileFailure ReadErrorLog(const std::string& name, std::size_t maxLength, ErrorSummary& summary,
                         Take&& take, std::size_t blockSize = TextBlockSize) {
  TextReader reader;
  if (!OpenText(reader, name, blockSize)) return reader.Failure;
  auto one = [&](std::string_view line) {
    SummarizeLine(summary, line);
    take(line);
  };
  // The lines that lie whole in the block are taken straight from it; the one
  // that runs into the next block (or ends in a CR at the block's end, its LF
  // maybe in the next) goes through NextLine.
  for (std::string_view block; !(block = UnreadBlock(reader)).empty();) {
    const char* at = block.data();
    const char* const end = at + block.size();
    for (const char* stop; (stop = FindLineEnd(at, end)) != end && stop + 1 != end;) {
      one({at, std::min(static_cast<std::size_t>(stop - at), maxLength)});
      at = stop + (stop[0] == '\r' && stop[1] == '\n' ? 2 : 1);
    }
    SkipBytes(reader, static_cast<std::size_t>(at - block.data()));
    std::string_view line;
    if (!NextLine(reader, line, maxLength)) break;
    one(line);
  }
  if (reader.Failure) return reader.Failure;
  CloseText(reader);
  return reader.Failure;
}

}  // namespace bbs
