// TOV.CFG: the node directories of a multi-node BBS, line N for node N.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bbs/failure.hpp"

namespace bbs {

struct NodeLine {
  bool Found = false;     // the file has line `number`
  std::string Directory;  // that line as written (else the last line read), cut to maxLength
  FileFailure Failure;
};

// Line `number` of the TOV.CFG at the path (a native name). A number below 1
// never matches, so the whole file is read then.
NodeLine ReadNodeLine(const std::string& name, int number, std::size_t maxLength);

// Every line of a TOV.CFG, read once for a BBS of thousands of nodes.
struct NodeLines {
  std::vector<std::string> Directories;  // line N for node N, each cut to maxLength
  FileFailure Failure;                   // the lines before a failed read are kept
};

// The lines of the TOV.CFG at the path (a native name), as ReadNodeLine reads each.
NodeLines ReadNodeLines(const std::string& name, std::size_t maxLength);

}  // namespace bbs
