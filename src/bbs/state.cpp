/*
 * Resets the shared BBS state and builds native file paths by plain joining, which relies on the
 * directories already ending in a separator.
 */
#include "bbs/state.hpp"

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
}

std::string SystemFile(const std::string& name) {
  return platform::NativePath(SystemDirectory + name);
}

std::string NodeFile(const std::string& name) {
  return platform::NativePath(NodeDirectory + name);
}

}  // namespace bbs
