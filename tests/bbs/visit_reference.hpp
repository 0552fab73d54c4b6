// The visit search as the rules read, one line after another: the reference the
// block search of SYSTEM.LOG is compared with, in the core's tests and in a fuzz
// target.
#pragma once

#include <string>
#include <string_view>

#include "bbs/system_log.hpp"
#include "bbs/text_file.hpp"

namespace visit_reference {

inline bool Has(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// Every line is read with at most 100 characters; a line with "***" as its
// characters 18 to 20 opens a visit, and the line after it is the candidate,
// read and consumed whether it matches or not.
inline bool FindVisitLineByLine(bbs::TextReader& reader, const bbs::VisitKeys& keys,
                                std::string& visitLine) {
  std::string_view line;
  while (bbs::NextLine(reader, line, bbs::SearchLineLength)) {
    if (line.size() < 20 || line.substr(17, 3) != "***") continue;
    if (!bbs::NextLine(reader, line, bbs::SearchLineLength)) return false;
    if (Has(line, keys.NameOnline) && (Has(line, keys.LogOn) || Has(line, keys.MinuteEarlier)) &&
        Has(line, keys.Date)) {
      visitLine.assign(line);
      return true;
    }
  }
  return false;
}

}  // namespace visit_reference
