// The last-callers file: loading the table and deleting one caller in place.
#include "callers/caller_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_screen.hpp"
#include "platform/files.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"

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

std::size_t SlotIndex(int slot) {
  return static_cast<std::size_t>(slot);
}

// The file record number (from 0) of the caller shown in list row `row`.
std::int64_t FileRecordOfRow(int row) {
  return Loaded.FirstRecord + CallerCount - row;
}

using Bytes = std::vector<std::uint8_t>;

const std::array<std::uint8_t, CallerRecordSize>& RecordOfRow(int row) {
  return CallerTable[SlotIndex(16 - row)].Raw;
}

// The byte position of the record shown in list row `row`.
std::int64_t PlaceOfRow(int row) {
  return FileRecordOfRow(row) * CallerRecordSize;
}

// The records of rows first down to last, one after another in file order.
Bytes RecordsOfRows(int first, int last) {
  Bytes bytes;
  for (int n = first; n >= last; --n)
    bytes.insert(bytes.end(), RecordOfRow(n).begin(), RecordOfRow(n).end());
  return bytes;
}

// A delete of a row rewrites the file from the place of that row on. AsLoaded
// is what it held there when loaded (the records of that row up to row 1 and the
// trailing piece); AsMoved is what the moves put there (the records of the rows
// above it, each one place towards the start).
struct Delete {
  std::int64_t Start = 0;  // the place of the row deleted
  std::int64_t CutAt = 0;  // the place of row 1: the file's size after the delete
  Bytes AsLoaded;
  Bytes AsMoved;
  bool Written = false;  // the moves have been (or were being) written
};

Delete PlanDelete(int row) {
  Delete plan;
  plan.Start = PlaceOfRow(row);
  plan.CutAt = PlaceOfRow(1);
  plan.AsLoaded = RecordsOfRows(row, 1);
  plan.AsLoaded.insert(plan.AsLoaded.end(), Loaded.Tail.begin(), Loaded.Tail.end());
  plan.AsMoved = RecordsOfRows(row - 1, 1);
  return plan;
}

// True when the file holds exactly these bytes from the position to its end.
// One byte more is asked for, so the one read takes both the bytes and the size:
// a file grown or shrunk meanwhile simply does not match.
bool EndsWith(platform::File& file, std::int64_t position, const Bytes& expected) {
  Bytes onDisk(expected.size() + 1);
  onDisk.resize(platform::ReadAt(file, position, onDisk.data(), onDisk.size()));
  return onDisk == expected;
}

// True when the bytes of each moved place are the delete's own: the record
// loaded there, the one moved there, or a mixture that a broken-off write leaves
// (the start of the moved record, the rest of the loaded one).
bool OnlyOwnBytes(const Bytes& onDisk, const Delete& plan) {
  if (onDisk.size() != plan.AsMoved.size()) return false;
  for (std::size_t at = 0; at < onDisk.size(); at += CallerRecordSize) {
    auto place = onDisk.begin() + static_cast<long>(at);
    auto moved = plan.AsMoved.begin() + static_cast<long>(at);
    auto loaded = plan.AsLoaded.begin() + static_cast<long>(at);
    // How far the moved record was written; the rest must be the loaded one.
    auto reach = std::mismatch(place, place + CallerRecordSize, moved).first;
    if (!std::equal(reach, place + CallerRecordSize, loaded + (reach - place))) return false;
  }
  return true;
}

// Puts the loaded records back over the moved ones, but only when every moved
// place still holds the delete's own bytes: when the BBS has written over any of
// them meanwhile, nothing is written and the file stays as the BBS made it. The
// look and the write back are one read and one write. False only when the write
// back failed.
bool PutBackAsLoaded(platform::File& file, const Delete& plan) noexcept {
  if (!plan.Written || plan.AsMoved.empty()) return true;
  Bytes onDisk(plan.AsMoved.size());
  std::int64_t got = platform::ReadAtQuietly(file, plan.Start, onDisk.data(), onDisk.size());
  if (got < 0) return true;  // nothing known, nothing written
  onDisk.resize(static_cast<std::size_t>(got));
  if (!OnlyOwnBytes(onDisk, plan)) return true;
  return platform::WriteAtQuietly(file, plan.Start, plan.AsLoaded.data(), plan.AsMoved.size());
}

// Moves the records behind the selected one, each one place towards the start,
// in one write.
void MoveRecords(platform::File& file, Delete& plan) {
  if (plan.AsMoved.empty()) return;
  plan.Written = true;  // first: a write broken off midway is put back too
  platform::Seek(file, plan.Start);
  platform::Write(file, plan.AsMoved.data(), plan.AsMoved.size());
}

// Cuts the last record (and a trailing piece) off, but only when the file is
// still exactly as the moves left it: the moved records in their places, then
// the record of row 1, the trailing piece and nothing behind them. That is taken
// in the one read right before the cut, so a write by the BBS is seen unless it
// lands between those two system calls. False when the file was not cut.
bool CutAfterMoves(platform::File& file, const Delete& plan) {
  Bytes expected = plan.AsMoved;
  expected.insert(expected.end(),
                  plan.AsLoaded.end() - static_cast<long>(CallerRecordSize + Loaded.Tail.size()),
                  plan.AsLoaded.end());
  if (!EndsWith(file, plan.Start, expected)) return false;
  platform::TruncateAt(file, plan.CutAt);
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

// The BBS wrote to the file since it was loaded, or is writing it: rewriting it
// from the table would drop or duplicate records the sysop never saw. The list
// is reloaded to show the file as it is now.
void Refuse(platform::File& file, const std::string& message) {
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
  std::string name = CallerFileName();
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

std::string CallerFileName() {
  return bbs::NodeFile(CallerFile);
}

void LoadCallers() {
  bbs::LastCallers read = bbs::ReadLastCallers(CallerFileName());
  if (read.Failure) screen::EndOnFailure(read.Failure);
  Loaded.Size = read.Size;
  Loaded.FirstRecord = read.FirstRecord;
  Loaded.Tail = std::move(read.Tail);
  CallerCount = static_cast<int>(read.Records.size());
  for (int i = 0; i < CallerCount; ++i)
    CallerTable[SlotIndex(16 - CallerCount + i)] =
        std::move(read.Records[static_cast<std::size_t>(i)]);
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
}

void DeleteCaller() {
  if (screen::AskKey(DeletePrompt) != screen::KeyDel) return;
  platform::File file;
  if (!OpenForDelete(file)) return;  // the bar stays where it was
  NameOffset = 1;
  EraseBar(SelectedRow);

  // In place: the BBS may hold the file open at the same time. A BBS that takes
  // record locks waits while the lock is held. Against one that takes none, a
  // read right before the moves and another right before the cut see what it
  // wrote; only a write landing between such a read and the system call after it
  // can still be overwritten or cut off.
  if (!platform::LockWholeFile(file)) return Refuse(file, FileBusyMessage);
  // The records the delete overwrites and moves must still be those loaded, and
  // nothing may follow them.
  Delete plan = PlanDelete(SelectedRow);
  if (!EndsWith(file, plan.Start, plan.AsLoaded)) return Refuse(file, FileChangedMessage);
  bool done;
  {
    // A failing write or cut ends the program; the moved records go back first.
    platform::UndoOnFailure undo([&file, &plan] { PutBackAsLoaded(file, plan); });
    MoveRecords(file, plan);
    done = CutAfterMoves(file, plan);
    if (!done && !PutBackAsLoaded(file, plan))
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
