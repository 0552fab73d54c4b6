// The last-callers file: loading the table, and the screen around the core's
// in-place delete of one caller.
#include "callers/caller_file.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "bbs/caller_delete.hpp"
#include "bbs/state.hpp"
#include "callers/caller_screen.hpp"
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

// What the table was loaded from: the file's size then, the file record number
// (from 0) of the record in the first loaded slot, and the bytes of a trailing
// piece shorter than a record. A longer file shows only its last 15 records, so
// table slots and file records differ by this offset. Its records are in the
// table.
bbs::LastCallers Loaded;

std::size_t SlotIndex(int slot) {
  return static_cast<std::size_t>(slot);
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
void Refuse(const std::string& message) {
  ReloadAndRedraw();
  screen::ShowMessage(message);
}

// The loaded table as the core's delete takes it: its records in file order.
bbs::LastCallers LoadedTable() {
  bbs::LastCallers loaded;
  loaded.Size = Loaded.Size;
  loaded.FirstRecord = Loaded.FirstRecord;
  loaded.Tail = Loaded.Tail;
  for (int slot = 16 - CallerCount; slot <= CallerSlots; ++slot)
    loaded.Records.push_back(CallerTable[SlotIndex(slot)]);
  return loaded;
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
  // The record of row n is the n-th from the end of the loaded ones.
  const std::size_t index = static_cast<std::size_t>(CallerCount - SelectedRow);
  const bbs::CallerDelete result = bbs::DeleteLoadedCaller(CallerFileName(), LoadedTable(), index);
  using Outcome = bbs::CallerDeleteOutcome;
  if (result.Outcome == Outcome::NotWritable)  // the bar stays where it was
    return screen::ShowMessage(screen::FitMessage(CallerFileName() + NotWritableMessage));
  if (result.Outcome == Outcome::Failed) screen::EndOnFailure(result.Failure);
  NameOffset = 1;
  EraseBar(SelectedRow);
  if (result.Outcome == Outcome::Locked) return Refuse(FileBusyMessage);
  if (result.Outcome == Outcome::Changed) return Refuse(FileChangedMessage);
  ReloadAndRedraw();
}

const CallerRecord& SelectedCaller() {
  return CallerTable[SlotIndex(16 - std::clamp(SelectedRow, 1, CallerSlots))];
}

}  // namespace callers
