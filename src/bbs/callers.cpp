#include "bbs/callers.hpp"

#include <algorithm>
#include <cstring>

#include "bbs/fields.hpp"
#include "bbs/reread.hpp"
#include "platform/files.hpp"

namespace bbs {

std::string SpeedText(std::uint16_t speed) {
  return speed == 0 ? std::string(LocalSpeedText) : std::to_string(speed);
}

CallerRecord ParseCallerRecord(const std::uint8_t* bytes) {
  CallerRecord record;
  std::memcpy(record.Raw.data(), bytes, CallerRecordSize);
  // A view over the caller's bytes, not a copy; the text fields copy out of it, so the record does
  // not depend on the buffer afterwards.
  const Bytes raw(bytes, CallerRecordSize);
  record.Name = FieldString(raw, NameOffsetInRecord, NameWidth);
  record.Speed = FieldU16(raw, SpeedOffsetInRecord);
  record.Date = FieldString(raw, DateOffsetInRecord, DateWidth);
  record.LogOn = FieldString(raw, LogOnOffsetInRecord, LogOnWidth);
  record.LogOff = FieldString(raw, LogOffOffsetInRecord, LogOffWidth);
  return record;
}

namespace {

// After a failed read: one that came short because the file is now shorter
// than when it was sized met the BBS cutting it to write it again. That counts
// as an empty file, to be read again, not as a failure.
void TakeCutAsEmpty(platform::File& file, LastCallers& callers) {
  if (callers.Failure.Code != platform::DiskReadError || !platform::EndsBefore(file, callers.Size))
    return;
  callers = LastCallers{};
  callers.Unsettled = true;
}

// The records and the tail from the open file; false with the failure kept.
bool ReadRecords(platform::File& file, LastCallers& callers) {
  FileFailure& failure = callers.Failure;
  failure.File = file.Name;
  failure.Operation = "sizing";
  failure.Code = platform::TryFileSize(file, callers.Size, failure.Reason);
  if (failure) return false;
  const std::int64_t wholeRecords = callers.Size / CallerRecordSize;
  const std::int64_t count = std::min<std::int64_t>(wholeRecords, CallerSlots);
  callers.FirstRecord = wholeRecords - count;
  // The last records and the piece behind them lie together at the file's
  // end: one seek and one read, whatever the file's length.
  const std::int64_t start = callers.FirstRecord * CallerRecordSize;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(callers.Size - start));
  if (!bytes.empty()) {
    failure.Operation = "seeking in";
    failure.Code = platform::TrySeek(file, start, failure.Reason);
    if (failure) return false;
    failure.Operation = "reading";
    failure.Code = platform::TryReadExact(file, bytes.data(), bytes.size(), failure.Reason);
    if (failure) {
      TakeCutAsEmpty(file, callers);
      return false;
    }
  }
  for (std::int64_t i = 0; i < count; ++i)
    callers.Records.push_back(
        ParseCallerRecord(bytes.data() + static_cast<std::size_t>(i) * CallerRecordSize));
  callers.Tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(count * CallerRecordSize),
                      bytes.end());
  failure.Operation = "closing";
  failure.Code = platform::TryClose(file, failure.Reason);
  return !failure;
}

// One read, without looking again.
LastCallers ReadLastCallersOnce(const std::string& name) {
  LastCallers callers;
  platform::File file;
  callers.Failure.Code =
      platform::TryOpen(name, platform::OpenMode::ReadOnly, file, callers.Failure.Reason);
  if (callers.Failure) {
    callers.Failure.Operation = "opening";
    callers.Failure.File = name;
    callers.Unsettled = FileGone(callers.Failure);
    return callers;
  }
  if (!ReadRecords(file, callers)) {
    platform::CloseQuietly(file);
    return callers;
  }
  callers.Failure = {};
  callers.Unsettled = callers.Size < CallerRecordSize;
  return callers;
}

}  // namespace

LastCallers ReadLastCallers(const std::string& name) {
  return ReadSettled([&] { return ReadLastCallersOnce(name); });
}

}  // namespace bbs
