// MOX.SEC, the users-to-update list: one name per DOS text line, compared in
// capitals.
#pragma once

#include <string>

#include "bbs/failure.hpp"

namespace bbs {

constexpr std::size_t UpdateListLineMaxLength = 255;

// The text with a-z turned into A-Z.
std::string UpperCaseText(const std::string& text);

struct ListSearch {
  bool Found = false;  // a line of the list is the name, in capitals
  FileFailure Failure;
};

// Looks for the name (given in capitals) on the list at the path (a native name);
// the search stops at the first line that is the name.
ListSearch FindOnList(const std::string& listName, const std::string& wanted);

}  // namespace bbs
