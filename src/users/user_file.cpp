// PENDING stub: replaced by the user view work.
#include "users/user_file.hpp"
namespace users {
bool FindUser(const std::string&) { return false; }
}  // namespace users
