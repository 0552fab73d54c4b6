// A file operation of the core that failed, as a value: the caller decides how it
// looks (the screens end the program with the designed run-time error).
#pragma once

#include <string>

namespace bbs {

struct FileFailure {
  int Code = 0;           // the DOS error number; 0: nothing failed
  std::string Operation;  // "opening", "reading", "closing"
  std::string File;       // the file's name as it was opened
  std::string Reason;     // why, in a few words

  explicit operator bool() const { return Code != 0; }
};

}  // namespace bbs
