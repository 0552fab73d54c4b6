// The user record screen.
#pragma once

#include <string>

namespace users {

// Set by ShowUserRecord when the caller has no record; the command loop clears it.
inline bool UserNotFound = false;

// The password is shown in clear (P in the user view turns it over).
inline bool PasswordShown = false;

// Shows the whole record of the caller in list row `row`, or sets UserNotFound
// (also for a caller without a name) and draws nothing. The user in memory is
// shown again only while USERS.BBS and SUSERS.BBS are unchanged since it was read.
void ShowUserRecord(int row);

// The password at column 18, row 5: in clear or as stars.
void ShowPassword(bool shown);

// The key bar of the user view on row 25.
void DrawUserKeyBar();

// "Yes" or "No" at the cursor in their colours.
void WriteYesNo(bool flag);

// The age in years from a MM-DD-YY birthday, 0..255 ("??-??-??" gives 255). The
// two-digit year is taken as the latest year ending in those digits in which the
// birthday is not after today.
int AgeFromBirthday(const std::string& birthday);

}  // namespace users
