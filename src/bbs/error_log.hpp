// ERRORS.LOG: the summary of its error lines and date lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/failure.hpp"
#include "bbs/text_file.hpp"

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

// Counts an error line or takes the date of a date line.
void SummarizeLine(ErrorSummary& summary, std::string_view line);

// Reads ERRORS.LOG (a native name) line by line: each line (at most maxLength
// characters) is summarized and handed to take as it is read, so the file is
// never held whole. The failure of the open, a read or the close, if any (the
// reading stops at it). A template, so a report's ten million lines are not ten
// million calls through a function object.
template <typename Take>
FileFailure ReadErrorLog(const std::string& name, std::size_t maxLength, ErrorSummary& summary,
                         Take&& take) {
  TextReader reader;
  if (!OpenText(reader, name)) return reader.Failure;
  std::string_view line;
  while (NextLine(reader, line, maxLength)) {
    SummarizeLine(summary, line);
    take(line);
  }
  if (reader.Failure) return reader.Failure;
  CloseText(reader);
  return reader.Failure;
}

}  // namespace bbs
