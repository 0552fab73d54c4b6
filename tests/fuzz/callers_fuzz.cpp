// SLCALLER.BBS of any length and content: the record parser, LoadCallers, and a
// delete of one listed caller.
//
// Input: byte 0 bits 0-3 the list row to delete (0 or a row beyond the list: no
// delete), bit 7 set: the prompt gets a key other than Del; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"

namespace {

using callers::CallerRecord;
using callers::CallerRecordSize;

// A string[width] by the record rules: the length byte, cut to the field.
std::string FieldText(const std::uint8_t* record, int offset, int width) {
  int length = record[offset] < width ? record[offset] : width;
  return std::string(reinterpret_cast<const char*>(record + offset + 1),
                     static_cast<std::size_t>(length));
}

void CheckRecord(const CallerRecord& parsed, const std::uint8_t* bytes, const std::string& where) {
  FUZZ_CHECK(std::equal(parsed.Raw.begin(), parsed.Raw.end(), bytes), where + ": raw bytes differ");
  FUZZ_CHECK(parsed.Name == FieldText(bytes, 0, 35), where + ": name " + fuzz::Shown(parsed.Name));
  FUZZ_CHECK(parsed.Speed == (bytes[63] | bytes[64] << 8), where + ": speed");
  FUZZ_CHECK(parsed.Date == FieldText(bytes, 65, 8), where + ": date " + fuzz::Shown(parsed.Date));
  FUZZ_CHECK(parsed.LogOn == FieldText(bytes, 74, 5), where + ": log-on time");
  FUZZ_CHECK(parsed.LogOff == FieldText(bytes, 80, 5), where + ": log-off time");
}

// The table must hold the last min(records, 15) whole records, in slots 16 - n .. 15.
void CheckTable(const std::string& file, const std::string& when) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const std::size_t records = file.size() / CallerRecordSize;
  const std::size_t count = std::min<std::size_t>(records, callers::CallerSlots);
  FUZZ_CHECK(callers::CallerCount == static_cast<int>(count),
             when + ": CallerCount " + std::to_string(callers::CallerCount) + " for " +
                 std::to_string(records) + " records");
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t slot = callers::CallerSlots + 1 - count + i;
    std::size_t record = records - count + i;
    CheckRecord(callers::CallerTable[slot], bytes + record * CallerRecordSize,
                when + ": slot " + std::to_string(slot));
  }
}

std::vector<std::string> WholeRecords(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + CallerRecordSize <= file.size(); at += CallerRecordSize)
    records.push_back(file.substr(at, CallerRecordSize));
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int row = data[0] & 0x0F;
  const bool confirm = !(data[0] & 0x80);
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

  for (std::size_t at = 0; at + CallerRecordSize <= file.size(); at += CallerRecordSize) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(file.data() + at);
    CheckRecord(callers::ParseCallerRecord(record), record, "record at " + std::to_string(at));
  }

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  const std::string path = fuzz::ScratchPath("SLCALLER.BBS");
  fixture::WriteFile(path, file);

  fuzz::RunOutcome load = fuzz::RunProgram([] { callers::LoadCallers(); });
  FUZZ_CHECK(load.How == fuzz::Ending::Returned,
             "LoadCallers ended the program with " + std::to_string(load.ExitCode));
  CheckTable(file, "after loading");
  if (row < 1 || row > callers::CallerCount) return 0;

  // The delete as the list starts it: the bar on the row, the prompt answered.
  callers::SelectedRow = row;
  fuzz::RunOutcome drawn = fuzz::RunProgram([] { callers::DrawCallerScreen(); });
  FUZZ_CHECK(drawn.How == fuzz::Ending::Returned, "DrawCallerScreen did not return");
  platform::test::PushKey(confirm ? screen::KeyDel : 'n');
  fuzz::RunOutcome deleted = fuzz::RunProgram([] { callers::DeleteCaller(); });
  FUZZ_CHECK(deleted.How == fuzz::Ending::Returned,
             "DeleteCaller ended with " + std::to_string(deleted.ExitCode));

  const std::string after = fixture::ReadText(path);
  if (!confirm) {
    FUZZ_CHECK(after == file, "the file changed although the delete was not confirmed");
    return 0;
  }
  // Every whole record but the one of the row stays, in its order.
  std::vector<std::string> expected = WholeRecords(file);
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::size_t>(expected.size(), callers::CallerSlots));
  expected.erase(expected.begin() +
                 static_cast<std::ptrdiff_t>(expected.size() - count +
                                             (count - static_cast<std::size_t>(row))));
  FUZZ_CHECK(WholeRecords(after) == expected,
             "after deleting row " + std::to_string(row) + " the file holds " +
                 std::to_string(after.size() / CallerRecordSize) + " records, expected " +
                 std::to_string(expected.size()));
  CheckTable(after, "after the delete");
  return 0;
}
