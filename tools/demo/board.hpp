// The demo board: its names, and the lines it writes into its text files in the
// BBS's own formats, shared by the demo's files and the calls played on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr const char* BbsName = "The Harbour Lights Bulletin Board System";
inline constexpr const char* SysopName = "Mara Quill";
inline constexpr std::int16_t NewUserLevel = 10;

// The BBS's month names, January first.
extern const char* const MonthNames[12];

// Two digits, a leading zero for 0 to 9.
std::string TwoDigits(int value);

// "DD-Mon-YY HH:MM  " in front of every SYSTEM.LOG line (month 1 to 12, the
// year's last two digits, minutes since midnight): the second space is the
// column the viewer cuts a visit's lines at.
std::string LogStamp(int day, int month, int year, int minute);

// Opens every call in SYSTEM.LOG; its characters 18 to 21 are asterisks, so the
// next call's opening line also ends the visit before it.
extern const std::string OpeningLine;

// What follows the stamp on a call's first SYSTEM.LOG line (speed 0: a log-on at
// the console) and on its last.
std::string OnlineText(const std::string& name, std::uint16_t speed, int node);
std::string OfflineText(const std::string& name);

// One ERRORS.LOG entry of the node: its Date (MM-DD-YY HH:MM:SS), Version,
// Error and Module lines and the empty line after them.
std::vector<std::string> ErrorEntry(const std::string& date, const std::string& time,
                                    const std::string& error, const std::string& module, int node);

// A new user's answers to the four questions of the questionnaire.
struct Answers {
  std::string Heard, Computer, Wanted, Agreed;
};

// A new user's NEWUSER.ASW block: the "**" line with the name, the date
// (DD-Mon-YY) and time (HH:MM), then one line per question.
std::vector<std::string> AnswersBlock(const std::string& name, const std::string& date,
                                      const std::string& time, const Answers& answers);

}  // namespace demo
