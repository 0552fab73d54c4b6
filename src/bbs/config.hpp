// CONFIG.BBS: the three fields tov shows, from the node's configuration.
#pragma once

#include <string>

#include "bbs/failure.hpp"
#include "bbs/fields.hpp"

namespace bbs {

struct BbsConfig {
  int NewUserLevel = 0;
  std::string SysopName;
  std::string BbsName;
};

constexpr int SysopNameWidth = 35;
constexpr int BbsNameWidth = 40;

// The fields from the first ConfigBytesRead bytes of the file.
BbsConfig ParseConfig(Bytes bytes);

// Reads the first ConfigBytesRead bytes of the CONFIG.BBS at the path. A file
// shorter than that is a failed read (100), as is any failure to open it. A file
// that is gone or shorter than that (Unsettled: maybe cut by a rewrite) is read
// again a moment later (ReadSettled) before that counts; Empty: it held nothing.
struct ConfigRead {
  BbsConfig Config;
  FileFailure Failure;
  bool Empty = false;
  bool Unsettled = false;
};
ConfigRead ReadConfigFile(const std::string& name);

}  // namespace bbs
