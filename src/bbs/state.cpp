/*
 * Resets the shared BBS state and joins directory and file name as they stand, adding no
 * separator.
 */
#include "bbs/state.hpp"

#include "bbs/dates.hpp"
#include "platform/files.hpp"

namespace bbs {

void ResetBbs() {
  SystemDirectory.clear();
  NodeDirectory.clear();
  MultiNode = false;
  UserBasePresent = false;
  ExtUserBasePresent = false;
  NewUserLevel = 0;
  SysopName.clear();
  BbsName.clear();
  // MonthNames is indexed by month number from 1: entry 12 takes MonthAbbreviations[11].
  for (std::size_t m = 1; m <= 12; ++m) MonthNames[m] = MonthAbbreviations[m - 1];
}

std::string SystemFile(const std::string& name) {
  return platform::NativePath(SystemDirectory + name);
}

std::string NodeFile(const std::string& name) {
  return platform::NativePath(NodeDirectory + name);
}

}  // namespace bbs
