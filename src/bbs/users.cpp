/*
 * Looks users up in the two files of the user base and decodes their fixed-size records. Each
 * public lookup hands a single-try function to ReadSettled; that function opens the file, reads,
 * closes it and returns a fresh result. The single tries mark a result Unsettled when the file
 * looks caught in a rewrite. Failures travel inside the result as a FileFailure, and the first one
 * met ends the try.
 */
#include "bbs/users.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbs/fields.hpp"
#include "bbs/reread.hpp"
#include "platform/files.hpp"

namespace bbs {
namespace {

// The lookup's test on raw record bytes, so the search makes no copies.
bool NameMatches(const std::uint8_t* record, const std::string& name) {
  // The length byte is cut to the field as in parsing, so a damaged one can't lead the comparison
  // out of the name field. A name longer than 35 characters matches no record.
  std::size_t length = std::min<std::size_t>(record[0], UserNameWidth);
  return length == name.size() && std::memcmp(record + 1, name.data(), length) == 0;
}

// Opens for reading; false with the failure kept.
bool OpenForReading(const std::string& fileName, platform::File& file, FileFailure& failure) {
  failure.Code = platform::TryOpen(fileName, platform::OpenMode::ReadOnly, file, failure.Reason);
  if (!failure) return true;
  failure.Operation = "opening";
  failure.File = fileName;
  return false;
}

// Keeps the failure of one operation on the open file; true when there was one.
bool Failed(int code, const char* operation, const platform::File& file, FileFailure& failure) {
  // The platform call ran as an argument of this one and has already put its text into
  // failure.Reason; only the other parts are filled in here.
  if (code == 0) return false;
  failure.Code = code;
  failure.Operation = operation;
  failure.File = file.Name;
  return true;
}

// The read of a record that the file does not hold whole: a short read, saying
// which record it was and where the file ends.
FileFailure RecordBeyondTheEnd(const platform::File& file, std::int64_t record, std::int64_t size) {
  // With 400 bytes, record 3 starts at 316, so the file ends 84 bytes into it; with 316 bytes it
  // ends right before it.
  std::int64_t partial = size - (record - 1) * static_cast<std::int64_t>(UserRecordSize);
  std::string reason = partial == 0 ? "the file ends before it"
                                    : "the file ends " + std::to_string(partial) + " bytes into it";
  return FileFailure{platform::DiskReadError, "reading record " + std::to_string(record) + " of",
                     file.Name,
                     reason + " (a record is " + std::to_string(UserRecordSize) + " bytes)"};
}

// The lookup of an empty file: what a read that met the file cut under it
// (shorter than when it was sized) gives, the BBS writing it again.
void TakeAsEmpty(const platform::File& file, UserLookup& lookup) {
  // Drops the count of records from blocks already read, which no longer fit the file.
  lookup = UserLookup{};
  lookup.Failure = RecordBeyondTheEnd(file, 1, 0);
  lookup.Empty = true;
  lookup.Unsettled = true;
}

// Needs a file just opened and a fresh lookup: reading goes on from the file's position and
// RecordNumber counts up from 0. Closes the file only when it gets to the end without a failure;
// otherwise the caller closes it.
void Search(platform::File& file, const std::string& name, UserLookup& lookup) {
  std::int64_t size = 0;
  if (Failed(platform::TryFileSize(file, size, lookup.Failure.Reason), "sizing", file,
             lookup.Failure))
    return;
  std::int64_t wholeRecords = size / static_cast<std::int64_t>(UserRecordSize);
  std::vector<std::uint8_t> block(UsersBlockRecords * UserRecordSize);
  const std::uint8_t* lastRecord = nullptr;
  for (std::int64_t done = 0; done < wholeRecords && !lookup.Found;) {
    // At 414 records a block, 1000 records are read as 414, 414 and 172.
    auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(wholeRecords - done, static_cast<std::int64_t>(UsersBlockRecords)));
    if (Failed(platform::TryReadExact(file, block.data(), count * UserRecordSize,
                                      lookup.Failure.Reason),
               "reading", file, lookup.Failure)) {
      // A short read counts as a rewrite only if the file now ends before the size measured above;
      // any other read failure stays as reported.
      if (lookup.Failure.Code == platform::DiskReadError && platform::EndsBefore(file, size))
        TakeAsEmpty(file, lookup);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Points into the block, which the next read overwrites, so it is good only until then.
      // After the loop it is the match or, without one, the file's last whole record.
      lastRecord = block.data() + i * UserRecordSize;
      ++lookup.RecordNumber;
      if (NameMatches(lastRecord, name)) {
        lookup.Found = true;
        break;
      }
    }
    done += static_cast<std::int64_t>(count);
  }
  // A piece of a record at the end matters only when the name wasn't found before it. For 400
  // bytes without the name, two whole records are searched and the failure names record 3.
  if (!lookup.Found &&
      (wholeRecords == 0 || size % static_cast<std::int64_t>(UserRecordSize) != 0)) {
    lookup.Failure = RecordBeyondTheEnd(file, wholeRecords + 1, size);
    lookup.Empty = size == 0;
    lookup.Unsettled = true;  // the end of a file the BBS is still writing, maybe
    return;
  }
  // Closed before parsing, so that a failing close leaves RecordRead false and Record blank.
  if (Failed(platform::TryClose(file, lookup.Failure.Reason), "closing", file, lookup.Failure))
    return;
  if (lastRecord) {
    lookup.Record = ParseUserRecord(lastRecord);
    lookup.RecordRead = true;
  }
}

}  // namespace

