// The three viewers opened from the caller list and the user view.
#pragma once

#include <string>

namespace viewers {

// The caller's visit in SYSTEM.LOG with its activity counts.
void ViewSystemLog(const std::string& date, const std::string& logOn, const std::string& logOff,
                   const std::string& name);

// The caller's new-user answers; mode 1 or 2 for the two file layouts.
void ViewNewUserAnswers(int mode, const std::string& name);

// The node's ERRORS.LOG with its summary.
void ViewErrorLog();

}  // namespace viewers
