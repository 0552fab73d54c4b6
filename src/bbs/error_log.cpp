/*
 * Copies the view DateView cuts, so the text outlives its line.
 */
#include "bbs/error_log.hpp"

namespace bbs {

std::string DateText(std::string_view line) {
  return std::string(DateView(line));
}

}  // namespace bbs