UserRecord ParseUserRecord(const std::uint8_t* record) {
  const Bytes bytes(record, UserRecordSize);
  UserRecord user;
  // Each text field is a length byte and its characters: the name fills bytes 0..35, so the next
  // field starts at 36. A changed width must still fit before the next offset.
  user.UserName = FieldString(bytes, 0, UserNameWidth);
  user.Domicile = FieldString(bytes, 36, DomicileWidth);
  user.Password = FieldString(bytes, 62, PasswordWidth);
  user.DataNumber = FieldString(bytes, 78, DataNumberWidth);
  user.VoiceNumber = FieldString(bytes, 91, VoiceNumberWidth);
  user.UserSettings = bytes[119];
  for (std::size_t i = 0; i < user.UserFlags.size(); ++i) user.UserFlags[i] = bytes[120 + i];
  user.MessagesPosted = FieldU16(bytes, 128);
  user.HighestRead = FieldU16(bytes, 130);
  user.SecurityLevel = FieldU16(bytes, 132);
  user.TimesOnLine = FieldU16(bytes, 134);
  user.Uploads = FieldU16(bytes, 136);
  user.Downloads = FieldU16(bytes, 138);
  user.UploadKb = FieldU16(bytes, 140);
  user.DownloadKb = FieldU16(bytes, 142);
  user.TodayKb = FieldI16(bytes, 144);
  user.ScreenLength = FieldI16(bytes, 148);
  user.Age = bytes[152];
  user.ExtIndex = FieldI16(bytes, 153);
  return user;
}

UserExtRecord ParseUserExtRecord(const std::uint8_t* record) {
  const Bytes bytes(record, UserExtRecordSize);
  UserExtRecord ext;
  ext.Birthday = FieldString(bytes, 36, BirthdayWidth);
  ext.ExtSettings = FieldU16(bytes, 45);
  ext.Bank = FieldU16(bytes, 247);
  ext.Language = FieldString(bytes, 250, LanguageWidth);
  return ext;
}

namespace {

// One lookup, without looking again.
UserLookup FindUserRecordOnce(const std::string& fileName, const std::string& name) {
  UserLookup lookup;
  platform::File file;
  if (!OpenForReading(fileName, file, lookup.Failure)) {
    // A file that is gone may be one being replaced, so it is worth another look; other opening
    // failures are final.
    lookup.Unsettled = FileGone(lookup.Failure);
    return lookup;
  }
  Search(file, name, lookup);
  if (lookup.Failure) {
    // Search leaves the file open when it fails. Found is cleared because the failing step can be
    // the close after a match.
    platform::CloseQuietly(file);
    lookup.Found = false;
  }
  return lookup;
}

// One read of the extended record, without looking again.
UserExtLookup ReadUserExtRecordOnce(const std::string& fileName, std::int64_t index) {
  UserExtLookup lookup;
  FileFailure& failure = lookup.Failure;
  platform::File file;
  if (!OpenForReading(fileName, file, failure)) {
    lookup.Unsettled = FileGone(failure);
    return lookup;
  }
  std::int64_t size = 0;
  bool failed = Failed(platform::TryFileSize(file, size, failure.Reason), "sizing", file, failure);
  std::int64_t records = size / static_cast<std::int64_t>(UserExtRecordSize);
  // Set even when the wanted record is whole: 1400 bytes hold two records and 32 bytes more, so
  // index 1 is loaded and still unsettled.
  lookup.Unsettled =
      !failed && (size == 0 || size % static_cast<std::int64_t>(UserExtRecordSize) != 0);
  // An index below 0 or past the last whole record is no failure: the result just has Loaded
  // false.
  if (!failed && index >= 0 && index < records) {
    std::vector<std::uint8_t> bytes(UserExtRecordSize);
    // A failed seek skips the read, which would otherwise fetch some other record.
    failed = Failed(platform::TrySeek(file, index * static_cast<std::int64_t>(UserExtRecordSize),
                                      failure.Reason),
                    "seeking in", file, failure) ||
             Failed(platform::TryReadExact(file, bytes.data(), bytes.size(), failure.Reason),
                    "reading", file, failure);
    if (failed && failure.Code == platform::DiskReadError && platform::EndsBefore(file, size)) {
      // Cut under the read by the BBS writing it again: no record, for now.
      platform::CloseQuietly(file);
      // The failure is dropped as well, so this reads as a missing record and not as an error.
      lookup = UserExtLookup{};
      lookup.Unsettled = true;
      return lookup;
    }
    if (!failed) {
      lookup.Record = ParseUserExtRecord(bytes.data());
      lookup.Loaded = true;
    }
  }
  // Skipped after an earlier failure, so that the close can't replace its cause.
  if (!failed) failed = Failed(platform::TryClose(file, failure.Reason), "closing", file, failure);
  if (failed) {
    platform::CloseQuietly(file);
    // After a failing close Record is already filled, so Loaded is what tells whether it may be
    // used.
    lookup.Loaded = false;
  }
  return lookup;
}

}  // namespace

UserLookup FindUserRecord(const std::string& fileName, const std::string& name) {
  // Each try opens the file anew and starts with an empty lookup, so no count or failure of an
  // earlier try is carried over.
  return ReadSettled([&] { return FindUserRecordOnce(fileName, name); });
}

UserExtLookup ReadUserExtRecord(const std::string& fileName, std::int64_t index) {
  return ReadSettled([&] { return ReadUserExtRecordOnce(fileName, index); });
}

}  // namespace bbs
