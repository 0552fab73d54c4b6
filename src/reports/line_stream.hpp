// The lines of a BBS text file written as they are read, in any format: never
// held whole, so a report of a huge file needs no more memory than a small one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/output.hpp"

namespace reports {

// JSON: an object whose members Head come first, then Key (an array of the
// lines, one per output line), then the members given at the end.
// CSV: a head row "line,text", then one row per line (numbered from 1); not
// Numbered: a head row of Column alone, then the lines.
// Text: each line as it is.
struct LineStream {
  Output* Out = nullptr;
  nlohmann::json Head = nlohmann::json::object();
  std::string Key = "lines";
  bool Numbered = true;
  std::string Column = "text";
  std::uint64_t Count = 0;
};

// Writes one line (PC text).
void StreamLine(LineStream& stream, std::string_view line);

// Ends the document with the members of tail (JSON only; in order).
void EndLines(LineStream& stream, const std::vector<std::pair<std::string, nlohmann::json>>& tail);

// Stops at a failed read: JSON gets a "failure" member after the lines written
// so far, so the document stays whole; then as Fail.
int FailLines(LineStream& stream, const bbs::FileFailure& failure);

}  // namespace reports
