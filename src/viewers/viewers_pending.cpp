// PENDING stub: replaced by the viewers work.
#include "viewers/viewers.hpp"
namespace viewers {
void ViewSystemLog(const std::string&, const std::string&, const std::string&, const std::string&) {}
void ViewNewUserAnswers(int, const std::string&) {}
void ViewErrorLog() {}
}  // namespace viewers
