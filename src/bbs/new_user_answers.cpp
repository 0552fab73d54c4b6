/*
 * Finds one user's header line in the answers text and then streams the lines behind it. Both
 * steps share one TextReader, so FindAnswersHeader must run first to leave it just past the
 * header.
 */
#include "bbs/new_user_answers.hpp"

namespace bbs {

bool IsAnswersHeader(int mode, std::string_view line, const std::string& name,
                     std::string& blockMarker) {
  if (name.empty()) return false;
  std::size_t at = line.find(name);
  if (at == std::string_view::npos) return false;
  if (mode == 2) {
    // For the line "## Ann" and the name "Ann" the marker becomes "## ".
    blockMarker.assign(line.substr(0, at));
    return true;
  }
  // Here blockMarker is left as passed in, so the caller supplies it.
  return line.starts_with(FirstModeMarker);
}

bool FindAnswersHeader(TextReader& reader, int mode, const std::string& name, std::size_t maxLength,
                       std::string& blockMarker, std::string& header) {
  std::string_view line;
  while (NextLine(reader, line, maxLength)) {
    if (IsAnswersHeader(mode, line, name, blockMarker)) {
      header.assign(line);
      return true;
    }
  }
  return false;
}

void ReadAnswersBlock(TextReader& reader, const std::string& blockMarker, std::string_view previous,
                      std::size_t maxLength,
                      const std::function<void(std::string_view line)>& take) {
  bool closed = previous.starts_with(blockMarker);
  std::string_view line;
  while (!TextEnded(reader) && !closed) {
    if (!NextLine(reader, line, maxLength)) return;
    // The line that closes the block is handed on too.
    take(line);
    closed = line.starts_with(blockMarker);
  }
}

}  // namespace bbs
