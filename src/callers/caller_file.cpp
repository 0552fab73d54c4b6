// The last-callers file: loading the table, and the screen around the core's
// in-place delete of one caller.
#include "callers/caller_file.hpp"

#include <algorithm>
#include <utility>

#include "bbs/caller_delete.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "callers/caller_screen.hpp"
#include "platform/watch.hpp"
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
constexpr const char* LinkMessage = " is a symbolic link: nothing deleted.";

// What the table was loaded from, as the core's delete takes it: the records in
// file order (the same as those in the table), the file's size then, the file
// record number (from 0) of the first of them, and the bytes of a trailing piece
// shorter than a record. A longer file shows only its last 15 records, so table
// slots and file records differ by that offset.
bbs::LastCallers Loaded;

// Following the file while the list is shown: the watch on it, the stamp it
// had before the table was read (a change during the read shows as one more
// change, never as none), whether it was seen gone or empty once and is being
// looked at again, and whether its going has been told.
struct Following {
  platform::WatchId Watch = platform::NoWatch;
  platform::FileStamp LoadedStamp;
  bool LookingAgain = false;
  bool GoneTold = false;
};
Following Follow;

constexpr const char* GoneMessage =
    "SLCALLER.BBS is gone or empty: the list stays as it was last loaded.";

std::size_t SlotIndex(int slot) {
  return static_cast<std::size_t>(slot);
}

// The state a delete leaves behind, whether it deleted or refused.
CallerFileState ReloadAndRedraw() {
  screen::ClockRedraw = true;
  SelectedRow = 1;
  NameOffset = 1;
  const CallerFileState state = LoadCallers();
  DrawCallerScreen();
  return state;
}

// A file the BBS took away after the delete: told as when it is missing at the
// node's opening. An empty one is what deleting the last caller leaves.
void TellIfGone(CallerFileState state) {
  if (state == CallerFileState::Gone) ShowCallerFileNotFound();
}

// The BBS wrote to the file since it was loaded, or is writing it: rewriting it
// from the table would drop or duplicate records the sysop never saw. The list
// is reloaded to show the file as it is now.
void Refuse(const std::string& message) {
  const CallerFileState state = ReloadAndRedraw();
  screen::ShowMessage(message);
  TellIfGone(state);
}

// Watched anew at each load (another node's file, or the same one): the watch
// starts before the table is read, so no change after the read goes unseen.
void WatchCallerFile() {
  platform::EndWatch(Follow.Watch);
  Follow.Watch = platform::WatchFile(CallerFileName());
}

void TakeTable(bbs::LastCallers& read) {
  CallerCount = static_cast<int>(read.Records.size());
  for (int i = 0; i < CallerCount; ++i)
    CallerTable[SlotIndex(16 - CallerCount + i)] = read.Records[static_cast<std::size_t>(i)];
  Loaded = std::move(read);
}

// The row the bar's caller has in the table read anew: the same file record
// when it still holds the same bytes, else the same bytes wherever they now
// stand (a BBS that drops its oldest record moves every record up by one);
// 0 when the caller is no longer among those loaded.
int RowOfSameCaller(const bbs::LastCallers& read) {
  const std::int64_t record = Loaded.FirstRecord + (CallerCount - SelectedRow);
  const CallerRecord& caller = SelectedCaller();
  const auto count = static_cast<std::int64_t>(read.Records.size());
  const std::int64_t same = record - read.FirstRecord;
  if (same >= 0 && same < count && read.Records[static_cast<std::size_t>(same)].Raw == caller.Raw)
    return static_cast<int>(count - same);
  for (std::int64_t i = count - 1; i >= 0; --i)
    if (read.Records[static_cast<std::size_t>(i)].Raw == caller.Raw)
      return static_cast<int>(count - i);
  return 0;
}

// The whole list again; the rows without the bar start their names at the
// first character, as they stood before, and only the bar's keeps its scroll.
void RedrawFollowedList() {
  const int offset = NameOffset;
  NameOffset = 1;
  DrawListFrame();
  DrawCallerRows();
  NameOffset = offset;
  DrawBar(SelectedRow);
  screen::ClockRedraw = true;
}

}  // namespace

