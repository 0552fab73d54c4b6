// The user base files and the lookup of one caller in them. Both files are only
// read; each lookup opens and closes them again.
#include "users/user_file.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbs/fields.hpp"
#include "bbs/state.hpp"
#include "platform/files.hpp"

namespace users {
namespace {

constexpr const char* UserFile = "USERS.BBS";
constexpr const char* UserExtFile = "SUSERS.BBS";

// The lookup's test on raw record bytes, so the search makes no copies.
bool NameMatches(const std::uint8_t* record, const std::string& name) {
  std::size_t length = std::min<std::size_t>(record[0], UserNameWidth);
  return length == name.size() && std::memcmp(record + 1, name.data(), length) == 0;
}

// Reads the extended record of CurrentUser when SUSERS.BBS holds it.
void LoadExtRecord() {
  platform::File file = platform::Open(UserExtFileName(), platform::OpenMode::ReadOnly);
  std::int64_t records = platform::FileSize(file) / static_cast<std::int64_t>(UserExtRecordSize);
  std::int64_t index = CurrentUser.ExtIndex;
  if (index >= 0 && index < records) {
    std::vector<std::uint8_t> bytes(UserExtRecordSize);
    platform::Seek(file, index * static_cast<std::int64_t>(UserExtRecordSize));
    platform::ReadExact(file, bytes.data(), bytes.size());
    CurrentUserExt = ParseUserExtRecord(bytes.data());
    ExtRecordLoaded = true;
  }
  platform::Close(file);
}

// The read of a record that the file does not hold whole: the run-time error
// for a short read, saying which record it was and where the file ends.
[[noreturn]] void FailOnRecordBeyondTheEnd(platform::File& file, std::int64_t record,
                                           std::int64_t size) {
  std::int64_t partial = size - (record - 1) * static_cast<std::int64_t>(UserRecordSize);
  std::string name = file.Name;
  platform::CloseQuietly(file);
  std::string reason = partial == 0 ? "the file ends before it"
                                    : "the file ends " + std::to_string(partial) + " bytes into it";
  platform::RuntimeError(platform::DiskReadError,
                         "reading record " + std::to_string(record) + " of", name,
                         reason + " (a record is " + std::to_string(UserRecordSize) + " bytes)");
}

}  // namespace

UserRecord ParseUserRecord(const std::uint8_t* record) {
  const bbs::Bytes bytes(record, UserRecordSize);
  UserRecord user;
  user.UserName = bbs::FieldString(bytes, 0, UserNameWidth);
  user.Domicile = bbs::FieldString(bytes, 36, DomicileWidth);
  user.Password = bbs::FieldString(bytes, 62, PasswordWidth);
  user.DataNumber = bbs::FieldString(bytes, 78, DataNumberWidth);
  user.VoiceNumber = bbs::FieldString(bytes, 91, VoiceNumberWidth);
  user.UserSettings = bytes[119];
  for (std::size_t i = 0; i < user.UserFlags.size(); ++i) user.UserFlags[i] = bytes[120 + i];
  user.MessagesPosted = bbs::FieldU16(bytes, 128);
  user.HighestRead = bbs::FieldU16(bytes, 130);
  user.SecurityLevel = bbs::FieldU16(bytes, 132);
  user.TimesOnLine = bbs::FieldU16(bytes, 134);
  user.Uploads = bbs::FieldU16(bytes, 136);
  user.Downloads = bbs::FieldU16(bytes, 138);
  user.UploadKb = bbs::FieldU16(bytes, 140);
  user.DownloadKb = bbs::FieldU16(bytes, 142);
  user.TodayKb = bbs::FieldI16(bytes, 144);
  user.ScreenLength = bbs::FieldI16(bytes, 148);
  user.Age = bytes[152];
  user.ExtIndex = bbs::FieldI16(bytes, 153);
  return user;
}

UserExtRecord ParseUserExtRecord(const std::uint8_t* record) {
  const bbs::Bytes bytes(record, UserExtRecordSize);
  UserExtRecord ext;
  ext.Birthday = bbs::FieldString(bytes, 36, BirthdayWidth);
  ext.ExtSettings = bbs::FieldU16(bytes, 45);
  ext.Bank = bbs::FieldU16(bytes, 247);
  ext.Language = bbs::FieldString(bytes, 250, LanguageWidth);
  return ext;
}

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

// Reads USERS.BBS a block of whole records at a time and stops at the first
// record with the name, as a record-by-record search would. A search that gets
// past the last whole record without the name still has a record to read: the
// partial one behind them, or the first of an emptied file. That read fails and
// ends the program, as every unexpected read failure does.
bool FindUser(const std::string& name) {
  ExtRecordLoaded = false;
  LoadedUserName.clear();
  UserRecordNumber = 0;

  platform::File file = platform::Open(UserFileName(), platform::OpenMode::ReadOnly);
  std::int64_t size = platform::FileSize(file);
  std::int64_t wholeRecords = size / static_cast<std::int64_t>(UserRecordSize);
  std::vector<std::uint8_t> block(UsersBlockRecords * UserRecordSize);
  bool found = false;
  const std::uint8_t* lastRecord = nullptr;

  for (std::int64_t done = 0; done < wholeRecords && !found;) {
    auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(wholeRecords - done, static_cast<std::int64_t>(UsersBlockRecords)));
    platform::ReadExact(file, block.data(), count * UserRecordSize);
    for (std::size_t i = 0; i < count; ++i) {
      lastRecord = block.data() + i * UserRecordSize;
      ++UserRecordNumber;
      if (NameMatches(lastRecord, name)) {
        found = true;
        break;
      }
    }
    done += static_cast<std::int64_t>(count);
  }
  if (!found && (wholeRecords == 0 || size % static_cast<std::int64_t>(UserRecordSize) != 0))
    FailOnRecordBeyondTheEnd(file, wholeRecords + 1, size);
  platform::Close(file);

  // As after a record-by-record search, CurrentUser holds the last record read.
  if (lastRecord) CurrentUser = ParseUserRecord(lastRecord);
  if (!found) return false;

  LoadedUserName = CurrentUser.UserName;
  if (bbs::ExtUserBasePresent) LoadExtRecord();
  return true;
}

}  // namespace users
