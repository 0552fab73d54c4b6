// The event reader on arbitrary SYSTEM.LOG, ERRORS.LOG and NEWUSER.ASW files: a
// file the BBS writes a piece at a time, read on after every piece, gives the
// events of one whole reading of the finished file, however the pieces are cut
// (within a line, between the CR and LF of a line end, at byte 26). The DOS
// line cutter alone, fed the same pieces, gives the lines of the rule. A
// reading begun within the text takes no line that is not in it.
//
// Input: byte 0 chooses the file (and the line limit of the cutter check),
// byte 1 where a reading begun within the file starts, bytes 2 to 9 the sizes
// of the pieces written (in turn, again and again); the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/dos_lines.hpp"
#include "bbs/events.hpp"
#include "fuzz/fuzz_support.hpp"

// fuzz-runs: 4000

namespace {

constexpr std::size_t HeaderSize = 10;
constexpr std::size_t MostReadings = 32;  // of the file written a piece at a time: runs stay fast
constexpr std::size_t Limits[] = {0, 1, 3, 40, 255};
const platform::DateTime Today{2027, 1, 4, 12, 0, 0};

// Everything an event tells, as one text to compare and to show.
std::string Told(const bbs::Event& e) {
  const bbs::VisitCounts& c = e.Counts;
  return std::to_string(e.Node) + "|" + bbs::KindName(e.Kind) + "|" + e.DateText + "|" +
         e.TimeText + "|" + e.Date + "|" + e.Time + "|" + e.Caller + "|" + e.Line + "|" + e.Speed +
         "|" + e.FileName + "|" + e.FileSize + "|" + e.Message + "|" + e.Module + "|" +
         std::to_string(c.MessagesEntered) + "," + std::to_string(c.MessagesDeleted) + "," +
         std::to_string(c.Downloads) + "," + std::to_string(c.Uploads) + "," +
         std::to_string(c.PrivateUploads) + "," + std::to_string(c.SysopPages);
}

// Appends to the file as the BBS does, without writing it anew.
void Append(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good(), "the append failed");
}

std::vector<std::string> WholeReading(bbs::EventSource source, const std::string& path) {
  std::vector<std::string> events;
  const bbs::TakeEvent take = [&](const bbs::Event& e) { events.push_back(Told(e)); };
  bbs::EventReader reader = bbs::MakeEventReader(source, 1, path, Today);
  const bbs::FileFailure failure = bbs::ReadOnEvents(reader, take);
  FUZZ_CHECK(!failure, "the whole reading failed: " + failure.Reason);
  bbs::FinishEvents(reader, take);
  return events;
}

// The pieces' sizes from the header, 0 to 63 bytes each, never all empty.
std::vector<std::size_t> PieceSizes(const std::uint8_t* header) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 2; i < HeaderSize; ++i) sizes.push_back(header[i] % 64);
  if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s == 0; })) sizes[0] = 1;
  return sizes;
}

std::vector<std::string> ReadingOn(bbs::EventSource source, const std::string& path,
                                   const std::string& file, const std::vector<std::size_t>& sizes) {
  std::vector<std::string> events;
  const bbs::TakeEvent take = [&](const bbs::Event& e) { events.push_back(Told(e)); };
  bbs::EventReader reader = bbs::MakeEventReader(source, 1, path, Today);
  fixture::WriteFile(path, "");
  for (std::size_t at = 0, turn = 0; at < file.size(); ++turn) {
    const std::size_t piece = std::min(
        std::max(sizes[turn % sizes.size()], file.size() / MostReadings), file.size() - at);
    Append(path, std::string_view(file).substr(at, piece));
    at += piece;
    const bbs::FileFailure failure = bbs::ReadOnEvents(reader, take);
    FUZZ_CHECK(!failure, "reading on failed at byte " + std::to_string(at) + ": " + failure.Reason);
    FUZZ_CHECK(reader.Offset <= static_cast<std::int64_t>(at),
               "read past the end: offset " + std::to_string(reader.Offset));
  }
  bbs::FinishEvents(reader, take);
  return events;
}

