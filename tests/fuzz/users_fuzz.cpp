// USERS.BBS and SUSERS.BBS of any length and content: the two record parsers and
// FindUser, checked against the lookup rules (first record of the same length
// and bytes, partial records, ExtIndex in range).
//
// The user record screen then shows the first name's record, damaged or not.
//
// Input, three parts: the control part (byte 0: bit 7 set repeats USERS.BBS
// 1 + 8 * (bits 0-5) times, past the 64 KiB read blocks; then the names to look up,
// one per line, at most three), USERS.BBS, SUSERS.BBS (empty: no such file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using users::UserExtRecordSize;
using users::UserRecordSize;

const std::uint8_t* At(const std::string& file, std::size_t record, std::size_t size) {
  return reinterpret_cast<const std::uint8_t*>(file.data()) + record * size;
}

std::string FieldText(const std::uint8_t* record, std::size_t offset, std::size_t width) {
  std::size_t length = record[offset] < width ? record[offset] : width;
  return std::string(reinterpret_cast<const char*>(record + offset + 1), length);
}

int U16(const std::uint8_t* record, std::size_t offset) {
  return record[offset] | record[offset + 1] << 8;
}

int I16(const std::uint8_t* record, std::size_t offset) {
  int value = U16(record, offset);
  return value >= 0x8000 ? value - 0x10000 : value;
}

// The fields by the table of the record layout, not by the program's parser.
bool SameUser(const users::UserRecord& user, const std::uint8_t* r) {
  bool flags = true;
  for (std::size_t i = 0; i < 4; ++i) flags = flags && user.UserFlags[i] == r[120 + i];
  return user.UserName == FieldText(r, 0, 35) && user.Domicile == FieldText(r, 36, 25) &&
         user.Password == FieldText(r, 62, 15) && user.DataNumber == FieldText(r, 78, 12) &&
         user.VoiceNumber == FieldText(r, 91, 27) && user.UserSettings == r[119] && flags &&
         user.MessagesPosted == U16(r, 128) && user.HighestRead == U16(r, 130) &&
         user.SecurityLevel == U16(r, 132) && user.TimesOnLine == U16(r, 134) &&
         user.Uploads == U16(r, 136) && user.Downloads == U16(r, 138) &&
         user.UploadKb == U16(r, 140) && user.DownloadKb == U16(r, 142) &&
         user.TodayKb == I16(r, 144) && user.ScreenLength == I16(r, 148) && user.Age == r[152] &&
         user.ExtIndex == I16(r, 153);
}

bool SameExt(const users::UserExtRecord& ext, const std::uint8_t* r) {
  return ext.Birthday == FieldText(r, 36, 8) && ext.ExtSettings == U16(r, 45) &&
         ext.Bank == U16(r, 247) && ext.Language == FieldText(r, 250, 255);
}

// A sentinel in CurrentUserExt, to see that a lookup without an extended record
// leaves it as it was.
users::UserExtRecord Sentinel() {
  users::UserExtRecord ext;
  ext.Birthday = "sentinel";
  ext.Language = "untouched";
  return ext;
}

bool IsSentinel(const users::UserExtRecord& ext) {
  return ext.Birthday == "sentinel" && ext.Language == "untouched";
}

