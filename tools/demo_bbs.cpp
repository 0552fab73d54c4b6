// tov-demo-bbs DIR: writes a complete two-node demo BBS into DIR, in the BBS's
// own file formats, with the project's record and text-file writer.
// tov-demo-bbs --simulate DIR: plays callers on it (demo/live_calls.hpp).
//
//   DIR/BBS          the system directory: TOV.CFG, USERS.BBS, SUSERS.BBS,
//                    NEWUSER.ASW, MOX.SEC
//   DIR/BBS/NODE1    SLCALLER.BBS (15 callers), CONFIG.BBS, SYSTEM.LOG, ERRORS.LOG
//   DIR/BBS/NODE2    SLCALLER.BBS (4 callers), CONFIG.BBS, SYSTEM.LOG
//   DIR/bin/MOX.EXE  a stand-in user editor that shows the argument it was given
//
// Every name is invented.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "demo/board.hpp"
#include "demo/live_calls.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

using demo::NewUserLevel;

// --- the calls ---------------------------------------------------------------

// One line of a visit in SYSTEM.LOG, `Minute` minutes after the log-on.
struct LogEvent {
  int Minute;
  std::string Text;
};

struct Call {
  fixture::CallerSpec Record;
  std::vector<LogEvent> Events;
  // The BBS wrote the "online" line a minute before the time it kept in the
  // caller record (the viewer finds the visit under the minute before as well).
  bool LoggedMinuteEarly = false;
};

fixture::CallerSpec Caller(const std::string& name, std::uint16_t speed, const std::string& date,
                           const std::string& logOn, const std::string& logOff) {
  fixture::CallerSpec caller;
  caller.Name = name;
  caller.Speed = speed;
  caller.Date = date;
  caller.LogOn = logOn;
  caller.LogOff = logOff;
  return caller;
}

