// The user base: USERS.BBS (158-byte records) and SUSERS.BBS (684-byte
// extensions), read only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbs/failure.hpp"

namespace bbs {

constexpr std::size_t UserRecordSize = 158;
constexpr std::size_t UserExtRecordSize = 684;

// Widths of the text fields (characters after the length byte).
constexpr std::size_t UserNameWidth = 35;
constexpr std::size_t DomicileWidth = 25;
constexpr std::size_t PasswordWidth = 15;
constexpr std::size_t DataNumberWidth = 12;
constexpr std::size_t VoiceNumberWidth = 27;  // from byte 92 up to byte 118
constexpr std::size_t BirthdayWidth = 8;
constexpr std::size_t LanguageWidth = 255;  // from byte 251; ends inside the record

// How many records FindUser reads from USERS.BBS with one read call (about 64 KiB).
constexpr std::size_t UsersBlockRecords = 65536 / UserRecordSize;

// One user of USERS.BBS, as the BBS wrote it.
struct UserRecord {
  std::string UserName;
  std::string Domicile;
  std::string Password;
  std::string DataNumber;
  std::string VoiceNumber;
  std::uint8_t UserSettings = 0;            // bits 0..6: the yes/no settings
  std::array<std::uint8_t, 4> UserFlags{};  // flag sets A, B, C, D
  std::uint16_t MessagesPosted = 0;
  std::uint16_t HighestRead = 0;
  std::uint16_t SecurityLevel = 0;
  std::uint16_t TimesOnLine = 0;
  std::uint16_t Uploads = 0;
  std::uint16_t Downloads = 0;
  std::uint16_t UploadKb = 0;
  std::uint16_t DownloadKb = 0;
  std::int16_t TodayKb = 0;
  std::int16_t ScreenLength = 0;
  std::uint8_t Age = 0;
  std::int16_t ExtIndex = 0;  // record of SUSERS.BBS, from 0
};

// The extension of a user in SUSERS.BBS.
struct UserExtRecord {
  std::string Birthday;  // MM-DD-YY, "??-??-??" when not on record
  std::uint16_t ExtSettings = 0;
  std::uint16_t Bank = 0;
  std::string Language;
};

// Parse the record from exactly UserRecordSize / UserExtRecordSize bytes; a length
// byte larger than its field is cut to the field.
UserRecord ParseUserRecord(const std::uint8_t* bytes);
UserExtRecord ParseUserExtRecord(const std::uint8_t* bytes);

// Empty: the file held nothing (or was cut to less under the read), which the
// screens take as a missing user base. Unsettled: the file was gone or empty, cut
// under the read, or ended in a piece of a record where the name was looked for,
// as in the middle of the BBS's rewrite.
struct UserLookup {
  bool Found = false;
  int RecordNumber = 0;     // the record (from 1) read last
  bool RecordRead = false;  // a whole record was read; Record holds the last one
  UserRecord Record;
  FileFailure Failure;
  bool Empty = false;
  bool Unsettled = false;
};

// Looks the name up in the USERS.BBS at the path, a block of whole records at a
// time, up to the first record with the name (same length and bytes). A search
// that gets past the last whole record without the name still has a record to
// read: the partial one behind them, or the first of an emptied file; that read
// fails (100, with the record and where the file ends). A lookup that met the
// file in the middle of a rewrite is made again a moment later (ReadSettled).
UserLookup FindUserRecord(const std::string& fileName, const std::string& name);

// Unsettled: the file was gone, empty, not a whole number of records, or cut
// under the read (the record then counts as not there).
struct UserExtLookup {
  bool Loaded = false;  // the file holds the record
  UserExtRecord Record;
  FileFailure Failure;
  bool Unsettled = false;
};

// The extended record `index` (from 0) of the SUSERS.BBS at the path, read
// again a moment later when the read met the file in the middle of a rewrite.
UserExtLookup ReadUserExtRecord(const std::string& fileName, std::int64_t index);

}  // namespace bbs
