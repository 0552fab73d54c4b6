// The users-to-update list MOX.SEC: the questions and messages around the core's
// add and remove.
#include "editor/update_list.hpp"

#include "bbs/state.hpp"
#include "bbs/update_list.hpp"
#include "bbs/update_list_rewrite.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"

namespace editor {
namespace {

constexpr const char* UpdateListName = "MOX.SEC";
constexpr std::size_t LineMaxLength = bbs::UpdateListLineMaxLength;

constexpr const char* UnreadableMessage = "MOX.SEC cannot be read: the list is left as it is.";
constexpr const char* UnwritableMessage = "MOX.SEC cannot be written: the list is left as it is.";
constexpr const char* LinkMessage = "MOX.SEC is a symbolic link: the list is left as it is.";
constexpr const char* ChangedMessage = "MOX.SEC has changed meanwhile: the list is left as it is.";
constexpr const char* UnfitNameMessage =
    "The name holds a line or text end: it cannot go on MOX.SEC.";

// Only Y and y answer yes; every other key, Enter and Esc included, is no.
bool Confirmed(const std::string& question) {
  int key = screen::AskKey(question);
  return key == 'Y' || key == 'y';
}

bool OnList(const std::string& listName, const std::string& wanted) {
  const bbs::ListSearch search = bbs::FindOnList(listName, wanted);
  if (search.Failure) screen::EndOnFailure(search.Failure);
  return search.Found;
}

// What the sysop is told when the core left the list as it was; a failure ends
// the program as every unexpected file failure does.
void Show(const bbs::UpdateListChange& change) {
  switch (change.Outcome) {
    case bbs::UpdateListOutcome::Done:
      return;
    case bbs::UpdateListOutcome::NotWritable:
      return screen::ShowMessage(UnwritableMessage);
    case bbs::UpdateListOutcome::Link:
      return screen::ShowMessage(LinkMessage);
    case bbs::UpdateListOutcome::Changed:
      return screen::ShowMessage(ChangedMessage);
    case bbs::UpdateListOutcome::Failed:
      screen::EndOnFailure(change.Failure);
  }
}

}  // namespace

void ToggleUpdateEntry(const std::string& name) {
  const std::string listName = bbs::SystemFile(UpdateListName);
  const std::string cutName = screen::Cut(name, LineMaxLength);
  if (!bbs::FitsOnALine(cutName)) return screen::ShowMessage(UnfitNameMessage);
  const std::string wanted = bbs::UpperCaseText(cutName);

  const bbs::UpdateListState state = bbs::ProbeUpdateList(listName);
  if (state == bbs::UpdateListState::Unreadable) return screen::ShowMessage(UnreadableMessage);
  if (state != bbs::UpdateListState::Missing && OnList(listName, wanted)) {
    if (Confirmed("Remove user from MOX.SEC? (y/N)"))
      Show(bbs::RemoveFromUpdateList(listName, wanted));
  } else {
    if (Confirmed("Add user to MOX.SEC? (y/N)")) Show(bbs::AddToUpdateList(listName, cutName));
  }
}

}  // namespace editor
