// The last-callers file: loading the table and deleting one caller in place.
#include "callers/caller_file.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "callers/caller_screen.hpp"
#include "platform/files.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"

namespace callers {
namespace {

constexpr const char* CallerFile = "SLCALLER.BBS";
constexpr const char* DeletePrompt = "Press <del> to delete current person from last callers file.";
constexpr const char* FileChangedMessage =
    "SLCALLER.BBS has changed meanwhile: list reloaded, nothing deleted.";

// What the table was loaded from: the file's size then, the file record number
// (from 0) of the record in the first loaded slot, and the bytes of a trailing
// piece shorter than a record. A longer file shows only its last 15 records, so
// table slots and file records differ by this offset.
struct LoadedFile {
  std::int64_t Size = 0;
  std::int64_t FirstRecord = 0;
  std::vector<std::uint8_t> Tail;
};

LoadedFile Loaded;

// A string[width] at offset; a length byte beyond the field is cut to the field.
std::string FieldString(const std::uint8_t* bytes, int offset, int width) {
  std::size_t length = std::min<std::size_t>(bytes[offset], static_cast<std::size_t>(width));
  return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

std::uint16_t FieldU16(const std::uint8_t* bytes, int offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::size_t SlotIndex(int slot) {
  return static_cast<std::size_t>(slot);
}

// The file record number (from 0) of the caller shown in list row `row`.
std::int64_t FileRecordOfRow(int row) {
  return Loaded.FirstRecord + CallerCount - row;
}

// True when the open file still has the size it had when loaded and still holds,
// from the record of `row` to its end, exactly the bytes in the table. Those are
// the records a delete of that row overwrites and moves.
bool StillAsLoaded(platform::File& file, int row) {
  if (platform::FileSize(file) != Loaded.Size) return false;
  platform::Seek(file, FileRecordOfRow(row) * CallerRecordSize);
  std::array<std::uint8_t, CallerRecordSize> onDisk{};
  for (int n = row; n >= 1; --n) {
    platform::ReadExact(file, onDisk.data(), onDisk.size());
    if (onDisk != CallerTable[SlotIndex(16 - n)].Raw) return false;
  }
  return true;
}

// The state a delete leaves behind, whether it deleted or refused.
void ReloadAndRedraw() {
  screen::ClockRedraw = true;
  SelectedRow = 1;
  NameOffset = 1;
  LoadCallers();
  DrawCallerScreen();
}

// Writes back, from the table, the records from the one of `row` to the end and
// the trailing piece: the file as it was loaded, while whatever the BBS appended
// behind it stays. Used when a delete cannot be finished, so the file is never
// left half-rewritten.
bool PutBackAsLoaded(platform::File& file, int row) noexcept {
  std::int64_t at = FileRecordOfRow(row) * CallerRecordSize;
  for (int n = row; n >= 1; --n, at += CallerRecordSize) {
    const auto& raw = CallerTable[SlotIndex(16 - n)].Raw;
    if (!platform::WriteAtQuietly(file, at, raw.data(), raw.size())) return false;
  }
  return Loaded.Tail.empty() ||
         platform::WriteAtQuietly(file, at, Loaded.Tail.data(), Loaded.Tail.size());
}

void RefuseChangedFile(platform::File& file) {
  // The BBS wrote to the file since it was loaded: rewriting it from the table
  // would drop or duplicate records the sysop never saw.
  platform::Close(file);
  ReloadAndRedraw();
  screen::ShowMessage(FileChangedMessage);
}

}  // namespace

CallerRecord ParseCallerRecord(const std::uint8_t* bytes) {
  CallerRecord record;
  std::memcpy(record.Raw.data(), bytes, CallerRecordSize);
  record.Name = FieldString(bytes, NameOffsetInRecord, NameWidth);
  record.Speed = FieldU16(bytes, SpeedOffsetInRecord);
  record.Date = FieldString(bytes, DateOffsetInRecord, DateWidth);
  record.LogOn = FieldString(bytes, LogOnOffsetInRecord, LogOnWidth);
  record.LogOff = FieldString(bytes, LogOffOffsetInRecord, LogOffWidth);
  return record;
}

std::string CallerFileName() {
  return shell::NodeDirectory + CallerFile;
}

void LoadCallers() {
  platform::File file =
      platform::Open(platform::NativePath(CallerFileName()), platform::OpenMode::ReadOnly);
  Loaded.Size = platform::FileSize(file);
  std::int64_t wholeRecords = Loaded.Size / CallerRecordSize;
  CallerCount = static_cast<int>(std::min<std::int64_t>(wholeRecords, CallerSlots));
  Loaded.FirstRecord = wholeRecords - CallerCount;
  if (CallerCount > 0) {
    platform::Seek(file, Loaded.FirstRecord * CallerRecordSize);
    std::array<std::uint8_t, CallerRecordSize> bytes{};
    for (int slot = 16 - CallerCount; slot <= CallerSlots; ++slot) {
      platform::ReadExact(file, bytes.data(), bytes.size());
      CallerTable[SlotIndex(slot)] = ParseCallerRecord(bytes.data());
    }
  }
  Loaded.Tail.assign(static_cast<std::size_t>(Loaded.Size - wholeRecords * CallerRecordSize), 0);
  if (!Loaded.Tail.empty()) {
    platform::Seek(file, wholeRecords * CallerRecordSize);
    platform::ReadExact(file, Loaded.Tail.data(), Loaded.Tail.size());
  }
  platform::Close(file);
  screen::HighIntensity();
  shell::UseColours(shell::ColourScheme.ListColour);
}

void DeleteCaller() {
  if (screen::AskKey(DeletePrompt) != screen::KeyDel) return;
  NameOffset = 1;
  EraseBar(SelectedRow);

  // In place and without a lock: the BBS may hold the file open at the same time.
  platform::File file =
      platform::Open(platform::NativePath(CallerFileName()), platform::OpenMode::Record);
  bool unchanged = StillAsLoaded(file, SelectedRow);
  if (unchanged) {
    // A failing write or cut ends the program; the file goes back as it was first.
    platform::UndoOnFailure undo([&file] { PutBackAsLoaded(file, SelectedRow); });
    platform::Seek(file, FileRecordOfRow(SelectedRow) * CallerRecordSize);
    for (int n = SelectedRow - 1; n >= 1; --n) {
      const auto& raw = CallerTable[SlotIndex(16 - n)].Raw;
      platform::Write(file, raw.data(), raw.size());
    }
    // The BBS may have appended while the records moved; cutting now would lose
    // its record, so the moved ones go back instead and nothing is deleted.
    unchanged = platform::FileSize(file) == Loaded.Size;
    if (unchanged)
      platform::TruncateHere(file);
    else if (!PutBackAsLoaded(file, SelectedRow))
      platform::RuntimeError(platform::DiskWriteError, "writing", file.Name,
                             "the moved records could not be put back");
  }
  if (!unchanged) return RefuseChangedFile(file);
  platform::Close(file);
  ReloadAndRedraw();
}

const CallerRecord& SelectedCaller() {
  return CallerTable[SlotIndex(16 - std::clamp(SelectedRow, 1, CallerSlots))];
}

}  // namespace callers
