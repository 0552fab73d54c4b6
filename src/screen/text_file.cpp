#include "screen/text_file.hpp"

#include "screen/dos_files.hpp"

namespace screen {
namespace {

// A failed read ends the program where it happened, before anything is done
// with what was read.
void EndOnReaderFailure(const TextReader& reader) {
  if (reader.Failure) EndOnFailure(reader.Failure);
}

}  // namespace

void OpenText(TextReader& reader, const std::string& name) {
  bbs::OpenText(reader, platform::NativePath(name));
  EndOnReaderFailure(reader);
}

bool TextEnded(TextReader& reader) {
  bool ended = bbs::TextEnded(reader);
  EndOnReaderFailure(reader);
  return ended;
}

bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength) {
  bool read = bbs::ReadLine(reader, line, maxLength);
  EndOnReaderFailure(reader);
  return read;
}

void CloseText(TextReader& reader) {
  bbs::CloseText(reader);
  EndOnReaderFailure(reader);
}

}  // namespace screen
