// What a user record's numbers mean: the names of its flags and yes/no settings,
// and the age and the four-digit year of its two-digit dates.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.hpp"

namespace bbs {

// A yes/no setting: its bit and its name (Key in the reports' JSON).
struct SettingName {
  int Bit;
  const char* Name;
  const char* Key;
};

// The seven settings of UserSettings, bits 0..6, in the order the record screen shows them.
inline constexpr SettingName UserSettingNames[] = {
    {0, "Deleted", "deleted"},
    {1, "No-Kill", "no_kill"},
    {2, "Screen clears", "screen_clears"},
    {3, "More Prompt", "more_prompt"},
    {4, "Ignore DL Hours", "ignore_dl_hours"},
    {5, "ANSI Graphics", "ansi_graphics"},
    {6, "Full Screen Editor", "full_screen_editor"},
};

// The four settings of ExtSettings (SUSERS.BBS), in the order the record screen shows them.
inline constexpr SettingName ExtSettingNames[] = {
    {0, "Mail Check", "mail_check"},
    {1, "New Files Check", "new_files_check"},
    {2, "No Download Ratio", "no_download_ratio"},
    {7, "Full Screen Viewer", "full_screen_viewer"},
};

// The ExtSettings bit of a female user.
constexpr int FemaleBit = 3;

// The four flag sets of UserFlags, each of eight flags, bit 0 first.
inline constexpr char FlagSetLetters[] = {'A', 'B', 'C', 'D'};
constexpr int FlagsPerSet = 8;

// The birthday text of a user whose birthday is not on record, and the age shown then.
inline constexpr const char* MissingBirthday = "?\?-?\?-??";
constexpr int AgeUnknown = 255;

// True when the bit is set in the value.
bool BitSet(unsigned value, int bit);

// The name of flag `bit` (0..7) of flag set `set` (0..3): "A1".."D8".
std::string FlagName(int set, int bit);

// The latest year ending in the two digits in which month/day is not after today.
int FullYear(int month, int day, int twoDigitYear, const platform::DateTime& today);

// The age in years from a MM-DD-YY birthday on the given day, 0..255
// ("??-??-??" gives 255); the year of the birthday by FullYear.
int AgeFromBirthday(const std::string& birthday, const platform::DateTime& today);

// A MM-DD-YY text as a date of ISO 8601 (YYYY-MM-DD), the year by FullYear;
// empty when the text is not such a date (a damaged field, "??-??-??").
std::string IsoDate(const std::string& date, const platform::DateTime& today);

// An HH:MM text when it is a time of day (00:00..23:59); else empty.
std::string ValidTime(const std::string& time);

}  // namespace bbs
