// The user base files and the lookup of one caller in them. Both files are only
// read; each lookup opens and closes them again.
#include "users/user_file.hpp"

#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "platform/watch.hpp"
#include "screen/dos_files.hpp"

namespace users {
namespace {

constexpr const char* UserFile = "USERS.BBS";
constexpr const char* UserExtFile = "SUSERS.BBS";

// The two files as they were just before the user in memory was read from them;
// a write during the read shows as a change, so the user is read again.
struct UserBaseStamps {
  platform::FileStamp Users;
  platform::FileStamp Ext;
  bool operator==(const UserBaseStamps&) const = default;
};
UserBaseStamps LoadedStamps;

UserBaseStamps StampsNow() {
  return {platform::StampOf(UserFileName()), platform::StampOf(UserExtFileName())};
}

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
  LoadedStamps = {};
}

bool LoadedUserUpToDate() {
  const UserBaseStamps now = StampsNow();
  if (!now.Users.Regular) return true;
  // An SUSERS.BBS that has gone (or given way to what is no file) holds
  // nothing newer either: only USERS.BBS then says whether to read again.
  if (!now.Ext.Regular && LoadedStamps.Ext.Regular) return now.Users == LoadedStamps.Users;
  return now == LoadedStamps;
}

void MarkLoadedUserOutOfDate() {
  LoadedStamps = {};
}

// The core's lookup; a failure ends the program, as every unexpected read
// failure does.
bool FindUser(const std::string& name) {
  const UserBaseStamps stamps = StampsNow();
  bbs::UserLookup lookup = bbs::FindUserRecord(UserFileName(), name);
  if (bbs::FileGone(lookup.Failure) || lookup.Empty) {
    // As when it is missing at the node's opening: no user base.
    bbs::UserBasePresent = false;
    return false;
  }
  if (lookup.Failure) screen::EndOnFailure(lookup.Failure);
  ExtRecordLoaded = false;
  LoadedUserName.clear();
  UserRecordNumber = 0;
  LoadedStamps = stamps;
  UserRecordNumber = lookup.RecordNumber;
  // As after a record-by-record search, CurrentUser holds the last record read.
  if (lookup.RecordRead) CurrentUser = lookup.Record;
  if (!lookup.Found) return false;

  LoadedUserName = CurrentUser.UserName;
  if (bbs::ExtUserBasePresent) {
    bbs::UserExtLookup ext = bbs::ReadUserExtRecord(UserExtFileName(), CurrentUser.ExtIndex);
    if (bbs::FileGone(ext.Failure))
      bbs::ExtUserBasePresent = false;
    else if (ext.Failure)
      screen::EndOnFailure(ext.Failure);
    if (ext.Loaded) {
      CurrentUserExt = ext.Record;
      ExtRecordLoaded = true;
    }
  }
  return true;
}

}  // namespace users
