// The last-callers file: loading the table, and the screen around the core's
// in-place delete of one caller.
#include "callers/caller_file.hpp"

#include <algorithm>
#include <utility>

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

// What the table was loaded from, as the core's delete takes it: the records in
// file order (the same as those in the table), the file's size then, the file
// record number (from 0) of the first of them, and the bytes of a trailing piece
// shorter than a record. A longer file shows only its last 15 records, so table
// slots and file records differ by that offset.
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

}  // namespace

std::string CallerFileName() {
  return bbs::NodeFile(CallerFile);
}

void LoadCallers() {
  bbs::LastCallers read = bbs::ReadLastCallers(CallerFileName());
  if (read.Failure) screen::EndOnFailure(read.Failure);
  CallerCount = static_cast<int>(read.Records.size());
  for (int i = 0; i < CallerCount; ++i)
    CallerTable[SlotIndex(16 - CallerCount + i)] = read.Records[static_cast<std::size_t>(i)];
  Loaded = std::move(read);
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
}

void DeleteCaller() {
  if (screen::AskKey(DeletePrompt) != screen::KeyDel) return;
  // The record of row n is the n-th from the end of the loaded ones.
  const std::size_t index = static_cast<std::size_t>(CallerCount - SelectedRow);
  const bbs::CallerDelete result = bbs::DeleteLoadedCaller(CallerFileName(), Loaded, index);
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
