// The user base files and the lookup of one caller in them. Both files are only
// read; each lookup opens and closes them again.
#include "users/user_file.hpp"

#include "bbs/state.hpp"
#include "screen/dos_files.hpp"

namespace users {
namespace {

constexpr const char* UserFile = "USERS.BBS";
constexpr const char* UserExtFile = "SUSERS.BBS";

}  // namespace

std::string UserFileName() {
  return bbs::SystemFile(UserFile);
}
std::string UserExtFileName() {
  return bbs::SystemFile(UserExtFile);
}

void ResetUsers() {
  CurrentUser = UserRecord{};
  CurrentUserExt = UserExtRecord{};
  LoadedUserName.clear();
  UserRecordNumber = 0;
  ExtRecordLoaded = false;
}

// The core's lookup; a failure ends the program, as every unexpected read
// failure does.
bool FindUser(const std::string& name) {
  ExtRecordLoaded = false;
  LoadedUserName.clear();
  UserRecordNumber = 0;

  bbs::UserLookup lookup = bbs::FindUserRecord(UserFileName(), name);
  if (lookup.Failure) screen::EndOnFailure(lookup.Failure);
  UserRecordNumber = lookup.RecordNumber;
  // As after a record-by-record search, CurrentUser holds the last record read.
  if (lookup.RecordRead) CurrentUser = lookup.Record;
  if (!lookup.Found) return false;

  LoadedUserName = CurrentUser.UserName;
  if (bbs::ExtUserBasePresent) {
    bbs::UserExtLookup ext = bbs::ReadUserExtRecord(UserExtFileName(), CurrentUser.ExtIndex);
    if (ext.Failure) screen::EndOnFailure(ext.Failure);
    if (ext.Loaded) {
      CurrentUserExt = ext.Record;
      ExtRecordLoaded = true;
    }
  }
  return true;
}

}  // namespace users