// Node 1, in file order: the oldest call first, so the last one tops the list.
std::vector<Call> NodeOneCalls() {
  return {
      {Caller("Mara Quill", 0, "03-14-94", "08:02", "08:20"),
       {{2, "Read 41 messages in area 1 (General)"},
        {9, "Message #1038 entered in area 1 (General)"},
        {15, "Upload: HLNEWS14.TXT (6 KB)"}}},
      {Caller("Dorian Vale", 14400, "03-14-94", "09:15", "09:48"),
       {{1, "Read 23 messages in area 1 (General)"},
        {6, "Message #1039 entered in area 1 (General)"},
        {10, "Download: HLUTIL12.ZIP (112 KB)"},
        {17, "Upload: SEACHART.ARJ (45 KB)"},
        {21, "Sysop paged"},
        {28, "Message #1040 entered in area 4 (Boats)"}}},
      {Caller("Clara Wexley", 2400, "03-14-94", "11:30", "11:52"),
       {{2, "Read 12 messages in area 2 (Poetry)"},
        {9, "Message #1041 entered in area 2 (Poetry)"},
        {15, "Message #1035 deleted in area 2 (Poetry)"}}},
      {Caller("Bartholomew Finchley-Hart", 9600, "03-14-94", "13:05", "13:40"),
       {{3, "Download: TIDES94.ZIP (220 KB)"},
        {14, "Download: KNOTS.GIF (61 KB)"},
        {22, "Pvt upld: LOGBOOK.TXT for Mara Quill"},
        {30, "Time limit warning"}}},
      {Caller("Ines Marlowe", 16800, "03-14-94", "15:20", "15:31"),
       {{2, "Read 7 messages in area 3 (Trading)"}, {8, "Bulletin 2 read"}}},
      {Caller("Tobias Grell", 1200, "03-14-94", "17:44", "17:58"),
       {{4, "Download: FREEGAME.ZIP (310 KB)"}, {12, "Account closed by the sysop"}}},
      {Caller("Felix Arkwright", 19200, "03-14-94", "19:10", "19:45"),
       {{3, "Read 58 messages in area 1 (General)"},
        {11, "Message #1042 entered in area 1 (General)"},
        {12, "Message #1043 entered in area 1 (General)"},
        {20, "Upload: LANTERN.ZIP (88 KB)"},
        {27, "Download: HLUTIL12.ZIP (112 KB)"}}},
      {Caller("Odette Lamarque", 300, "03-14-94", "21:02", "21:20"),
       {{5, "Read 3 messages in area 2 (Poetry)"}, {14, "Sysop paged"}}},
      // The call that ran past midnight: the record has the day it ended on.
      {Caller("Rupert Pennyworth", 38400, "03-15-94", "23:47", "00:21"),
       {{2, "Read 19 messages in area 4 (Boats)"},
        {9, "Download: SAILS.ZIP (140 KB)"},
        {16, "Message #1044 entered in area 4 (Boats)"},
        {25, "Upload: MOORING.TXT (4 KB)"}}},
      {Caller("Greta Halvorsen", 14400, "03-15-94", "07:30", "07:55"),
       {{4, "Read 9 messages in area 3 (Trading)"},
        {12, "Message #1045 entered in area 3 (Trading)"},
        {19, "Download: PRICES.ZIP (18 KB)"}},
       true},
      {Caller("Mara Quill", 0, "03-15-94", "09:00", "09:12"),
       {{3, "Message #1039 deleted in area 1 (General)"}, {8, "Bulletin 1 changed"}}},
      {Caller("Silas Thornbury", 2400, "03-15-94", "12:15", "12:40"),
       {{2, "Read 30 messages in area 1 (General)"},
        {16, "Download: CHESS.ZIP (96 KB)"},
        {23, "Sysop paged"}}},
      {Caller("Dorian Vale", 14400, "03-15-94", "18:05", "18:30"),
       {{2, "Read 4 messages in area 1 (General)"}, {11, "Download: SEACHART.ARJ (45 KB)"}}},
      {Caller("Wilhelmina Cartwright-Oakes", 9600, "03-16-94", "10:10", "10:35"),
       {{3, "Read 14 messages in area 2 (Poetry)"},
        {10, "Message #1046 entered in area 2 (Poetry)"},
        {18, "Upload: SONNETS.TXT (9 KB)"},
        {19, "Pvt upld: FORMARA.TXT for Mara Quill"}}},
      {Caller("Juniper Ashdown", 28800, "03-16-94", "11:45", "12:20"),
       {{2, "Read 66 messages in area 1 (General)"},
        {13, "Message #1047 entered in area 1 (General)"},
        {21, "Download: HLUTIL12.ZIP (112 KB)"},
        {26, "Download: TIDES94.ZIP (220 KB)"},
        {33, "Sysop paged"}}},
  };
}

std::vector<Call> NodeTwoCalls() {
  return {
      {Caller("Clara Wexley", 2400, "03-15-94", "20:00", "20:25"),
       {{3, "Read 5 messages in area 2 (Poetry)"},
        {12, "Message #1048 entered in area 2 (Poetry)"}}},
      {Caller("Horatio Blackwood", 9600, "03-16-94", "08:40", "09:05"),
       {{2, "Read 27 messages in area 4 (Boats)"},
        {14, "Download: SAILS.ZIP (140 KB)"},
        {20, "Upload: REGATTA.GIF (77 KB)"}}},
      {Caller("Mara Quill", 0, "03-16-94", "09:30", "09:35"), {{2, "Bulletin 3 changed"}}},
      {Caller("Ines Marlowe", 16800, "03-16-94", "12:00", "12:18"),
       {{4, "Download: PRICES.ZIP (18 KB)"}, {9, "Sysop paged"}}},
  };
}

// --- SYSTEM.LOG --------------------------------------------------------------

int Minutes(const std::string& hhmm) {
  return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2));
}

// A moment of a call, as a day of the record's month and minutes since midnight.
struct Moment {
  int Day;
  int Minute;
};

// The log-on moment: a call that ran past midnight began the day before its date.
// The demo's dates stay inside one month, so the day before is simply day - 1.
Moment LogOnMoment(const fixture::CallerSpec& caller) {
  int day = std::stoi(caller.Date.substr(3, 2));
  if (Minutes(caller.LogOn) > Minutes(caller.LogOff)) --day;
  return {day, Minutes(caller.LogOn)};
}

