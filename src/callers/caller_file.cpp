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
constexpr const char* FileBusyMessage =
    "SLCALLER.BBS is locked by another program: nothing deleted.";
constexpr const char* NotWritableMessage = " cannot be written!";
constexpr std::size_t MessageMaxLength = 73;  // the widest message box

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

using RecordBytes = std::array<std::uint8_t, CallerRecordSize>;

const RecordBytes& RecordOfRow(int row) {
  return CallerTable[SlotIndex(16 - row)].Raw;
}

// The byte position of the record shown in list row `row`.
std::int64_t PlaceOfRow(int row) {
  return FileRecordOfRow(row) * CallerRecordSize;
}

// True when the file holds exactly these bytes at the position; a file that has
// become shorter meanwhile simply does not.
bool HoldsAt(platform::File& file, std::int64_t position, const RecordBytes& expected) {
  RecordBytes onDisk{};
  return platform::ReadAt(file, position, onDisk.data(), onDisk.size()) == onDisk.size() &&
         onDisk == expected;
}

// True when the open file still has the size it had when loaded and still holds,
// from the record of `row` to its end, exactly the bytes in the table. Those are
// the records a delete of that row overwrites and moves.
bool StillAsLoaded(platform::File& file, int row) {
  if (platform::FileSize(file) != Loaded.Size) return false;
  for (int n = row; n >= 1; --n)
    if (!HoldsAt(file, PlaceOfRow(n), RecordOfRow(n))) return false;
  return true;
}

// A delete in progress: the records of rows Row-1 .. 1 move one place towards the
// start, the record of row t taking the place of row t + 1. Moved counts the
// places written so far (the last of them perhaps only in part).
struct Move {
  int Row = 1;
  int Moved = 0;
};

// What a place holds in a delete's eyes: the record loaded there, the record the
// delete puts there, a mixture of the two that a broken-off write leaves (its
// start written, its end not yet), or something else: the BBS wrote there.
enum class PlaceHolds { LoadedRecord, MovedRecord, SomethingElse };

PlaceHolds Classify(const std::uint8_t* onDisk, std::size_t got, int target) {
  const RecordBytes& loaded = RecordOfRow(target);
  const RecordBytes& moved = RecordOfRow(target - 1);
  if (got != loaded.size()) return PlaceHolds::SomethingElse;
  std::size_t same = 0;  // how far the written record reaches
  while (same < moved.size() && onDisk[same] == moved[same]) ++same;
  if (same == moved.size()) return PlaceHolds::MovedRecord;
  if (!std::equal(onDisk + same, onDisk + got, loaded.begin() + static_cast<long>(same)))
    return PlaceHolds::SomethingElse;
  return std::equal(onDisk, onDisk + got, loaded.begin()) ? PlaceHolds::LoadedRecord
                                                          : PlaceHolds::MovedRecord;
}

PlaceHolds PlaceNow(platform::File& file, int target) noexcept {
  RecordBytes onDisk{};
  std::int64_t got =
      platform::ReadAtQuietly(file, PlaceOfRow(target), onDisk.data(), onDisk.size());
  if (got < 0) return PlaceHolds::SomethingElse;
  return Classify(onDisk.data(), static_cast<std::size_t>(got), target);
}

// Puts the loaded records back where the delete has moved others, but only
// where the bytes are still the delete's own: when the BBS has written over any
// of those places meanwhile, nothing more is written and the file stays as the
// BBS made it. True when every place holds its loaded record again or the BBS's
// bytes were left alone; false when a write back failed.
bool PutBackAsLoaded(platform::File& file, const Move& move) noexcept {
  int last = move.Row - move.Moved + 1;  // the last place written
  for (int target = move.Row; target >= last; --target)
    if (PlaceNow(file, target) == PlaceHolds::SomethingElse) return true;
  for (int target = move.Row; target >= last; --target) {
    PlaceHolds now = PlaceNow(file, target);  // again, just before the write
    if (now == PlaceHolds::SomethingElse) return true;
    if (now == PlaceHolds::LoadedRecord) continue;
    const RecordBytes& loaded = RecordOfRow(target);
    if (!platform::WriteAtQuietly(file, PlaceOfRow(target), loaded.data(), loaded.size()))
      return false;
  }
  return true;
}

