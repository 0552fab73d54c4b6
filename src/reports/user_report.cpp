// tov user: the user record screen's fields, looked up as the screens look up a
// caller, with the flags and settings by name.
#include <algorithm>
#include <optional>

#include "bbs/config.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "bbs/text_search.hpp"
#include "bbs/user_facts.hpp"
#include "bbs/users.hpp"
#include "platform/files.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// One field of the report: its key (JSON, CSV), the label of the text format,
// its value in JSON and as PC text. Group: "" at the top, or "flags"/"settings".
struct Field {
  std::string Key;
  std::string Label;
  nlohmann::json Json;
  std::string Text;
  std::string Group;
};

Field TextField(const char* key, const char* label, const std::string& pc) {
  return {key, label, JsonText(pc), pc, ""};
}

template <typename Number>
Field NumberField(const char* key, const char* label, Number value) {
  return {key, label, value, std::to_string(value), ""};
}

Field SettingField(const bbs::SettingName& setting, unsigned bits) {
  const bool set = bbs::BitSet(bits, setting.Bit);
  return {setting.Key, setting.Name, set, set ? "Yes" : "No", "settings"};
}

// NewUserLevel from node 1's CONFIG.BBS, as the screens have it once a node is
// open. A BBS without that node or file leaves it unknown, without a word: the
// record itself is there. A file that cannot be read ends with its error.
int ReadNewUserLevel(Output& out, std::optional<int>& level) {
  level.reset();
  std::optional<bbs::BbsConfig> config;
  const int status = ReadFirstNodeConfig(out, config);
  if (config) level = config->NewUserLevel;
  return status;
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(bbs::CaseFolds[static_cast<std::uint8_t>(c)]);
  return folded;
}

struct FoldedNames {
  std::vector<std::string> Names;  // each once, in the order of the file
  bbs::FileFailure Failure;
};

bool Failed(int code, const char* operation, const std::string& file, const std::string& reason,
            bbs::FileFailure& failure) {
  if (code == 0) return false;
  failure = bbs::FileFailure{code, operation, file, reason};
  return true;
}

// The names of USERS.BBS that are the name when letter case is folded as the
// viewers' search folds it, read a block of whole records at a time.
FoldedNames FindFoldedNames(const std::string& file, const std::string& name) {
  FoldedNames found;
  bbs::FileFailure& failure = found.Failure;
  const std::string wanted = Folded(name);
  platform::File handle;
  std::string reason;
  if (Failed(platform::TryOpen(file, platform::OpenMode::ReadOnly, handle, reason), "opening", file,
             reason, failure))
    return found;
  std::int64_t size = 0;
  bool failed =
      Failed(platform::TryFileSize(handle, size, reason), "sizing", file, reason, failure);
  const std::int64_t records = size / static_cast<std::int64_t>(bbs::UserRecordSize);
  std::vector<std::uint8_t> block(bbs::UsersBlockRecords * bbs::UserRecordSize);
  for (std::int64_t done = 0; !failed && done < records;) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(records - done, static_cast<std::int64_t>(bbs::UsersBlockRecords)));
    failed =
        Failed(platform::TryReadExact(handle, block.data(), count * bbs::UserRecordSize, reason),
               "reading", file, reason, failure);
    for (std::size_t i = 0; !failed && i < count; ++i) {
      const std::uint8_t* record = block.data() + i * bbs::UserRecordSize;
      const std::string_view user(reinterpret_cast<const char*>(record + 1),
                                  std::min<std::size_t>(record[0], bbs::UserNameWidth));
      if (user.size() == wanted.size() && Folded(user) == wanted &&
          std::find(found.Names.begin(), found.Names.end(), user) == found.Names.end())
        found.Names.emplace_back(user);
    }
    done += static_cast<std::int64_t>(count);
  }
  if (!failed)
    failed = Failed(platform::TryClose(handle, reason), "closing", file, reason, failure);
  if (failed) platform::CloseQuietly(handle);
  return found;
}