Moment Later(Moment start, int minutes) {
  int total = start.Minute + minutes;
  return {start.Day + total / 1440, ((total % 1440) + 1440) % 1440};
}

// The stamp of a log line of the call, in the month and year of its record.
std::string Stamp(const fixture::CallerSpec& caller, Moment at) {
  return demo::LogStamp(at.Day, std::stoi(caller.Date.substr(0, 2)),
                        std::stoi(caller.Date.substr(6, 2)), at.Minute);
}

void AddVisit(std::vector<std::string>& log, const Call& call, int node) {
  const fixture::CallerSpec& caller = call.Record;
  Moment logOn = LogOnMoment(caller);
  Moment online = call.LoggedMinuteEarly ? Later(logOn, -1) : logOn;
  log.push_back(demo::OpeningLine);
  log.push_back(Stamp(caller, online) + demo::OnlineText(caller.Name, caller.Speed, node));
  for (const LogEvent& event : call.Events)
    log.push_back(Stamp(caller, Later(logOn, event.Minute)) + event.Text);
  Moment logOff = Later(logOn, (Minutes(caller.LogOff) - Minutes(caller.LogOn) + 1440) % 1440);
  log.push_back(Stamp(caller, logOff) + demo::OfflineText(caller.Name));
}

std::vector<std::string> SystemLog(const std::vector<Call>& calls, int node) {
  std::vector<std::string> log;
  // An older visit of a caller of today's list, on another day: not the one shown.
  Call older{Caller("Dorian Vale", 14400, "03-12-94", "09:15", "09:40"),
             {{5, "Download: OLDCHART.ZIP (30 KB)"}}};
  if (node == 1) AddVisit(log, older, node);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    AddVisit(log, calls[i], node);
    if (node == 1 && i == 8) {
      // The nightly event between two calls, with an opening line of its own.
      log.push_back(demo::OpeningLine);
      log.push_back("15-Mar-94 04:00  Event: nightly maintenance, 312 messages packed");
    }
  }
  return log;
}

// --- the user base -------------------------------------------------------------

struct Member {
  fixture::UserSpec User;
  fixture::UserExtSpec Ext;
  bool HasExt = true;
};

fixture::UserSpec User(const std::string& name, const std::string& domicile,
                       const std::string& password, std::uint16_t level, std::uint16_t calls) {
  fixture::UserSpec user;
  user.UserName = name;
  user.Domicile = domicile;
  user.Password = password;
  user.DataNumber = "555-0" + std::to_string(100 + calls % 900);
  user.VoiceNumber = "555-0" + std::to_string(200 + calls % 800);
  user.SecurityLevel = level;
  user.TimesOnLine = calls;
  user.Settings = 0x04 | 0x08 | 0x20;  // screen clears, more prompt, ANSI graphics
  return user;
}

fixture::UserExtSpec Ext(const std::string& birthday, std::uint16_t settings, std::uint16_t bank,
                         const std::string& language = "English") {
  fixture::UserExtSpec ext;
  ext.Birthday = birthday;
  ext.ExtSettings = settings;
  ext.Bank = bank;
  ext.Language = language;
  return ext;
}

