// tov user: the user record screen's fields, looked up as the screens look up a
// caller, with the flags and settings by name.
#include "bbs/config.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "bbs/user_facts.hpp"
#include "bbs/users.hpp"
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

// NewUserLevel from node 1's CONFIG.BBS, as the screens have it once a node is open.
int ReadNewUserLevel(Output& out, int& level) {
  level = 0;
  if (OpenNode(out, 1, true) != Printed) return Printed;
  const std::string file = bbs::NodeFile("CONFIG.BBS");
  const FileCheck check = CheckFile(file);
  if (!check.Found || check.Size == 0) return Printed;
  const bbs::ConfigRead read = bbs::ReadConfigFile(file);
  if (bbs::FileGone(read.Failure) || read.Empty) return Printed;  // as a missing one
  if (read.Failure) return Fail(out, read.Failure);
  level = read.Config.NewUserLevel;
  return Printed;
}

std::vector<Field> UserFields(const bbs::UserLookup& lookup, const bbs::UserExtLookup& ext,
                              int newUserLevel, const Request& request, const Output& out) {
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
  fields.push_back(NumberField("today_kb", "Today Kb", user.TodayKb));
  if (ext.Loaded) fields.push_back(NumberField("bank", "In Bank", ext.Record.Bank));
  fields.push_back(NumberField("security_level", "Security Level", user.SecurityLevel));
  const bool newUser = static_cast<int>(user.SecurityLevel) == newUserLevel;
  fields.push_back({"new_user", "New User", newUser, newUser ? "Yes" : "No", ""});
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
  int newUserLevel = 0;
  if (int status = ReadNewUserLevel(out, newUserLevel); status != Printed) return status;
  // The screens find nobody for a caller without a name.
  if (request.Name.empty()) return Nothing(out, "no user without a name");
  const bbs::UserLookup lookup = bbs::FindUserRecord(usersFile, request.Name);
  if (bbs::FileGone(lookup.Failure) || lookup.Empty) return NotFound(out, "USERS.BBS", usersFile);
  if (lookup.Failure) return Fail(out, lookup.Failure);
  if (!lookup.Found) return Nothing(out, "no user " + Utf8(request.Name) + " in USERS.BBS");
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