std::string CallerFileName() {
  return bbs::NodeFile(CallerFile);
}

CallerFileState LoadCallers() {
  WatchCallerFile();
  Follow.LoadedStamp = platform::StampOf(CallerFileName());
  Follow.LookingAgain = false;
  Follow.GoneTold = false;
  bbs::LastCallers read = bbs::ReadLastCallers(CallerFileName());
  const bool gone = bbs::FileGone(read.Failure);
  if (read.Failure && !gone) screen::EndOnFailure(read.Failure);
  if (gone) read = bbs::LastCallers{};
  TakeTable(read);
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
  if (gone) return CallerFileState::Gone;
  return Loaded.Size == 0 ? CallerFileState::Empty : CallerFileState::Loaded;
}

void ShowCallerFileNotFound() {
  // A long path would push " not found!" out of the message box, so its start
  // goes; a path on a drive that no variable maps says which one to set.
  const std::string file = CallerFileName();
  screen::ShowMessage(screen::WithDriveHint(screen::FitMessage(file + " not found!"), file,
                                            screen::MessageMaxLength));
}

void FollowCallerFile() {
  if (!platform::WatchFired(Follow.Watch)) return;
  const platform::FileStamp stamp = platform::StampOf(CallerFileName());
  if (stamp == Follow.LoadedStamp) return;
  // Gone, a directory in its place, cut to less than a record, or unreadable:
  // the loaded list stays until the node is opened again.
  // The core looks again for a moment at a file it finds gone, empty or cut.
  bbs::LastCallers read = bbs::ReadLastCallers(CallerFileName());
  if (read.Failure || read.Records.empty()) {
    if (Follow.GoneTold) return;
    // A BBS that rewrites the file cuts it to nothing first: only a file that
    // is still gone or empty a moment later is told.
    if (!Follow.LookingAgain) {
      Follow.LookingAgain = true;
      return platform::LookAgainSoon(Follow.Watch);
    }
    Follow.GoneTold = true;
    return screen::ShowMessage(GoneMessage);
  }
  Follow.LoadedStamp = stamp;
  Follow.LookingAgain = false;
  Follow.GoneTold = false;
  const int row = RowOfSameCaller(read);
  TakeTable(read);
  if (row == 0) NameOffset = 1;
  SelectedRow = row == 0 ? 1 : row;
  RedrawFollowedList();
}

void DeleteCaller() {
  if (screen::AskKey(DeletePrompt) != screen::KeyDel) return;
  // The record of row n is the n-th from the end of the loaded ones.
  const std::size_t index = static_cast<std::size_t>(CallerCount - SelectedRow);
  const bbs::CallerDelete result = bbs::DeleteLoadedCaller(CallerFileName(), Loaded, index);
  using Outcome = bbs::CallerDeleteOutcome;
  if (result.Outcome == Outcome::NotWritable)  // the bar stays where it was
    return screen::ShowMessage(screen::FitMessage(CallerFileName() + NotWritableMessage));
  if (result.Outcome == Outcome::Link)
    return screen::ShowMessage(screen::FitMessage(CallerFileName() + LinkMessage));
  // A file that has gone since it was loaded has changed too: nothing to delete.
  const bool gone = result.Outcome == Outcome::Failed && bbs::FileGone(result.Failure);
  if (result.Outcome == Outcome::Failed && !gone) screen::EndOnFailure(result.Failure);
  NameOffset = 1;
  EraseBar(SelectedRow);
  if (gone) return Refuse(FileChangedMessage);
  if (result.Outcome == Outcome::Locked) return Refuse(FileBusyMessage);
  if (result.Outcome == Outcome::Changed) return Refuse(FileChangedMessage);
  TellIfGone(ReloadAndRedraw());
}

const CallerRecord& SelectedCaller() {
  return CallerTable[SlotIndex(16 - std::clamp(SelectedRow, 1, CallerSlots))];
}

}  // namespace callers
