/*
 * Passes opening, reading and closing on to the core's text reader and checks the reader for a
 * failure after each step, so a caller never takes a broken read for the end of the text.
 */
#include "viewers/log_reader.hpp"

#include "screen/dos_files.hpp"

namespace viewers {
void EndOnReaderFailure(const LogReader& reader) {
  if (reader.Failure) screen::EndOnFailure(reader.Failure);
}

void OpenLog(LogReader& reader, const std::string& name, std::size_t blockSize) {
  bbs::OpenText(reader, name, blockSize);
  EndOnReaderFailure(reader);
}

bool LogEnded(LogReader& reader) {
  bool ended = bbs::TextEnded(reader);
  EndOnReaderFailure(reader);
  return ended;
}

bool NextLogLine(LogReader& reader, std::string_view& line, std::size_t maxLength) {
  bool read = bbs::NextLine(reader, line, maxLength);
  EndOnReaderFailure(reader);
  return read;
}

void CloseLog(LogReader& reader) {
  bbs::CloseText(reader);
  EndOnReaderFailure(reader);
}

}  // namespace viewers
