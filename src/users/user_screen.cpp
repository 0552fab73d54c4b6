// PENDING stub: replaced by the user view work.
#include "users/user_screen.hpp"
namespace users {
void ShowUserRecord(int) { UserNotFound = true; }
void ShowPassword(bool) {}
void DrawUserKeyBar() {}
void WriteYesNo(bool) {}
int AgeFromBirthday(const std::string&) { return 0; }
}  // namespace users
