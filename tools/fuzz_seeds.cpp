// tov-fuzz-seeds CORPUS WORK ARTIFACTS: writes a starting corpus for every fuzz
// target into CORPUS/<target>/, made with the fixture writer in the layouts the
// targets read (tests/fuzz/fuzz_format.hpp), empties WORK/<target>/ (where a short
// run keeps what it finds) and makes ARTIFACTS/<target>/ for crash inputs.
// Existing files in CORPUS are kept, so a long-running corpus grows.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"
#include "fuzz/fuzz_format.hpp"

namespace {

namespace fs = std::filesystem;

using Seeds = std::vector<std::string>;

// The range copy keeps zero bytes, which binary records may hold and which would end a C string
// early.
std::string Text(const fixture::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Builds a one-byte string by length, so Byte(0) gives a string holding one zero byte and not an
// empty one. Only the low eight bits of the value survive.
std::string Byte(int value) {
  return std::string(1, static_cast<char>(value));
}

// Packs the parts of a seed into the one string a target splits again. A part that itself holds
// the separator would shift the parts after it, so that throws, and main ends the run with status
// 1.
std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  if (!fuzz::JoinParts(parts, joined))
    throw std::runtime_error("a seed part holds the part separator");
  return joined;
}

std::string Dos(const std::vector<std::string>& lines) {
  return fixture::DosText(lines);
}

// --- texts --------------------------------------------------------------------

// Texts with every kind of line end, an end-of-text mark, long lines and no end.
Seeds SampleTexts() {
  // The lengths 255, 256 and 300 lie at and beyond the largest length a single byte can hold.
  // EventSeeds and the text and log reader seeds derive header bytes from a text's position here,
  // so a text put in the middle changes the headers of those after it.
  return {
      "",
      Dos({"FIRST LINE", "SECOND LINE", "", "FOURTH"}),
      "unix\nline ends\n\nonly\n",
      "old mac\rline ends\r\r",
      "mixed\r\nends\nand\rmore\n\r\n\r",
      "no end at all",
      Dos({"before the mark"}) + "\x1a" + Dos({"after the mark"}),
      "\x1a",
      "\r",
      "\n",
      "\r\n",
      Dos({std::string(300, 'L'), "short", std::string(256, 'M'), std::string(255, 'N')}),
      std::string(1000, 'x') + "\r" + std::string(70, 'y'),
      Dos({"JOHN DOE", "MARA QUILL", "dorian vale"}),
  };
}

// Gives two seeds for each sample text, each with three header bytes in front: one with a fixed
// header, one whose header varies with the text's position.
Seeds TextFileSeeds() {
  Seeds seeds;
  int n = 0;
  for (const std::string& text : SampleTexts()) {
    // Cut 255 (index 8), asked now and then, once repeated past the 64 KiB buffer.
    seeds.push_back(Byte(8) + Byte(0) + Byte(0x55) + text);
    // The remainders spread the header values over the texts. For n = 12 the header is 1, 0xC0,
    // 0xFF; for n = 13 it is 2, 0, 0xFF.
    seeds.push_back(Byte(n % 11) + Byte(n % 3 == 0 ? 0xC0 : 0) + Byte(0xFF) + text);
    ++n;
  }
  return seeds;
}

// Same scheme as TextFileSeeds but with four header bytes. Text n = 4 gets the headers 4, 7, 0,
// 0x33 and 10, 4, 0xFF, 0.
Seeds LogReaderSeeds() {
  Seeds seeds;
  int n = 0;
  for (const std::string& text : SampleTexts()) {
    seeds.push_back(Byte(n % 11) + Byte(7) + Byte(0) + Byte(0x33) + text);
    seeds.push_back(Byte(10) + Byte(n % 10) + Byte(n % 4 == 0 ? 0xFF : 0) + Byte(0) + text);
    ++n;
  }
  return seeds;
}

// --- SLCALLER.BBS -------------------------------------------------------------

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

// Derives each caller from its index, so the same count gives the same file. Index 7 gives Clara
// Wexley at 7200, on 03-17-94 from 17:05 to 17:45. Index 10 repeats the name, date and times of
// index 0 and differs from it in speed and fill.
std::vector<fixture::CallerSpec> SomeCallers(int count) {
  static const char* const names[] = {"Mara Quill", "Dorian Vale", "Clara Wexley",
                                      "Bartholomew Finchley-Hart", "Ines Marlowe"};
  std::vector<fixture::CallerSpec> callers;
  for (int i = 0; i < count; ++i) {
    fixture::CallerSpec c =
        Caller(names[i % 5], static_cast<std::uint16_t>(2400 * (i % 4)),
               "03-1" + std::to_string(i % 10) + "-94", "1" + std::to_string(i % 10) + ":05",
               "1" + std::to_string(i % 10) + ":45");
    // Gives each record its own filler value, so records that look alike in their text fields
    // still differ in their bytes.
    c.ReservedFill = static_cast<std::uint8_t>(i);
    callers.push_back(c);
  }
  return callers;
}

// Each seed is one option byte and then the raw file. No separator is needed, because everything
// after the first byte is the file.
Seeds CallerSeeds() {
  Seeds seeds;
  for (int count : {1, 3, 15, 17}) {
    std::string file = Text(fixture::CallerFileBytes(SomeCallers(count)));
    seeds.push_back(Byte(0) + file);
    seeds.push_back(Byte(count > 1 ? 2 : 1) + file);
    seeds.push_back(Byte(0x80 | 1) + file);
    // The seven extra bytes are fewer than the 86 of a record, so the file ends in the middle of
    // one. The option byte is capped at 15, so the 17-caller file gets 15.
    seeds.push_back(Byte(std::min(count, 15)) + file + "partial");
  }
  // Length bytes larger than their fields, and a record of all 0xFF.
  fixture::Bytes wild = fixture::CallerRecordBytes(Caller("x", 0, "", "", ""));
  // The third argument is the length byte to store, whatever the text's real length: here 200 for
  // 13 characters. The offsets fit together: 65 + 1 + 8 = 74, 74 + 1 + 5 = 80 and 80 + 1 + 5 = 86,
  // the end of the record. The 6 at offset 74 is therefore just one more than its field holds.
  fixture::PutRawString(wild, 0, 200, "Overlong Name");
  fixture::PutRawString(wild, 65, 99, "12-31-99");
  fixture::PutRawString(wild, 74, 6, "23:59");
  fixture::PutRawString(wild, 80, 255, "00:00");
  // The record is written twice, so a length that runs over the end of the first one meets the
  // bytes of a second.
  seeds.push_back(Byte(1) + Text(wild) + Text(wild));
  seeds.push_back(Byte(1) + std::string(86, '\xff'));
  // One byte short of a whole record, so the file holds no complete one.
  seeds.push_back(Byte(0) + std::string(85, 'A'));
  return seeds;
}

// --- USERS.BBS and SUSERS.BBS --------------------------------------------------

fixture::UserSpec User(const std::string& name, std::int16_t extIndex) {
  // Only the name and the extension index vary between users; the rest is fixed, so seeds differ
  // just in what the lookups depend on.
  fixture::UserSpec user;
  user.UserName = name;
  user.Domicile = "Port Ellery";
  user.Password = "LANTERN";
  user.DataNumber = "555-0101";
  user.VoiceNumber = "555-0202 evenings only";
  user.Settings = 0x2C;
  // The four bytes have all bits set, the lower four, a single one and none.
  user.Flags = {0xFF, 0x0F, 0x01, 0x00};
  user.MessagesPosted = 611;
  user.SecurityLevel = 255;
  // A negative amount, so that the sign of the field has to survive reading.
  user.TodayKb = -3;
  user.ExtIndex = extIndex;
  return user;
}

fixture::UserExtSpec Ext(const std::string& birthday, const std::string& language) {
  fixture::UserExtSpec ext;
  ext.Birthday = birthday;
  ext.ExtSettings = 0x8B;
  ext.Bank = 500;
  ext.Language = language;
  return ext;
}

// Builds a user file and its extension file, which belong together: a user's ExtIndex counts
// records in the second file from 0. Three extension records are written, so 0, 1 and 2 exist, -1
// points to none and 7 lies past the end. Mara Quill is in the user file twice, with indexes 0 and
// 2.
Seeds UserSeeds() {
  const std::string users = Text(fixture::UserFileBytes(
      {User("Mara Quill", 0), User("Dorian Vale", 1), User("Clara Wexley", -1),
       User("Mara Quill", 2), User("Ines Marlowe", 7)}));
  const std::string exts = Text(
      fixture::UserExtFileBytes({Ext("07-09-58", "English"), Ext(fixture::NoBirthday, "Francais"),
                                 Ext("02-29-96", std::string(255, 'L'))}));
  // Damaged copies of one record from each file, with length bytes far larger than the text stored
  // behind them.
  fixture::Bytes wild = fixture::UserRecordBytes(User("x", 0));
  fixture::PutRawString(wild, 0, 255, "An overlong name field of a damaged record");
  fixture::PutRawString(wild, 91, 200, "555");
  fixture::Bytes wildExt = fixture::UserExtRecordBytes(Ext("x", "x"));
  fixture::PutRawString(wildExt, 36, 200, "12-31-99");
  fixture::PutRawString(wildExt, 250, 255, "Norsk");
  // The parts are an option byte with names, one to a line, then the user file, then the extension
  // file. The names cover an exact match, other case, a trailing space, a missing letter and
  // nobody at all. Both files also come cut short or empty. Ines Marlowe is the user whose index 7
  // has no extension record.
  return {
      Join({Byte(0) + "Mara Quill\nDorian Vale\nClara Wexley", users, exts}),
      Join({Byte(0) + "Ines Marlowe\nNobody\n", users, exts}),
      Join({Byte(0) + "MARA QUILL\nMara Quill \n", users, ""}),
      Join({Byte(0) + "Nobody", users + "partial", exts}),
      Join({Byte(0) + "Ines Marlowe", users + "partial", exts.substr(0, 1000)}),
      Join({Byte(0x80 | 3) + "Nobody\nIns Marlowe", users, exts}),
      Join({Byte(0) + "x\nAn overlong name field of a damaged record", Text(wild), Text(wildExt)}),
      Join({Byte(0) + "Mara Quill", Text(fixture::UserFileBytes({User("Mara Quill", 0)})),
            exts.substr(0, 684)}),
      Join({Byte(0) + "", "", ""}),
  };
}

// --- CONFIG.BBS and TOV.CFG ---------------------------------------------------

Seeds ConfigSeeds() {
  // A complete file, from which the shorter seeds below are cut.
  const std::string config =
      Text(fixture::ConfigBytes(10, "Mara Quill", "The Harbour Lights Bulletin Board System"));
  // Only the fields' bytes; the target pads with zeros to the size CONFIG.BBS needs.
  const std::string head = config.substr(0, 1332);
  fixture::Bytes wild = fixture::ConfigBytes(-1, "", "");
  fixture::PutRawString(wild, 766, 200, std::string(60, 'S'));
  // The text ends at 1291 + 1 + 70 = 1362, past the 1332 bytes kept in head. This is why the
  // damaged seed keeps 1400 bytes instead.
  fixture::PutRawString(wild, 1291, 255, std::string(70, 'B'));
  // Besides two plausible entries, the list has one made up and one empty line.
  const std::string nodes = Dos({"N1", "N2", "nowhere", ""});
  const std::string typed = fuzz::KeyBytes({'1', screen::KeyEnter});
  // The parts are option bits, the config, the node list and the keys typed. Seeds using head set
  // bit 2, those with an empty config set bit 4 and those with a node list set bit 1. Keep the
  // bits in step with the parts when adding a seed.
  return {
      Join({Byte(0), config, "", ""}),
      Join({Byte(2) + Byte(0), head, "", ""}),
      Join({Byte(2) + Byte(40), Text(wild).substr(0, 1400), "", ""}),
      Join({Byte(0), config.substr(0, 5000), "", ""}),
      Join({Byte(4), "", "", ""}),
      Join({Byte(8 | 2), head, "", fuzz::KeyBytes({screen::KeyEnter, screen::KeyEsc})}),
      Join({Byte(1 | 2), head, nodes, typed}),
      Join({Byte(1 | 2), head, nodes,
            fuzz::KeyBytes({'2', screen::KeyEnter, screen::KeyEnter, '3', screen::KeyEnter,
                            screen::KeyEnter, '9', screen::KeyEnter, screen::KeyEnter, '0',
                            screen::KeyEnter})}),
      Join({Byte(1 | 4 | 8), "", Dos({"N1"}), typed}),
      Join({Byte(1 | 2), head,
            "N1\rN2\n\x1a"
            "N3",
            fuzz::KeyBytes({screen::KeyBackspace, 'a', screen::KeyEnter, '1', screen::KeyEnter})}),
  };
}

// --- SYSTEM.LOG ---------------------------------------------------------------

// Lines as the BBS writes them: "DD-Mon-YY HH:MM  " and the event.
std::vector<std::string> Visit(const std::string& day, const std::string& time,
                               const std::string& name, const std::vector<std::string>& events) {
  // Every line of a visit carries the same minute, and the name stands only in the online and
  // offline lines, so an event belongs to a caller by its place between those two.
  std::vector<std::string> lines = {
      std::string(60, '*'), day + " " + time + "  " + name + " online at 14400 baud, node 1"};
  for (const std::string& event : events) lines.push_back(day + " " + time + "  " + event);
  lines.push_back(day + " " + time + "  " + name + " offline");
  return lines;
}

// Shared by the system log, visit search and event seeds. Dorian Vale logs on at 09:15 on both 12
// and 14 March, so name and time alone do not tell his visits apart; the date must decide.
// Changing a date or time here also means changing the callers and search keys that refer to it.
std::string SystemLog() {
  std::vector<std::string> log;
  for (auto part :
       {Visit("12-Mar-94", "09:15", "Dorian Vale", {"Download: OLDCHART.ZIP (30 KB)"}),
        Visit("14-Mar-94", "09:15", "Dorian Vale",
              {"Read 23 messages in area 1 (General)", "Message #1039 entered in area 1 (General)",
               "Message #1035 deleted in area 2 (Poetry)", "Download: HLUTIL12.ZIP (112 KB)",
               "Upload: SEACHART.ARJ (45 KB)", "Pvt upld: LOGBOOK.TXT for Mara Quill",
               "Sysop paged", std::string(300, 'W')}),
        Visit("14-Mar-94", "23:47", "Rupert Pennyworth", {"Download: SAILS.ZIP"}),
        Visit("15-Mar-94", "07:29", "Greta Halvorsen", {"Upload: PRICES.ZIP"})})
    log.insert(log.end(), part.begin(), part.end());
  return Dos(log);
}

// An overload apart from the five-argument Caller above: this one makes the text form, four lines
// in the order date, log-on, log-off, name. All arguments are strings, so a wrong order still
// compiles.
std::string Caller(const std::string& date, const std::string& logOn, const std::string& logOff,
                   const std::string& name) {
  return date + "\n" + logOn + "\n" + logOff + "\n" + name;
}

// The callers are set against SystemLog. Rupert Pennyworth's visit runs from 23:47 to 00:21, and
// his caller date is the 15th while the log has him online on the 14th. Greta Halvorsen logs on at
// 07:30 but the log says 07:29, one minute earlier. Others have no visit, an empty or halved log,
// or a date that is not one.
Seeds SystemLogSeeds() {
  const std::string log = SystemLog();
  const std::string browse = fuzz::KeyBytes(
      {screen::KeyDown, screen::KeyPgDn, screen::KeyEnd, screen::KeyRight, screen::KeyRight,
       screen::KeyLeft, screen::KeyHome, screen::KeyUp, screen::KeyPgUp, screen::KeyEsc});
  const std::string print =
      fuzz::KeyBytes({'?', screen::KeyEnter, screen::KeyAltP, screen::KeyAltA, screen::KeyAltN,
                      screen::KeyAltU, 'y', screen::KeyAltU, 'y', screen::KeyEsc});
  return {
      Join({Caller("03-14-94", "09:15", "09:48", "Dorian Vale"), browse, log}),
      Join({Caller("03-14-94", "09:15", "09:48", "Dorian Vale"), print, log}),
      Join({Caller("03-15-94", "23:47", "00:21", "Rupert Pennyworth"), browse, log}),
      Join({Caller("03-15-94", "07:30", "07:55", "Greta Halvorsen"), browse, log}),
      Join({Caller("03-15-94", "07:30", "07:55", "Nobody"), "", log}),
      Join({Caller("03-15-94", "07:30", "07:55", "Greta Halvorsen"), "", ""}),
      Join({Caller("03-14-94", "09:15", "09:48", "Dorian Vale"), browse,
            log.substr(0, log.size() / 2)}),
      Join({Caller("01-01-00", "00:00", "00:00", ""), browse,
            Dos({"*****************", "                 ***", "***", "a b c d e f g h"})}),
      Join({Caller("xx-yy-zz", "ab:cd", "99:99", "Dorian Vale"), browse, log}),
  };
}

// --- NEWUSER.ASW --------------------------------------------------------------

Seeds NewUserSeeds() {
  // Holds both heading forms, "** name answered ..." and "User name : name", plus a bare "**" with
  // no name and one answer padded with 120 dots.
  const std::string answers = Dos({
      "** Juniper Ashdown        answered 16-Mar-94 11:47",
      "   Where did you hear about Harbour Lights?  A friend at the ferry office.",
      "   Do you agree to the rules of this board?  Yes",
      "** Odette Lamarque        answered 11-Mar-94 20:51",
      "   What would you like to find here?         Poetry, and people who write it." +
          std::string(120, '.'),
      "**",
      "User name : Percival Dunmore",
      "   Where did you hear about Harbour Lights?  The library.",
      "User name : Silas Thornbury",
      "   What computer do you call from?           An Atari ST.",
  });
  const std::string browse = fuzz::KeyBytes(
      {screen::KeyDown, screen::KeyEnd, screen::KeyRight, screen::KeyLeft, screen::KeyHome,
       screen::KeyPgDn, screen::KeyPgUp, '?', screen::KeyEsc, screen::KeyAltP, screen::KeyEsc});
  // Option 1 goes with names under "**" headings and option 2 with those under "User name". The
  // last seed asks with option 2 for a name that stands only under "**".
  return {
      Join({Byte(1) + "Juniper Ashdown", browse, answers}),
      Join({Byte(1) + "Odette Lamarque", browse, answers}),
      Join({Byte(2) + "Percival Dunmore", browse, answers}),
      Join({Byte(2) + "Silas Thornbury", browse, answers}),
      Join({Byte(1) + "Nobody", "", answers}),
      Join({Byte(2) + "", "", answers}),
      Join({Byte(1) + "Juniper Ashdown", "", ""}),
      Join({Byte(2) + "Juniper Ashdown",
            fuzz::KeyBytes({screen::KeyAltU, 'y', screen::KeyAltA, screen::KeyEsc}), answers}),
  };
}

// --- ERRORS.LOG ---------------------------------------------------------------

Seeds ErrorLogSeeds() {
  std::vector<std::string> lines;
  for (int day = 10; day < 16; ++day) {
    lines.push_back("D  Date   03-" + std::to_string(day) + "-94 at 0" + std::to_string(day % 10) +
                    ":12");
    lines.push_back("V  Error 5 in module MSGBASE, line " + std::to_string(100 + day));
    lines.push_back("   Access denied: MSGS" + std::to_string(day) + ".DAT");
  }
  const std::string log = Dos(lines);
  const std::string browse = fuzz::KeyBytes({screen::KeyHome, screen::KeyDown, screen::KeyPgDn,
                                             screen::KeyEnd, screen::KeyRight, screen::KeyLeft,
                                             screen::KeyUp, screen::KeyPgUp, '?', screen::KeyEsc});
  // Two parts, keys and log. KeyAltD is tried with both answers, 'y' and 'n'. The last two logs
  // have entry letters with nothing or no blank behind them, and a date field of 80 digits.
  return {
      Join({browse, log}),
      Join({fuzz::KeyBytes({screen::KeyAltP, screen::KeyAltA, screen::KeyAltN}), log}),
      Join({fuzz::KeyBytes({screen::KeyAltD, 'y', screen::KeyAltD, screen::KeyEsc}), log}),
      Join({fuzz::KeyBytes({screen::KeyAltD, 'n'}), log}),
      Join({browse, ""}),
      Join({browse, Dos({"D", "Dxxxxxxxxx", "D         nospace", "V", std::string(300, 'V')})}),
      Join({browse, Dos({"D  Date   " + std::string(80, '9') + " x"})}),
  };
}

// --- the event reader -----------------------------------------------------------

// Header: file kind and cutter limit, where a reading within starts, eight piece sizes.
Seeds EventSeeds() {
  // Entries in a second layout: the time has seconds, error and module have lines of their own,
  // and an empty line closes each entry.
  std::vector<std::string> errors;
  for (int day = 10; day < 13; ++day) {
    errors.push_back("D  Date   03-" + std::to_string(day) + "-94 at 0" + std::to_string(day % 10) +
                     ":12:07");
    errors.push_back("V  Error 5 in module MSGBASE, line " + std::to_string(100 + day));
    errors.push_back("Error  : Access denied");
    errors.push_back("Module : MSGBASE");
    errors.push_back("");
  }
  // One person answers on two days, with a bare "**" between, and the last heading has a date but
  // no time.
  const std::string answers = Dos({"** Juniper Ashdown        answered 16-Mar-94 11:47",
                                   "   Where did you hear about Harbour Lights?  A friend.", "**",
                                   "** Juniper Ashdown        answered 17-Mar-94 08:00",
                                   "** Odette Lamarque        answered 11-Mar-94"});
  // The order matters: the index is the kind put into the header byte, so each text must stand at
  // the number of its own kind.
  const std::string texts[] = {SystemLog(), Dos(errors), answers};
  Seeds seeds;
  for (int kind = 0; kind < 3; ++kind) {
    const std::string& text = texts[kind];
    // The first bytes kind + 12, kind and kind + 3 all leave kind when divided by 3; for kind 1
    // they are 13, 1 and 4. Eight piece sizes of 1 give the finest cutting.
    seeds.push_back(Byte(kind + 12) + Byte(0) + std::string(8, '\x01') + text);
    seeds.push_back(Byte(kind) + Byte(128) + "\x07\x04\x1f\x02\x3f\x01\x05\x0d" + text);
    // Half the text, an end-of-text mark and then the whole text, so the mark comes in the middle
    // of a line or entry with more data behind it.
    seeds.push_back(Byte(kind + 3) + Byte(250) + "\x02\x01\x02\x01\x02\x01\x02\x01" +
                    text.substr(0, text.size() / 2) + "\x1a" + text);
  }
  int n = 0;
  for (const std::string& text : SampleTexts()) {
    // The sample texts match no particular kind, so the first byte runs through 0 to 13. The
    // largest start value is 13 * 17 = 221, which still fits a byte, and piece sizes stay between
    // 1 and 5, never zero.
    seeds.push_back(Byte(n % 15) + Byte(n * 17) + std::string(8, static_cast<char>(1 + n % 5)) +
                    text);
    ++n;
  }
  return seeds;
}

// --- MOX.SEC ------------------------------------------------------------------

Seeds UpdateListSeeds() {
  const std::string list = Dos({"DORIAN VALE", "MARA QUILL", "CLARA WEXLEY"});
  const std::string yes = fuzz::KeyBytes({'y'});
  // The parts are an option byte with the name, the key that answers, and the list. Names are in
  // the list in other case or missing from it. The lists end with or without a line end, go on
  // behind an end-of-text mark, mix their line ends, or are empty.
  return {
      Join({Byte(0) + "Mara Quill", yes, list}),
      Join({Byte(0) + "Mara Quill", fuzz::KeyBytes({'n'}), list}),
      Join({Byte(0) + "Ines Marlowe", yes, list}),
      Join({Byte(0) + "Ines Marlowe", fuzz::KeyBytes({'Y'}), "DORIAN VALE\r\nMARA QUILL"}),
      Join({Byte(0) + "Ines Marlowe", yes, list + "\x1a" + "JUNK"}),
      Join({Byte(0) + "clara wexley", yes, "dorian vale\nclara wexley\rMARA QUILL"}),
      Join({Byte(1) + "Ines Marlowe", yes, ""}),
      Join({Byte(2) + "Mara Quill", yes, list}),
      Join({Byte(2) + "Ines Marlowe", yes, list}),
      Join({Byte(0) + "Mara Quill", yes, Dos({std::string(300, 'M'), "MARA QUILL"})}),
      Join({Byte(0) + "", yes, Dos({"", "X"})}),
  };
}

// --- dates and keys -----------------------------------------------------------

Seeds DateSeeds() {
  Seeds seeds;
  const char* const texts[] = {
      "03-01-96", "03-01-94", "01-01-00", "12-24-91", "02-29-96", "?\?-?\?-?\?", "07-09-58",
      "12-31-99", "13-40-77", "00-00-00", "1-2-3",    " 3-+4-$A", "23:59",       "00:00",
      "14:22",    "ab:cd",    "32767",    "32768",    "-32768",   "$FFFF",       ""};
  int n = 0;
  for (const char* text : texts) {
    seeds.push_back(Byte(n % 3) + Byte(44) + Byte(2) + Byte(14) + text);
    // The header varies with the position: the last text, n = 20, gets 33, 140, 20 and 60. All
    // values stay below 256, so none wraps.
    seeds.push_back(Byte(31 + n % 9) + Byte(n * 7) + Byte(n) + Byte(n * 3) + text);
    ++n;
  }
  return seeds;
}

Seeds KeySeeds() {
  // Literals are split after "\x1b" where an "a" or "d" follows, because those letters would be
  // read as more hex digits. The last entry gives its length, since it begins with a zero byte.
  // Some sequences are broken off, by a new escape or by the end of the input.
  const std::string sequences[] = {
      "abc\r\n\x7f\x08\x03",
      "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOP\x1bOQ\x1bOR\x1bOS",
      "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;5D\x1b[1;5C\x1b[19;2~\x1b[15~\x1b[24~",
      "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~\x1b[Z",
      "\x1b[[A\x1b[[E\x1b[25~\x1b[34~\x1b[3^\x1b[3$\x1b[3@\x1b[a\x1bOa",
      "\x1bu\x1bp\x1b"
      "a\x1b"
      "d\x1bn\x1b\x1b\x1b",
      "\x1b[M !!\x1b[<0;1;1M\x1b[?1;2c\x1b]0;title\x07",
      "\x1b[1;5\x1b[A",
      "\x1bOM\x1bOj\x1bOy\x1bOX",
      "\x1b[99999999~\x1b[;;;;~\x1b[",
      std::string("\x00\x1b\x00", 3),
  };
  Seeds seeds;
  // Terminal 0 gets all eleven sequences and the others about a third each, which keeps the corpus
  // small: terminal 1 takes 2, 5 and 8, terminal 2 takes 1, 4, 7 and 10. The second header byte
  // wraps from index 7 on, where 7 * 37 = 259 becomes 3.
  for (int terminal = 0; terminal < 8; ++terminal)
    for (std::size_t i = 0; i < std::size(sequences); ++i)
      if ((i + static_cast<std::size_t>(terminal)) % 3 == 0 || terminal == 0)
        seeds.push_back(Byte(terminal) + Byte(static_cast<int>(i * 37)) +
                        Byte(static_cast<int>(i * 11)) + sequences[i]);
  return seeds;
}

// The visit search alone: block size, keys (name, log-on, minute before, date), log.
Seeds VisitSearchSeeds() {
  // The keys are four lines put straight before the log, each closed by a line end; without the
  // last one the date would run into the log's first line.
  const std::string log = SystemLog();
  const std::string keys = "Dorian Vale\n09:15\n09:14\n14-Mar-94\n";
  const std::string opening = std::string(17, '-') + "***";
  // In the third seed the log-on is 23:48 while the log has 23:47, so only the minute-before key
  // fits. The fourth has lines for both minutes, 10:14 and 10:15, behind repeated openings with
  // differing line ends.
  return {
      Byte(0) + keys + log,
      Byte(3) + keys + log,
      Byte(8) + "Rupert Pennyworth\n23:48\n23:47\n14-Mar-94\n" + log,
      Byte(1) + "A\n10:15\n10:14\n19-Mar-96\n" + opening + "\r" + opening +
          "\n\r19-Mar-96 10:14 A online\r\n" + opening + "\r\n19-Mar-96 10:15 A online",
  };
}

// The web server's targets, cookies and texts: byte 0 picks which.
Seeds WebTargetSeeds() {
  // The escapes include an overlong form of the slash, a zero byte, a three-byte character without
  // its last byte, and "%zz", which is not hexadecimal. The last text ends in a complete
  // three-byte character.
  return {
      Byte(0) + "/",
      Byte(0) + "/api/events?since=2026-06-01&kind=logon,download",
      Byte(0) + "/user/MARA%20QUILL?bbs=2",
      Byte(0) + "/static/../../etc/passwd",
      Byte(0) + "/user/%C0%AF%00%E2%82?a=%zz&&=b+c",
      Byte(1) + "theme=dark; tov_token=0123456789abcdef ; x=",
      Byte(2) + "<img src=x onerror=\"1\">'&\xE2\x98\xBA",
  };
}

// --- the registry -------------------------------------------------------------

const std::map<std::string, std::function<Seeds()>>& Targets() {
  // Each name becomes a directory under all three roots, so it must be the name the target is run
  // by. The map holds functions and not seeds, so a target's seeds are built only when main
  // reaches it, in alphabetical order.
  static const std::map<std::string, std::function<Seeds()>> targets = {
      {"text_file_fuzz", TextFileSeeds},
      {"log_reader_fuzz", LogReaderSeeds},
      {"callers_fuzz", CallerSeeds},
      {"users_fuzz", UserSeeds},
      {"config_fuzz", ConfigSeeds},
      {"system_log_fuzz", SystemLogSeeds},
      {"visit_search_fuzz", VisitSearchSeeds},
      {"new_user_answers_fuzz", NewUserSeeds},
      {"error_log_fuzz", ErrorLogSeeds},
      {"update_list_fuzz", UpdateListSeeds},
      {"dates_fuzz", DateSeeds},
      {"key_decoder_fuzz", KeySeeds},
      {"events_fuzz", EventSeeds},
      {"web_target_fuzz", WebTargetSeeds},
  };
  return targets;
}

// Files are named by position, so a rerun uses the same names. Files with other names stay, also
// those left over when a list has become shorter.
void WriteSeeds(const fs::path& directory, const Seeds& seeds) {
  fs::create_directories(directory);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    // 32 bytes are enough: five characters, at most 20 digits for a 64-bit index and the closing
    // zero. The width of 3 is a minimum, so index 7 gives seed-007 and 1000 gives seed-1000.
    std::snprintf(name, sizeof name, "seed-%03zu", i);
    fixture::WriteFile((directory / name).string(), seeds[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage returns 2 and a failed run 1, so a calling script can tell them apart.
  if (argc != 4) {
    std::fprintf(stderr, "usage: tov-fuzz-seeds CORPUS WORK ARTIFACTS\n");
    return 2;
  }
  try {
    // An exception from building or writing ends the whole loop; targets already handled keep
    // their files and later ones are not touched.
    for (const auto& [target, make] : Targets()) {
      WriteSeeds(fs::path(argv[1]) / target, make());
      // Removing a directory that does not exist is no error, so a first run works too. WORK must
      // not be the same directory as CORPUS, or the seeds just written would be deleted here.
      fs::remove_all(fs::path(argv[2]) / target);
      fs::create_directories(fs::path(argv[2]) / target);
      // Unlike WORK, this directory is not emptied, so crash inputs from earlier runs remain.
      fs::create_directories(fs::path(argv[3]) / target);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tov-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
