// The viewers' block reader on arbitrary files, with blocks from one byte up, so
// that every line end, CR LF pair and byte 26 falls on a block edge somewhere.
//
// Input: byte 0 the block size, byte 1 the cut length, byte 2 how often the text
// is repeated, byte 3 where LogEnded is asked between lines; the rest the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "viewers/log_reader.hpp"

// fuzz-runs: 15000

namespace {

constexpr std::size_t BlockSizes[] = {
    1, 2, 3, 4, 7, 16, 100, 255, 256, 4096, viewers::LogBlockSize};
constexpr std::size_t CutLengths[] = {0, 1, 2, 5, 80, 100, 254, 255, 256, 300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t blockSize = BlockSizes[data[0] % std::size(BlockSizes)];
  const std::size_t maxLength = CutLengths[data[1] % std::size(CutLengths)];
  const std::size_t times = (data[2] & 0x80) ? 1 + (data[2] & 0x3F) * 4u : 1;
  const std::uint8_t askPattern = data[3];
  // Small blocks meet every edge in a small file; each block is a read call.
  const std::string file =
      fuzz::Repeated(std::string(reinterpret_cast<const char*>(data + 4), size - 4), times,
                     blockSize < 4096 ? 64 * blockSize : 160 * 1024);

  fuzz::ClearScratch();
  const std::string path = fuzz::ScratchPath("SYSTEM.LOG");
  fixture::WriteFile(path, file);
  const std::vector<std::string> expected = fuzz::ReferenceLines(file, maxLength);

  viewers::LogReader reader;
  viewers::OpenLog(reader, path, blockSize);
  std::string_view line;
  const std::string where =
      " (block size " + std::to_string(blockSize) + ", cut " + std::to_string(maxLength) + ")";
  for (std::size_t i = 0;; ++i) {
    if (askPattern & (1u << (i % 8)))
      FUZZ_CHECK(viewers::LogEnded(reader) == (i == expected.size()),
                 "LogEnded before line " + std::to_string(i + 1) + " of " +
                     std::to_string(expected.size()) + where);
    bool read = viewers::NextLogLine(reader, line, maxLength);
    if (i == expected.size()) {
      FUZZ_CHECK(!read, "a line after the end of the text: " + fuzz::Shown(line) + where);
      FUZZ_CHECK(!viewers::NextLogLine(reader, line, maxLength), "a second read after the end");
      break;
    }
    FUZZ_CHECK(read, "the text ended after " + std::to_string(i) + " of " +
                         std::to_string(expected.size()) + " lines" + where);
    FUZZ_CHECK(line == expected[i], "line " + std::to_string(i + 1) + " is " + fuzz::Shown(line) +
                                        ", expected " + fuzz::Shown(expected[i]) + where);
  }
  viewers::CloseLog(reader);
  return 0;
}