// Everyone on the caller lists but Tobias Grell, whose account is gone.
std::vector<Member> Members() {
  std::vector<Member> members;
  auto add = [&](fixture::UserSpec user, fixture::UserExtSpec ext, bool hasExt = true) {
    members.push_back({std::move(user), std::move(ext), hasExt});
  };
  {
    auto u = User("Mara Quill", "Port Ellery", "LANTERN", 255, 1412);
    u.Settings |= 0x02 | 0x10 | 0x40;  // no-kill, ignores download hours, full screen editor
    u.Flags = {0xFF, 0x0F, 0x01, 0x00};
    u.MessagesPosted = 611;
    u.HighestRead = 1047;
    u.Uploads = 88;
    u.UploadKb = 5120;
    add(u, Ext("07-09-58", 0x01 | 0x02 | 0x04 | 0x08 | 0x80, 500));
  }
  {
    auto u = User("Dorian Vale", "Gullhaven", "STARBOARD", 50, 203);
    u.MessagesPosted = 97;
    u.HighestRead = 1040;
    u.Uploads = 12;
    u.Downloads = 40;
    u.UploadKb = 640;
    u.DownloadKb = 3900;
    u.Flags = {0x03, 0, 0, 0};
    add(u, Ext("04-11-67", 0x01 | 0x02, 120));
  }
  {
    auto u = User("Clara Wexley", "Saltmarsh", "VERSE", 30, 77);
    u.MessagesPosted = 41;
    u.HighestRead = 1041;
    u.Downloads = 3;
    u.DownloadKb = 90;
    add(u, Ext("11-30-71", 0x01 | 0x08, 35));
  }
  {
    auto u = User("Bartholomew Finchley-Hart", "Lower Brackwater", "TIDEGAUGE", 30, 19);
    u.Downloads = 14;
    u.DownloadKb = 2300;
    u.TodayKb = 281;
    add(u, Ext("02-02-49", 0x02, 0));
  }
  {
    auto u = User("Ines Marlowe", "Port Ellery", "CINNAMON", 30, 54);
    u.MessagesPosted = 12;
    u.HighestRead = 998;
    add(u, Ext("06-21-75", 0x01 | 0x08, 10, "Espanol"));
  }
  {
    auto u = User("Felix Arkwright", "Kestrel Point", "WINDLASS", 50, 310);
    u.MessagesPosted = 220;
    u.HighestRead = 1043;
    u.Uploads = 31;
    u.Downloads = 75;
    u.UploadKb = 2900;
    u.DownloadKb = 8100;
    add(u, Ext("09-03-62", 0x01 | 0x02 | 0x80, 260));
  }
  {
    auto u = User("Odette Lamarque", "Saint-Avel", "HIRONDELLE", NewUserLevel, 2);
    u.Settings = 0x08;  // a new user on a slow line: no ANSI, no screen clears
    add(u, Ext(fixture::NoBirthday, 0x08, 0, "Francais"));
  }
  {
    auto u = User("Rupert Pennyworth", "Gullhaven", "MIDNIGHT", 30, 66);
    u.MessagesPosted = 18;
    u.Downloads = 22;
    u.DownloadKb = 3100;
    add(u, Ext("12-25-80", 0x02, 15));
  }
  {
    auto u = User("Greta Halvorsen", "Nordby Sound", "FJORD", 30, 45);
    u.MessagesPosted = 9;
    add(u, Ext("03-08-69", 0x01 | 0x08, 40, "Norsk"));
  }
  {
    auto u = User("Silas Thornbury", "Kestrel Point", "GAMBIT", NewUserLevel, 4);
    add(u, Ext(fixture::NoBirthday, 0, 0));
  }
  {
    auto u = User("Wilhelmina Cartwright-Oakes", "Upper Brackwater", "QUATRAIN", 30, 131);
    u.MessagesPosted = 58;
    u.Uploads = 6;
    u.UploadKb = 44;
    add(u, Ext("05-17-54", 0x01 | 0x08 | 0x80, 75));
  }
  {
    auto u = User("Juniper Ashdown", "Saltmarsh", "BRAMBLE", NewUserLevel, 3);
    u.Downloads = 2;
    u.DownloadKb = 332;
    add(u, Ext("08-14-77", 0x01 | 0x08, 0));
  }
  {
    auto u = User("Horatio Blackwood", "Nordby Sound", "REGATTA", 50, 188);
    u.MessagesPosted = 64;
    u.Uploads = 20;
    u.UploadKb = 1900;
    add(u, Ext("10-01-60", 0x01 | 0x02, 210));
  }
  {
    // A member who has not called lately, from before the extended records: his
    // user record points at none.
    auto u = User("Percival Dunmore", "Lower Brackwater", "ANCHOR", 30, 12);
    add(u, Ext("01-19-66", 0, 5), false);
  }
  return members;
}

void WriteUserBase(const std::string& bbs) {
  std::vector<fixture::UserSpec> users;
  std::vector<fixture::UserExtSpec> exts;
  for (Member& member : Members()) {
    if (member.HasExt) {
      member.User.ExtIndex = static_cast<std::int16_t>(exts.size());
      exts.push_back(member.Ext);
    } else {
      member.User.ExtIndex = -1;
    }
    users.push_back(member.User);
  }
  fixture::WriteFile(bbs + "USERS.BBS", fixture::UserFileBytes(users));
  fixture::WriteFile(bbs + "SUSERS.BBS", fixture::UserExtFileBytes(exts));
}

