// The SYSTEM.LOG visit search over whole blocks against the line-by-line search
// of the rules, on any log and any keys, with blocks from one byte up: the same
// visit line (or none), and the reader left at the same line after it.
//
// Input: byte 0 the block size; then the keys, one a line (name, log-on time,
// minute before, date), then the log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/system_log.hpp"
#include "bbs/visit_reference.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

constexpr std::size_t BlockSizes[] = {1, 2, 3, 5, 16, 17, 100, 4096, bbs::TextBlockSize};

// Takes one LF-ended field off the front of the input.
std::string Field(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string field(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

struct Outcome {
  bool Found = false;
  std::string VisitLine;
  std::vector<std::string> Rest;  // the lines after it
};

template <typename Search>
Outcome SearchIn(const std::string& path, std::size_t blockSize, const bbs::VisitKeys& keys,
                 Search search) {
  bbs::TextReader reader;
  bbs::OpenText(reader, path, blockSize);
  Outcome outcome;
  outcome.Found = search(reader, keys, outcome.VisitLine);
  std::string_view line;
  while (bbs::NextLine(reader, line, 255)) outcome.Rest.emplace_back(line);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t blockSize = BlockSizes[data[0] % std::size(BlockSizes)];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  bbs::VisitKeys keys;
  keys.NameOnline = Field(rest) + " online";
  keys.LogOn = Field(rest);
  keys.MinuteEarlier = Field(rest);
  keys.Date = Field(rest);

  fuzz::ClearScratch();
  const std::string path = fuzz::ScratchPath("SYSTEM.LOG");
  fixture::WriteFile(path, std::string(rest));
  const Outcome expected =
      SearchIn(path, bbs::TextBlockSize, keys, visit_reference::FindVisitLineByLine);
  const Outcome found = SearchIn(path, blockSize, keys, bbs::FindVisit);
  const std::string where = " (block size " + std::to_string(blockSize) + ")";
  FUZZ_CHECK(found.Found == expected.Found,
             std::string(found.Found ? "a visit found that is none" : "the visit missed") + where);
  FUZZ_CHECK(found.VisitLine == expected.VisitLine, "visit line " + fuzz::Shown(found.VisitLine) +
                                                        ", expected " +
                                                        fuzz::Shown(expected.VisitLine) + where);
  FUZZ_CHECK(found.Rest == expected.Rest,
             "the reader was left elsewhere: " + std::to_string(found.Rest.size()) +
                 " lines after the search, expected " + std::to_string(expected.Rest.size()) +
                 where);
  return 0;
}
