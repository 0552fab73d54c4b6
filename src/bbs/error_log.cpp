#include "bbs/error_log.hpp"

namespace bbs {

std::string DateText(std::string_view line) {
  if (line.size() < 11) return {};
  std::size_t space = line.find(' ', 10);
  if (space == std::string_view::npos) return {};
  return std::string(line.substr(10, space - 10 + 1));
}

void SummarizeLine(ErrorSummary& summary, std::string_view line) {
  if (line.starts_with('V')) {
    ++summary.ErrorCount;
  } else if (line.starts_with('D')) {
    summary.LastDate = DateText(line);
    if (summary.FirstDate.empty()) summary.FirstDate = summary.LastDate;
  }
}

}  // namespace bbs