// --- NEWUSER.ASW -------------------------------------------------------------

// Two layouts, as the BBS wrote them over the years: newer answers in blocks that
// open with "**" and the name (F9), older ones kept from the previous
// questionnaire, where each block opens with "User name : " and the name (F8 finds
// both kinds). A "**" line ends the newer part, so no block runs into the other.
std::vector<std::string> NewUserAnswers() {
  struct NewUser {
    const char* Name;
    const char* Date;
    const char* Time;
    demo::Answers Given;
  };
  const NewUser newer[] = {
      {"Juniper Ashdown",
       "16-Mar-94",
       "11:47",
       {"A friend at the ferry office.", "A 386SX with a 2400 modem, soon 28800.",
        "Tide tables and sailing files.", "Yes"}},
      {"Odette Lamarque",
       "11-Mar-94",
       "20:51",
       {"The list in the library of Saint-Avel.", "A Minitel adapter on an old XT.",
        "Poetry, and people who write it.", "Yes"}},
      {"Silas Thornbury",
       "09-Mar-94",
       "12:20",
       {"A chess club newsletter.", "An Atari ST.", "Correspondence chess partners.", "Yes"}},
      {"Rupert Pennyworth",
       "22-Feb-94",
       "23:58",
       {"Saw the number on a harbour notice board.", "A 486DX2 with a very fast modem.",
        "Anything about boats, and late-night chat.", "Yes"}},
      {"Wilhelmina Cartwright-Oakes",
       "14-Feb-94",
       "10:02",
       {"My grandson set it up for me.", "An Amstrad PC1512.", "A place for my sonnets.",
        "Yes, dear."}},
      {"Greta Halvorsen",
       "02-Feb-94",
       "07:41",
       {"The Nordby Sound trading post.", "A Macintosh Classic.",
        "Market prices for the fish auction.", "Yes"}},
      {"Ines Marlowe",
       "28-Jan-94",
       "15:33",
       {"Clara told me about it.", "A 286 laptop.", "Recipes and the trading area.", "Yes"}},
      {"Bartholomew Finchley-Hart",
       "19-Jan-94",
       "13:12",
       {"The Brackwater yacht club.", "A Tandy 1000.", "Tide tables, charts and knots.", "Yes"}},
      {"Tobias Grell", "05-Jan-94", "17:50", {"Somewhere.", "Whatever.", "Free games.", "Sure"}},
  };
  std::vector<std::string> lines;
  for (const NewUser& user : newer)
    for (std::string& line : demo::AnswersBlock(user.Name, user.Date, user.Time, user.Given))
      lines.push_back(std::move(line));
  const char* const older[] = {
      "** Answers to the questionnaire of 1992, kept from the old board, follow",
      "User name : Mara Quill",
      "  Q1 How did you find us?             I built it.",
      "  Q2 Your computer and modem?         The 386 in the back room, two lines.",
      "  Q3 Your interests?                  Keeping the lights on.",
      "User name : Dorian Vale",
      "  Q1 How did you find us?             From the FidoNet nodelist.",
      "  Q2 Your computer and modem?         A 386DX-33 with a 14400 modem.",
      "  Q3 Your interests?                  Sea charts, navigation software.",
      "User name : Clara Wexley",
      "  Q1 How did you find us?             A poster at the Saltmarsh library.",
      "  Q2 Your computer and modem?         An XT clone with a 2400 modem.",
      "  Q3 Your interests?                  Poetry and quiet conversation.",
      "User name : Felix Arkwright",
      "  Q1 How did you find us?             I ran the old Kestrel Point board.",
      "  Q2 Your computer and modem?         Two 486s and far too many modems.",
      "  Q3 Your interests?                  Everything, and helping new users.",
      "User name : Horatio Blackwood",
      "  Q1 How did you find us?             At the regatta, from the sysop herself.",
      "  Q2 Your computer and modem?         An Amiga 2000 with a 9600 modem.",
      "  Q3 Your interests?                  Regatta results and sailing pictures.",
      "User name : Percival Dunmore",
      "  Q1 How did you find us?             My neighbour.",
      "  Q2 Your computer and modem?         A borrowed PC.",
      "  Q3 Your interests?                  Not sure yet.",
  };
  lines.insert(lines.end(), std::begin(older), std::end(older));
  return lines;
}

