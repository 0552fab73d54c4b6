/*
 * Reads TOV.CFG line by line, up to one number or to the end, and returns the reader's failure
 * with the result.
 */
#include "bbs/nodes.hpp"

#include "bbs/text_file.hpp"

namespace bbs {

NodeLine ReadNodeLine(const std::string& name, int number, std::size_t maxLength) {
  NodeLine node;
  TextReader reader;
  if (!OpenText(reader, name)) {
    node.Failure = reader.Failure;
    return node;
  }
  int i = 0;
  while (!TextEnded(reader) && i != number) {
    ++i;
    ReadLine(reader, node.Directory, maxLength);
  }
  CloseText(reader);
  node.Failure = reader.Failure;
  node.Found = !node.Failure && i == number;
  return node;
}

NodeLines ReadNodeLines(const std::string& name, std::size_t maxLength) {
  NodeLines nodes;
  TextReader reader;
  if (!OpenText(reader, name)) {
    nodes.Failure = reader.Failure;
    return nodes;
  }
  std::string line;
  while (!TextEnded(reader) && !reader.Failure) {
    ReadLine(reader, line, maxLength);
    // A line whose read failed is left out; Directories[N - 1] belongs to node N.
    if (!reader.Failure) nodes.Directories.push_back(line);
  }
  CloseText(reader);
  nodes.Failure = reader.Failure;
  return nodes;
}

}  // namespace bbs