// The names as a message lists them: each in quotes, a long list cut short.
std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t Shown = 10;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < Shown; ++i)
    list += (i > 0 ? ", \"" : "\"") + Utf8(names[i]) + "\"";
  if (names.size() > Shown) list += " and " + std::to_string(names.size() - Shown) + " more";
  return list;
}

// The user of the name: the exact name, as the screens find a caller; else the
// one name that is it in other letter case, said on standard error. Printed;
// NothingToReport (nobody, or several such names, listed); a failed read.
int LookUpUser(Output& out, const std::string& file, const Request& request,
               bbs::UserLookup& lookup) {
  lookup = bbs::FindUserRecord(file, request.Name);
  // Gone or emptied since the look, and still so after the core's looks again.
  if (bbs::FileGone(lookup.Failure) || lookup.Empty) return NotFound(out, "USERS.BBS", file);
  if (lookup.Failure) return Fail(out, lookup.Failure);
  if (lookup.Found) return Printed;
  const std::string missing = "no user " + request.Typed + " in USERS.BBS";
  const FoldedNames folded = FindFoldedNames(file, request.Name);
  if (folded.Failure) return Fail(out, folded.Failure);
  if (folded.Names.empty()) return Nothing(out, missing);
  if (folded.Names.size() > 1)
    return Nothing(out, missing + "; in other letter case: " + NameList(folded.Names));
  lookup = bbs::FindUserRecord(file, folded.Names.front());
  if (bbs::FileGone(lookup.Failure) || lookup.Empty) return NotFound(out, "USERS.BBS", file);
  if (lookup.Failure) return Fail(out, lookup.Failure);
  if (!lookup.Found) return Nothing(out, missing);  // gone meanwhile
  ErrorLine(out, "tov: " + missing + "; shown is " + NameList(folded.Names) +
                     ", the same name in other letter case");
  return Printed;
}

std::vector<Field> UserFields(const bbs::UserLookup& lookup, const bbs::UserExtLookup& ext,
                              std::optional<int> newUserLevel, const Request& request,
                              const Output& out) {
  const bbs::UserRecord& user = lookup.Record;
  std::vector<Field> fields = {
      TextField("name", "User's Name", user.UserName),
      NumberField("record", "Record", lookup.RecordNumber),
      TextField("domicile", "Domicile", user.Domicile),
  };
  if (request.ShowPassword) fields.push_back(TextField("password", "Password", user.Password));
  fields.push_back(TextField("data_number", "Data Number", user.DataNumber));
  fields.push_back(TextField("voice_number", "Voice Number", user.VoiceNumber));
  fields.push_back(NumberField("times_on_line", "Times On-Line", user.TimesOnLine));
  fields.push_back(NumberField("messages_posted", "Messages Posted", user.MessagesPosted));
  fields.push_back(NumberField("highest_read", "Highest Read", user.HighestRead));
  fields.push_back(NumberField("uploads", "Uploads", user.Uploads));
  fields.push_back(NumberField("upload_kb", "Upload kB", user.UploadKb));
  fields.push_back(NumberField("downloads", "Downloads", user.Downloads));
  fields.push_back(NumberField("download_kb", "Download kB", user.DownloadKb));
  fields.push_back(NumberField("today_kb", "Today kB", user.TodayKb));
  if (ext.Loaded) fields.push_back(NumberField("bank", "In Bank", ext.Record.Bank));
  fields.push_back(NumberField("security_level", "Security Level", user.SecurityLevel));
  if (newUserLevel) {
    const bool newUser = static_cast<int>(user.SecurityLevel) == *newUserLevel;
    fields.push_back({"new_user", "New User", newUser, newUser ? "Yes" : "No", ""});
  } else {  // no CONFIG.BBS of node 1 to say the new-user level
    fields.push_back({"new_user", "New User", nullptr, "unknown", ""});
  }
  for (int set = 0; set < 4; ++set)
    for (int bit = 0; bit < bbs::FlagsPerSet; ++bit) {
      const bool on = bbs::BitSet(user.UserFlags[static_cast<std::size_t>(set)], bit);
      const std::string name = bbs::FlagName(set, bit);
      fields.push_back({name, name, on, on ? "X" : "\xC4", "flags"});
    }
  for (const bbs::SettingName& setting : bbs::UserSettingNames)
    fields.push_back(SettingField(setting, user.UserSettings));
  if (ext.Loaded)
    for (const bbs::SettingName& setting : bbs::ExtSettingNames)
      fields.push_back(SettingField(setting, ext.Record.ExtSettings));
  const int age = ext.Loaded ? bbs::AgeFromBirthday(ext.Record.Birthday, out.Today) : user.Age;
  if (ext.Loaded) {
    const std::string& birthday = ext.Record.Birthday;
    fields.push_back(
        {"birthday", "Birthday", JsonOrNull(bbs::IsoDate(birthday, out.Today)), birthday, ""});
    fields.push_back(TextField("birthday_text", "Birthday Text", birthday));
  }
  fields.push_back(NumberField("age", "Age", age));
  if (ext.Loaded) {
    const bool female = bbs::BitSet(ext.Record.ExtSettings, bbs::FemaleBit);
    fields.push_back(TextField("sex", "Sex", female ? "Female" : "Male"));
    fields.push_back(TextField("language", "Language", ext.Record.Language));
  }
  fields.push_back(NumberField("screen_length", "Screen Length", user.ScreenLength));
  return fields;
}