// --- ERRORS.LOG ----------------------------------------------------------------

// Each entry has one "Version" line (counted as an error) and one "Date" line,
// whose date text runs from column 11 to the first space after it.
std::vector<std::string> ErrorLog() {
  struct Entry {
    const char* Date;
    const char* Time;
    const char* Error;
    const char* Module;
  };
  const Entry entries[] = {
      {"03-02-94", "02:14:07", "Carrier lost during a Zmodem upload", "TRANSFER"},
      {"03-07-94", "19:40:55", "Message base index out of date, rebuilt", "MSGBASE"},
      {"03-11-94", "23:02:31", "Modem did not answer ATZ", "MODEM"},
      {"03-15-94", "00:19:48", "Time-out waiting for the caller's answer", "LOGON"},
  };
  std::vector<std::string> lines;
  for (const Entry& e : entries)
    for (const std::string& line : demo::ErrorEntry(e.Date, e.Time, e.Error, e.Module, 1))
      lines.push_back(line);
  return lines;
}

// --- MOX.EXE ---------------------------------------------------------------------

constexpr const char* StandInEditor =
    "#!/bin/sh\n"
    "# Stand-in for the Mox user editor: shows the one argument tov gave it.\n"
    "clear\n"
    "printf 'Mox stand-in. The argument it received:\\n\\n'\n"
    "printf '%s\\n' \"$1\"\n"
    "printf '\\nPress Enter to go back to tov.\\n'\n"
    "read answer\n";

// --- the whole BBS -------------------------------------------------------------

std::vector<fixture::CallerSpec> Records(const std::vector<Call>& calls) {
  std::vector<fixture::CallerSpec> records;
  for (const Call& call : calls) records.push_back(call.Record);
  return records;
}

void WriteNode(const std::string& directory, const std::vector<Call>& calls, int node) {
  fixture::WriteFile(directory + "SLCALLER.BBS", fixture::CallerFileBytes(Records(calls)));
  fixture::WriteFile(directory + "CONFIG.BBS",
                     fixture::ConfigBytes(NewUserLevel, demo::SysopName, demo::BbsName));
  fixture::WriteFile(directory + "SYSTEM.LOG", fixture::DosText(SystemLog(calls, node)));
}

void WriteDemo(const std::string& root) {
  const std::string bbs = root + "/BBS/";
  const std::string nodeOne = bbs + "NODE1/";
  const std::string nodeTwo = bbs + "NODE2/";
  fs::create_directories(nodeOne);
  fs::create_directories(nodeTwo);

  fixture::WriteFile(bbs + "TOV.CFG", fixture::DosText({bbs + "NODE1", bbs + "NODE2"}));
  WriteUserBase(bbs);
  fixture::WriteFile(bbs + "NEWUSER.ASW", fixture::DosText(NewUserAnswers()));
  fixture::WriteFile(bbs + "MOX.SEC", fixture::DosText({"CLARA WEXLEY", "FELIX ARKWRIGHT"}));

  WriteNode(nodeOne, NodeOneCalls(), 1);
  fixture::WriteFile(nodeOne + "ERRORS.LOG", fixture::DosText(ErrorLog()));
  WriteNode(nodeTwo, NodeTwoCalls(), 2);

  const std::string editor = root + "/bin/MOX.EXE";
  fixture::WriteFile(editor, std::string(StandInEditor));
  fs::permissions(editor, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// --- the command line -------------------------------------------------------------

constexpr int WriteErrorCode = 101;  // as tov ends when standard output refuses its text
constexpr int UsageErrorCode = 2;

constexpr const char* UsageText =
    "Usage: tov-demo-bbs [--] DIR\n"
    "       tov-demo-bbs --simulate [--rate N] [--count K] [--seed S] [--] DIR\n"
    "Writes a two-node demo Tarnwick BBS into DIR to try tov on (tov DIR/BBS); with\n"
    "--simulate, plays callers on the demo already in DIR as the BBS writes them while\n"
    "it runs, until Ctrl-C, so that tov can be watched following it.\n"
    "  -h, --help      show this text\n"
    "      --version   show the version\n"
    "      --simulate  play calls on the demo BBS in DIR (or DIR as its system directory);\n"
    "                  it writes only there: a node of TOV.CFG outside it is refused\n"
    "      --rate N    about N calls a minute over all nodes (default 3; N above 0)\n"
    "      --count K   end after K calls (default: never)\n"
    "      --seed S    the same S plays the same callers and calls (default: new each run)\n"
    "      --          end of options (a DIR after it may begin with -)\n";

// The end of --help and --version: a standard output that refused the text is a
// write error, never a success.
int EndOfPrintedText() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "tov-demo-bbs: run-time error %d: writing standard output: %s\n",
               WriteErrorCode, std::strerror(errno));
  return WriteErrorCode;
}

