// tov-demo-bbs DIR: writes a complete two-node demo BBS into DIR, in the BBS's
// own file formats, with the project's record and text-file writer.
//
//   DIR/BBS          the system directory: TOV.CFG, USERS.BBS, SUSERS.BBS,
//                    NEWUSER.ASW, MOX.SEC
//   DIR/BBS/NODE1    SLCALLER.BBS (15 callers), CONFIG.BBS, SYSTEM.LOG, ERRORS.LOG
//   DIR/BBS/NODE2    SLCALLER.BBS (4 callers), CONFIG.BBS, SYSTEM.LOG
//   DIR/bin/MOX.EXE  a stand-in user editor that shows the argument it was given
//
// Every name is invented.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* BbsName = "The Harbour Lights Bulletin Board System";
constexpr const char* SysopName = "Mara Quill";
constexpr std::int16_t NewUserLevel = 10;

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

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appended to a string of its own: g++ 12 at -O3 reports a false overlap for
// the char pointer + temporary string form.
std::string TwoDigits(int value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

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

// "DD-Mon-YY HH:MM  " in front of every log line: the second space is the
// column the viewer cuts the visit's lines at.
std::string Stamp(const fixture::CallerSpec& caller, Moment at) {
  int month = std::stoi(caller.Date.substr(0, 2));
  return TwoDigits(at.Day) + "-" + Months[month - 1] + "-" + caller.Date.substr(6, 2) + " " +
         TwoDigits(at.Minute / 60) + ":" + TwoDigits(at.Minute % 60) + "  ";
}

// Opens every call; its characters 18 to 21 are asterisks, so the next call's
// opening line also ends the visit before it.
const std::string OpeningLine(60, '*');

void AddVisit(std::vector<std::string>& log, const Call& call, int node) {
  const fixture::CallerSpec& caller = call.Record;
  Moment logOn = LogOnMoment(caller);
  Moment online = call.LoggedMinuteEarly ? Later(logOn, -1) : logOn;
  std::string how =
      caller.Speed == 0 ? "at the local console" : "at " + std::to_string(caller.Speed) + " baud";
  log.push_back(OpeningLine);
  log.push_back(Stamp(caller, online) + caller.Name + " online " + how + ", node " +
                std::to_string(node));
  for (const LogEvent& event : call.Events)
    log.push_back(Stamp(caller, Later(logOn, event.Minute)) + event.Text);
  Moment logOff = Later(logOn, (Minutes(caller.LogOff) - Minutes(caller.LogOn) + 1440) % 1440);
  log.push_back(Stamp(caller, logOff) + caller.Name + " offline");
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
      log.push_back(OpeningLine);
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
  return {
      "** Juniper Ashdown        answered 16-Mar-94 11:47",
      "   Where did you hear about Harbour Lights?  A friend at the ferry office.",
      "   What computer do you call from?           A 386SX with a 2400 modem, soon 28800.",
      "   What would you like to find here?         Tide tables and sailing files.",
      "   Do you agree to the rules of this board?  Yes",
      "** Odette Lamarque        answered 11-Mar-94 20:51",
      "   Where did you hear about Harbour Lights?  The list in the library of Saint-Avel.",
      "   What computer do you call from?           A Minitel adapter on an old XT.",
      "   What would you like to find here?         Poetry, and people who write it.",
      "   Do you agree to the rules of this board?  Yes",
      "** Silas Thornbury        answered 09-Mar-94 12:20",
      "   Where did you hear about Harbour Lights?  A chess club newsletter.",
      "   What computer do you call from?           An Atari ST.",
      "   What would you like to find here?         Correspondence chess partners.",
      "   Do you agree to the rules of this board?  Yes",
      "** Rupert Pennyworth      answered 22-Feb-94 23:58",
      "   Where did you hear about Harbour Lights?  Saw the number on a harbour notice board.",
      "   What computer do you call from?           A 486DX2 with a very fast modem.",
      "   What would you like to find here?         Anything about boats, and late-night chat.",
      "   Do you agree to the rules of this board?  Yes",
      "** Wilhelmina Cartwright-Oakes answered 14-Feb-94 10:02",
      "   Where did you hear about Harbour Lights?  My grandson set it up for me.",
      "   What computer do you call from?           An Amstrad PC1512.",
      "   What would you like to find here?         A place for my sonnets.",
      "   Do you agree to the rules of this board?  Yes, dear.",
      "** Greta Halvorsen        answered 02-Feb-94 07:41",
      "   Where did you hear about Harbour Lights?  The Nordby Sound trading post.",
      "   What computer do you call from?           A Macintosh Classic.",
      "   What would you like to find here?         Market prices for the fish auction.",
      "   Do you agree to the rules of this board?  Yes",
      "** Ines Marlowe           answered 28-Jan-94 15:33",
      "   Where did you hear about Harbour Lights?  Clara told me about it.",
      "   What computer do you call from?           A 286 laptop.",
      "   What would you like to find here?         Recipes and the trading area.",
      "   Do you agree to the rules of this board?  Yes",
      "** Bartholomew Finchley-Hart answered 19-Jan-94 13:12",
      "   Where did you hear about Harbour Lights?  The Brackwater yacht club.",
      "   What computer do you call from?           A Tandy 1000.",
      "   What would you like to find here?         Tide tables, charts and knots.",
      "   Do you agree to the rules of this board?  Yes",
      "** Tobias Grell           answered 05-Jan-94 17:50",
      "   Where did you hear about Harbour Lights?  Somewhere.",
      "   What computer do you call from?           Whatever.",
      "   What would you like to find here?         Free games.",
      "   Do you agree to the rules of this board?  Sure",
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
  for (const Entry& e : entries) {
    lines.push_back(std::string("Date    : ") + e.Date + " " + e.Time);
    lines.push_back("Version : Tarnwick 2.10, node 1");
    lines.push_back(std::string("Error   : ") + e.Error);
    lines.push_back(std::string("Module  : ") + e.Module);
    lines.push_back("");
  }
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
                     fixture::ConfigBytes(NewUserLevel, SysopName, BbsName));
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tov-demo-bbs DIR\n", stderr);
    return 2;
  }
  // Past the file size limit (ulimit -f) a write fails and is told, as tov's own do,
  // instead of ending the program by SIGXFSZ with a file cut short.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    fs::create_directories(argv[1]);
    WriteDemo(fs::canonical(argv[1]).string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tov-demo-bbs: %s\n", e.what());
    return 1;
  }
  return 0;
}