void CheckLookup(const std::string& name, const std::string& userFile, const std::string& extFile) {
  const std::size_t records = userFile.size() / UserRecordSize;
  const bool partial = userFile.size() % UserRecordSize != 0;
  std::size_t match = records;
  for (std::size_t i = 0; i < records && match == records; ++i)
    if (FieldText(At(userFile, i, UserRecordSize), 0, 35) == name) match = i;

  const bool extPresent = !extFile.empty();
  bbs::ExtUserBasePresent = extPresent;
  bbs::UserBasePresent = true;
  users::CurrentUserExt = Sentinel();
  bool found = false;
  fuzz::RunOutcome run = fuzz::RunProgram([&] { found = users::FindUser(name); });
  const std::string who = "looking up " + fuzz::Shown(name);

  // An empty USERS.BBS (as a BBS leaves it for a moment while it writes it
  // again, and still so after the looks again) is taken as no user base at all.
  if (userFile.empty()) {
    FUZZ_CHECK(run.How == fuzz::Ending::Returned && !found && !bbs::UserBasePresent,
               who + ": an empty user base must be taken as none");
    return;
  }
  // Reading record after record until the name or the end, a search that does not
  // find the name still reads one record more: the partial one. That read fails.
  if (match == records && partial) {
    FUZZ_CHECK(run.How == fuzz::Ending::Exited && run.ExitCode == 100,
               who + ": a search past the last whole record must end with 100");
    return;
  }
  FUZZ_CHECK(run.How == fuzz::Ending::Returned,
             who + ": FindUser ended the program with " + std::to_string(run.ExitCode));
  if (match == records) {
    FUZZ_CHECK(!found, who + ": found in no record, yet reported found");
    FUZZ_CHECK(users::LoadedUserName.empty(), who + ": LoadedUserName after a failed lookup");
    FUZZ_CHECK(users::UserRecordNumber == static_cast<int>(records),
               who + ": UserRecordNumber " + std::to_string(users::UserRecordNumber) +
                   " after reading " + std::to_string(records) + " records");
    if (records > 0)
      FUZZ_CHECK(SameUser(users::CurrentUser, At(userFile, records - 1, UserRecordSize)),
                 who + ": CurrentUser is not the last record");
    FUZZ_CHECK(!users::ExtRecordLoaded && IsSentinel(users::CurrentUserExt),
               who + ": an extended record after a failed lookup");
    return;
  }
  FUZZ_CHECK(found, who + ": record " + std::to_string(match + 1) + " holds the name");
  FUZZ_CHECK(users::UserRecordNumber == static_cast<int>(match + 1),
             who + ": UserRecordNumber " + std::to_string(users::UserRecordNumber) + ", expected " +
                 std::to_string(match + 1));
  FUZZ_CHECK(SameUser(users::CurrentUser, At(userFile, match, UserRecordSize)),
             who + ": CurrentUser is not the record found");
  FUZZ_CHECK(users::LoadedUserName == name, who + ": LoadedUserName");

  const std::size_t extRecords = extFile.size() / UserExtRecordSize;
  const int index = users::CurrentUser.ExtIndex;
  const bool loads = extPresent && index >= 0 && static_cast<std::size_t>(index) < extRecords;
  FUZZ_CHECK(users::ExtRecordLoaded == loads, who + ": ExtRecordLoaded for ExtIndex " +
                                                  std::to_string(index) + " of " +
                                                  std::to_string(extRecords) + " records");
  if (loads)
    FUZZ_CHECK(SameExt(users::CurrentUserExt,
                       At(extFile, static_cast<std::size_t>(index), UserExtRecordSize)),
               who + ": CurrentUserExt is not extended record " + std::to_string(index));
  else
    FUZZ_CHECK(IsSentinel(users::CurrentUserExt), who + ": CurrentUserExt changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  std::string control = parts[0];
  if (control.empty()) return 0;
  const auto repeat = static_cast<std::uint8_t>(control[0]);
  control.erase(0, 1);
  const std::size_t times = (repeat & 0x80) ? 1 + 8u * (repeat & 0x3F) : 1;
  const std::string userFile = fuzz::Repeated(parts[1], times);
  const std::string& extFile = parts[2];

  for (std::size_t i = 0; i < parts[1].size() / UserRecordSize; ++i)
    FUZZ_CHECK(SameUser(users::ParseUserRecord(At(parts[1], i, UserRecordSize)),
                        At(parts[1], i, UserRecordSize)),
               "ParseUserRecord of record " + std::to_string(i + 1));
  for (std::size_t i = 0; i < extFile.size() / UserExtRecordSize; ++i)
    FUZZ_CHECK(SameExt(users::ParseUserExtRecord(At(extFile, i, UserExtRecordSize)),
                       At(extFile, i, UserExtRecordSize)),
               "ParseUserExtRecord of record " + std::to_string(i));

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  fixture::WriteFile(fuzz::ScratchPath("USERS.BBS"), userFile);
  if (!extFile.empty()) fixture::WriteFile(fuzz::ScratchPath("SUSERS.BBS"), extFile);
  const std::string first = control.substr(0, control.find('\n'));
  for (int n = 0; n < 3 && !control.empty(); ++n)
    CheckLookup(fuzz::TakeLine(control), userFile, extFile);

  callers::CallerTable[callers::CallerSlots].Name = first;
  callers::CallerCount = 1;
  users::LoadedUserName.clear();
  fuzz::RunOutcome shown = fuzz::RunProgram([] {
    users::ShowUserRecord(1);
    users::ShowPassword(true);
    users::ShowPassword(false);
  });
  FUZZ_CHECK(shown.How == fuzz::Ending::Returned ||
                 (shown.How == fuzz::Ending::Exited && shown.ExitCode == 100),
             "the user record screen ended with " + std::to_string(shown.ExitCode));
  return 0;
}
