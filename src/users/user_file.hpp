// The user base: USERS.BBS and SUSERS.BBS, read only, and the one user in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace users {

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

// The user in memory: the records FindUser read last (all zero at start).
inline UserRecord CurrentUser;
inline UserExtRecord CurrentUserExt;
// Whose records are in memory; empty when none (the key of the one-entry memory).
inline std::string LoadedUserName;
// The USERS.BBS record (from 1) that FindUser read last; an int, so a user base
// of more than 32,767 records does not show negative numbers.
inline int UserRecordNumber = 0;
// True when CurrentUserExt holds the extended record of the user in memory.
inline bool ExtRecordLoaded = false;

// Looks the name up in USERS.BBS (and its extended record); true when found.
// Names match only with the same length and bytes. A file that cannot be read,
// or whose end (a partial record, or no record at all) is reached before the name
// is found, ends the program with a run-time error.
bool FindUser(const std::string& name);

// The two files of the user base: the SystemDirectory and their names.
std::string UserFileName();
std::string UserExtFileName();

// Back to the start state: nothing in memory.
void ResetUsers();

}  // namespace users