// The flag sets as the screen shows them: "A Flags: X─X─────".
void WriteTextFlags(Output& out, const std::vector<Field>& fields) {
  for (int set = 0; set < 4; ++set) {
    std::string row;
    for (const Field& field : fields)
      if (field.Group == "flags" && field.Key[0] == bbs::FlagSetLetters[set]) row += field.Text;
    PutRecord(out, std::string(1, bbs::FlagSetLetters[set]) + " Flags: " + Shown(out, row) +
                       LineEnd(out));
  }
}

void WriteFields(Output& out, const std::vector<Field>& fields) {
  switch (out.Kind) {
    case Format::Text:
      for (const Field& field : fields) {
        if (field.Group == "flags") continue;
        if (field.Key == "birthday_text") continue;  // the birthday is shown as written
        PutRecord(out, field.Label + ": " + Shown(out, field.Text) + LineEnd(out));
        if (field.Key == "new_user") WriteTextFlags(out, fields);
      }
      break;
    case Format::Csv:
      PutRecord(out, CsvRow({"field", "value"}));
      for (const Field& field : fields)
        PutRecord(out, CsvRow({field.Key, field.Json.is_string() ? field.Json.get<std::string>()
                                          : field.Json.is_null() ? std::string()
                                                                 : field.Json.dump()}));
      break;
    case Format::Json: {
      nlohmann::json document = nlohmann::json::object();
      for (const Field& field : fields) {
        if (field.Group.empty())
          document[field.Key] = field.Json;
        else
          document[field.Group][field.Key] = field.Json;
      }
      PutRecord(out, Dump(document) + "\n");
      break;
    }
  }
}

}  // namespace

int UserReport(Output& out, const Request& request) {
  const std::string usersFile = bbs::SystemFile("USERS.BBS");
  const FileCheck users = CheckFile(usersFile);
  if (!users.Found || users.Size == 0) return NotFound(out, "USERS.BBS", usersFile);
  std::optional<int> newUserLevel;
  if (int status = ReadNewUserLevel(out, newUserLevel); status != Printed) return status;
  // The screens find nobody for a caller without a name.
  if (request.Name.empty()) return Nothing(out, "no user without a name");
  bbs::UserLookup lookup;
  if (int status = LookUpUser(out, usersFile, request, lookup); status != Printed) return status;
  bbs::UserExtLookup ext;
  const std::string extFile = bbs::SystemFile("SUSERS.BBS");
  const FileCheck extCheck = CheckFile(extFile);
  if (extCheck.Found && extCheck.Size > 0) {
    ext = bbs::ReadUserExtRecord(extFile, lookup.Record.ExtIndex);
    if (bbs::FileGone(ext.Failure)) ext = {};  // gone since the look: as a missing one
    if (ext.Failure) return Fail(out, ext.Failure);
  }
  WriteFields(out, UserFields(lookup, ext, newUserLevel, request, out));
  return Finish(out);
}

}  // namespace reports
