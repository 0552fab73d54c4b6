/*
 * Streams a text list and stops at the first line that, with a-z raised to capitals, equals the
 * wanted name, which is compared exactly as given.
 */
#include "bbs/update_list.hpp"

#include "bbs/text_file.hpp"

namespace bbs {

std::string UpperCaseText(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

ListSearch FindOnList(const std::string& listName, const std::string& wanted) {
  ListSearch search;
  TextReader reader;
  if (OpenText(reader, listName)) {
    std::string line;
    while (!search.Found && ReadLine(reader, line, UpdateListLineMaxLength))
      search.Found = UpperCaseText(line) == wanted;
    CloseText(reader);
  }
  search.Failure = reader.Failure;
  // A failure outweighs a match, even when only the close failed.
  if (search.Failure) search.Found = false;
  return search;
}

}  // namespace bbs