// Moves the records behind the selected one, each one place towards the start.
// Before each write the place must still hold the record loaded there, so a
// rewrite by the BBS is never written over. False when it no longer does.
bool MoveRecords(platform::File& file, Move& move) {
  for (int target = move.Row; target >= 2; --target) {
    if (!HoldsAt(file, PlaceOfRow(target), RecordOfRow(target))) return false;
    const RecordBytes& moved = RecordOfRow(target - 1);
    ++move.Moved;  // counted first: a write broken off midway is put back too
    platform::Seek(file, PlaceOfRow(target));
    platform::Write(file, moved.data(), moved.size());
  }
  return true;
}

// Cuts the last record (and a trailing piece) off, but only when the file is
// still exactly as the moves left it: every moved record in its place, and at the
// cut the record of row 1, the trailing piece and nothing behind them. The size
// and the bytes that the cut removes are taken in the read right before the cut,
// so an append by the BBS is seen unless it lands between those two system calls.
// False when the file was not cut.
bool CutAfterMoves(platform::File& file, const Move& move) {
  for (int target = move.Row; target >= 2; --target)
    if (!HoldsAt(file, PlaceOfRow(target), RecordOfRow(target - 1))) return false;
  std::int64_t cutAt = PlaceOfRow(1);
  std::vector<std::uint8_t> expected(RecordOfRow(1).begin(), RecordOfRow(1).end());
  expected.insert(expected.end(), Loaded.Tail.begin(), Loaded.Tail.end());
  // One byte more than should be there, to see whether anything follows.
  std::vector<std::uint8_t> onDisk(expected.size() + 1);
  onDisk.resize(platform::ReadAt(file, cutAt, onDisk.data(), onDisk.size()));
  if (onDisk != expected) return false;
  platform::TruncateAt(file, cutAt);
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

void Refuse(platform::File& file, const std::string& message) {
  // The BBS wrote to the file since it was loaded: rewriting it from the table
  // would drop or duplicate records the sysop never saw.
  platform::Close(file);
  ReloadAndRedraw();
  screen::ShowMessage(message);
}

// A long path would push the end of the text out of the message box, so its
// start goes.
std::string FittedMessage(const std::string& text) {
  if (text.size() <= MessageMaxLength) return text;
  return "..." + text.substr(text.size() - (MessageMaxLength - 3));
}

// Opens the file for the delete. A file that may be read but not written gets a
// message and is left alone (false); any other failure ends the program.
bool OpenForDelete(platform::File& file) {
  std::string name = platform::NativePath(CallerFileName());
  int code = platform::TryOpen(name, platform::OpenMode::Record, file);
  if (code == platform::AccessDenied) {
    screen::ShowMessage(FittedMessage(CallerFileName() + NotWritableMessage));
    return false;
  }
  if (code != 0)
    platform::RuntimeError(code, "opening", name,
                           code == platform::FileNotFound ? "file not found" : "cannot open");
  return true;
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
      platform::Open(platform::NativePath(CallerFileName()), platform::OpenMode::Record);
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
  platform::File file;
  if (!OpenForDelete(file)) return;  // the bar stays where it was
  NameOffset = 1;
  EraseBar(SelectedRow);

  // In place: the BBS may hold the file open at the same time. A BBS that takes
  // record locks waits while the lock is held; against one that takes none the
  // checks before every write keep its records from being written over.
  if (!platform::LockWholeFile(file)) return Refuse(file, FileBusyMessage);
  if (!StillAsLoaded(file, SelectedRow)) return Refuse(file, FileChangedMessage);
  Move move;
  move.Row = SelectedRow;
  bool done;
  {
    // A failing write or cut ends the program; the moved records go back first.
    platform::UndoOnFailure undo([&file, &move] { PutBackAsLoaded(file, move); });
    done = MoveRecords(file, move) && CutAfterMoves(file, move);
    if (!done && !PutBackAsLoaded(file, move))
      platform::RuntimeError(platform::DiskWriteError, "writing", file.Name,
                             "the moved records could not be put back");
  }
  if (!done) return Refuse(file, FileChangedMessage);
  platform::Close(file);
  ReloadAndRedraw();
}

const CallerRecord& SelectedCaller() {
  return CallerTable[SlotIndex(16 - std::clamp(SelectedRow, 1, CallerSlots))];
}

}  // namespace callers