void CheckCutter(const std::string& file, const std::vector<std::size_t>& sizes,
                 std::size_t limit) {
  bbs::LineCutter cutter;
  cutter.MaxLength = limit;
  std::vector<std::string> lines;
  auto take = [&](std::string_view line) { lines.emplace_back(line); };
  for (std::size_t at = 0, turn = 0; at < file.size(); ++turn) {
    const std::size_t piece = std::min(sizes[turn % sizes.size()], file.size() - at);
    bbs::FeedLines(cutter, std::string_view(file).substr(at, piece), take);
    at += piece;
    if (cutter.Ended) break;
    std::size_t lastEnd = 0;  // just after the last line end so far
    const std::size_t lastMark = at == 0 ? std::string::npos : file.find_last_of("\r\n", at - 1);
    if (lastMark != std::string::npos) lastEnd = lastMark + 1;
    FUZZ_CHECK(cutter.HeldBytes == at - lastEnd,
               "held " + std::to_string(cutter.HeldBytes) + " bytes at " + std::to_string(at));
    FUZZ_CHECK(cutter.Partial == file.substr(lastEnd, std::min(at - lastEnd, limit)),
               "kept " + fuzz::Shown(cutter.Partial) + " at " + std::to_string(at));
  }
  bbs::EndOfLines(cutter, take);
  const std::vector<std::string> expected = fuzz::ReferenceLines(file, limit);
  FUZZ_CHECK(lines == expected, std::to_string(lines.size()) + " lines cut, expected " +
                                    std::to_string(expected.size()));
}

// A start within the text: every event's line is a line of the file's text.
void CheckStartWithin(bbs::EventSource source, const std::string& path, const std::string& file,
                      std::uint8_t where) {
  const std::vector<std::string> fileLines = fuzz::ReferenceLines(file, bbs::EventLineLength);
  bbs::EventReader reader = bbs::MakeEventReader(source, 1, path, Today);
  // Within the text: a start past a byte 26 does not know the text has ended.
  const std::size_t text = fuzz::DosTextPart(file).size();
  bbs::StartEventsAt(reader, static_cast<std::int64_t>(text * where / 255));
  const bbs::TakeEvent take = [&](const bbs::Event& e) {
    FUZZ_CHECK(std::find(fileLines.begin(), fileLines.end(), e.Line) != fileLines.end(),
               "an event of a line not in the file: " + fuzz::Shown(e.Line));
  };
  bbs::ReadOnEvents(reader, take);
  bbs::FinishEvents(reader, take);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HeaderSize) return 0;
  constexpr bbs::EventSource Sources[] = {bbs::EventSource::SystemLog, bbs::EventSource::ErrorLog,
                                          bbs::EventSource::NewUsers};
  const bbs::EventSource source = Sources[data[0] % 3];
  const std::size_t limit = Limits[data[0] / 3 % std::size(Limits)];
  const std::vector<std::size_t> sizes = PieceSizes(data);
  const std::string file(reinterpret_cast<const char*>(data + HeaderSize), size - HeaderSize);

  CheckCutter(file, sizes, limit);

  fuzz::ClearScratch();
  const std::string path = fuzz::ScratchPath("EVENTS.LOG");
  fixture::WriteFile(path, file);
  const std::vector<std::string> whole = WholeReading(source, path);
  CheckStartWithin(source, path, file, data[1]);
  const std::vector<std::string> readOn = ReadingOn(source, path, file, sizes);
  const std::size_t common = std::min(whole.size(), readOn.size());
  const std::size_t first = static_cast<std::size_t>(
      std::mismatch(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(common),
                    readOn.begin())
          .first -
      whole.begin());
  FUZZ_CHECK(whole == readOn,
             "reading on gave " + std::to_string(readOn.size()) + " events, the whole reading " +
                 std::to_string(whole.size()) + "; first difference at event " +
                 std::to_string(first + 1) + ": " +
                 fuzz::Shown(first < readOn.size() ? readOn[first] : "(none)") + " against " +
                 fuzz::Shown(first < whole.size() ? whole[first] : "(none)"));
  return 0;
}