// A parse error's message on one line, with no byte that could drive the terminal.
std::string Shown(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
    else if (static_cast<unsigned char>(c) < 32 || c == 127)
      c = '?';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// --rate: calls a minute, a finite number above 0.
std::string CallsAMinute(std::string& text) {
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(rate) || rate <= 0)
    return "N is a number of calls a minute above 0, not \"" + text + "\"";
  return {};
}

// --count: a whole number of calls above 0.
std::string WholeCalls(std::string& text) {
  const bool digits = !text.empty() && text.size() <= 18 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || text.find_first_not_of('0') == std::string::npos)
    return "K is a whole number of calls above 0, not \"" + text + "\"";
  return {};
}

// What the parser left: an option it does not know, or an argument too many.
std::string Leftover(const std::string& argument) {
  return (argument.size() > 1 && argument[0] == '-' && argument != "--"
              ? "unknown option \""
              : "unexpected argument \"") +
         argument + "\"";
}

int WriteDemoInto(const std::string& directory) {
  try {
    fs::create_directories(directory);
    WriteDemo(fs::canonical(directory).string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tov-demo-bbs: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit (ulimit -f) a write fails and is told, as tov's own do,
  // instead of ending the program by SIGXFSZ with a file cut short.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app("Writes a demo Tarnwick BBS, or plays callers on it", "tov-demo-bbs");
  app.set_help_flag("-h,--help");
  app.set_version_flag("--version", std::string("tov-demo-bbs ") + TOV_VERSION);
  bool simulate = false;
  demo::PlayOptions play;
  play.Seed = std::random_device{}();
  CLI::Option* simulating = app.add_flag("--simulate", simulate);
  app.add_option("--rate", play.Rate)->needs(simulating)->check(CLI::Validator(CallsAMinute, "N"));
  app.add_option("--count", play.Count)->needs(simulating)->check(CLI::Validator(WholeCalls, "K"));
  app.add_option("--seed", play.Seed)->needs(simulating);
  // DIR is looked for after the leftovers, so that "-x" alone is told as an
  // unknown option rather than as a missing DIR.
  app.add_option("DIR", play.Directory);
  app.allow_extras();
  try {
    app.parse(argc, argv);
    std::vector<std::string> left = app.remaining();
    // The parser keeps the first "--", which ended the options, among them.
    if (auto mark = std::find(left.begin(), left.end(), "--"); mark != left.end()) left.erase(mark);
    if (!left.empty()) throw CLI::ExtrasError(Leftover(left.front()), UsageErrorCode);
    if (play.Directory.empty()) throw CLI::RequiredError("DIR");
  } catch (const CLI::CallForHelp&) {
    std::fputs(UsageText, stdout);
    return EndOfPrintedText();
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return EndOfPrintedText();
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "tov-demo-bbs: %s; see tov-demo-bbs --help\n",
                 Shown(error.what()).c_str());
    return UsageErrorCode;
  }
  return simulate ? demo::PlayCalls(play) : WriteDemoInto(play.Directory);
}
