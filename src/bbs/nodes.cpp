/*
 * Reads lines in turn into the same string until the wanted number is reached, so a short file
 * leaves its last line in Directory.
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

}  // namespace bbs
