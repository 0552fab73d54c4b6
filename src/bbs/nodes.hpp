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

// Every line of the TOV.CFG at the path, node 1 first, each cut to maxLength:
// one reading of the file for all the nodes. The failure, if any, with the
// lines before it.
struct NodeLines {
  std::vector<std::string> Directories;
  FileFailure Failure;
};
NodeLines ReadNodeLines(const std::string& name, std::size_t maxLength);

}  // namespace bbs
