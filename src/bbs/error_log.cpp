/*
 * Scans the error log one line at a time, keeping a running summary while passing each line on.
 * ReadErrorLog drives the loop and updates the summary before it calls take, so take can already
 * see the line counted.
 */
#include "bbs/error_log.hpp"

#include "bbs/text_file.hpp"

namespace bbs {

std::string DateText(std::string_view line) {
  if (line.size() < 11) return {};
  // Index 10 is the 11th character; a space found at index 18 gives 9 characters, the space
  // included.
  std::size_t space = line.find(' ', 10);
  if (space == std::string_view::npos) return {};
  return std::string(line.substr(10, space - 10 + 1));
}

void SummarizeLine(ErrorSummary& summary, std::string_view line) {
  if (line.starts_with('V')) {
    ++summary.ErrorCount;
  } else if (line.starts_with('D')) {
    summary.LastDate = DateText(line);
    // Stays open while the date texts are empty, so a malformed first date line does not fix it.
    if (summary.FirstDate.empty()) summary.FirstDate = summary.LastDate;
  }
}

FileFailure ReadErrorLog(const std::string& name, std::size_t maxLength, ErrorSummary& summary,
                         const std::function<void(std::string_view line)>& take) {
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
