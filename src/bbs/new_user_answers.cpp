#include "bbs/new_user_answers.hpp"

namespace bbs {

bool IsAnswersHeader(int mode, std::string_view line, const std::string& name,
                     std::string& blockMarker) {
  if (name.empty()) return false;
  std::size_t at = line.find(name);
  if (at == std::string_view::npos) return false;
  if (mode == 2) {
    blockMarker.assign(line.substr(0, at));
    return true;
  }
  return line.starts_with(FirstModeMarker);
}

}  // namespace bbs
