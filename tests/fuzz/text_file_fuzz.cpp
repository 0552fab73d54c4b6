// The core's DOS text reader, line by line as copies, on arbitrary files: CR, LF and CR LF line
// ends, byte 26, lines longer than the cut and files larger than the 64 KiB buffer. The error
// log's reader, which takes the lines that lie whole in a block straight from it, must give the
// same lines at any block size.
//
// Input: byte 0 chooses the cut length (and the error log reader's block size),
// byte 1 how often the text is repeated in the file (files past the buffer size),
// byte 2 where TextEnded is asked between lines; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/error_log.hpp"
#include "bbs/text_file.hpp"
#include "fuzz/fuzz_support.hpp"

// fuzz-runs: 10000

namespace {

constexpr std::size_t CutLengths[] = {0, 1, 2, 5, 35, 80, 100, 254, 255, 256, 300};
constexpr std::size_t BlockSizes[] = {3, 16, 100, bbs::TextBlockSize};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t maxLength = CutLengths[data[0] % std::size(CutLengths)];
  const std::size_t times = (data[1] & 0x80) ? 1 + (data[1] & 0x3F) * 4u : 1;
  const std::uint8_t askPattern = data[2];
  const std::string file =
      fuzz::Repeated(std::string(reinterpret_cast<const char*>(data + 3), size - 3), times);

  fuzz::ClearScratch();
  const std::string path = fuzz::ScratchPath("T.TXT");
  fixture::WriteFile(path, file);
  const std::vector<std::string> expected = fuzz::ReferenceLines(file, maxLength);

  bbs::TextReader reader;
  FUZZ_CHECK(bbs::OpenText(reader, path), "the file could not be opened: " + reader.Failure.Reason);
  std::string line;
  for (std::size_t i = 0;; ++i) {
    if (askPattern & (1u << (i % 8)))
      FUZZ_CHECK(bbs::TextEnded(reader) == (i == expected.size()),
                 "TextEnded before line " + std::to_string(i + 1) + " of " +
                     std::to_string(expected.size()));
    bool read = bbs::ReadLine(reader, line, maxLength);
    if (i == expected.size()) {
      FUZZ_CHECK(!read, "a line after the end of the text: " + fuzz::Shown(line));
      FUZZ_CHECK(!bbs::ReadLine(reader, line, maxLength), "a second read after the end");
      break;
    }
    FUZZ_CHECK(read, "the text ended after " + std::to_string(i) + " of " +
                         std::to_string(expected.size()) + " lines");
    FUZZ_CHECK(line == expected[i], "line " + std::to_string(i + 1) + " is " + fuzz::Shown(line) +
                                        ", expected " + fuzz::Shown(expected[i]));
  }
  bbs::CloseText(reader);
  FUZZ_CHECK(!reader.Failure, "the reader failed: " + reader.Failure.Reason);

  const std::size_t blockSize =
      BlockSizes[(data[0] / std::size(CutLengths)) % std::size(BlockSizes)];
  std::vector<std::string> logLines;
  bbs::ErrorSummary summary;
  const bbs::FileFailure failure = bbs::ReadErrorLog(
      path, maxLength, summary, [&](std::string_view taken) { logLines.emplace_back(taken); },
      blockSize);
  FUZZ_CHECK(!failure, "the error log reader failed: " + failure.Reason);
  FUZZ_CHECK(logLines == expected, "the error log reader gave " + std::to_string(logLines.size()) +
                                       " lines at blocks of " + std::to_string(blockSize) +
                                       ", not the " + std::to_string(expected.size()) +
                                       " expected");
  return 0;
}
