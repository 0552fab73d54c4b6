// The viewers' reader of DOS text files (lines end at CR LF, LF or CR; the text
// ends at byte 26). It reads large blocks and hands each line out as a view into
// its buffer, so searching a log of hundreds of megabytes copies next to nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace viewers {

constexpr std::size_t LogBlockSize = 64 * 1024;

struct LogReader {
  platform::File Handle;
  std::vector<char> Buffer;
  std::size_t Position = 0;
  std::size_t Filled = 0;
  bool LastBlock = false;  // the file or its text (byte 26) ends within the buffered block
  bool Open = false;
  std::string Spill;  // the part of a line that crossed from one block into the next

  LogReader() = default;
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;
  // A run-time error that leaves the viewer early must not leave the file open.
  ~LogReader();
};

// Opens a text file for reading; a failure is a run-time error.
void OpenLog(LogReader& reader, const std::string& name, std::size_t blockSize = LogBlockSize);

// True when no more text follows.
bool LogEnded(LogReader& reader);

// The next line without its end, at most maxLength characters of it (the rest is
// skipped). The view is valid until the next call. False when the text had ended.
bool NextLogLine(LogReader& reader, std::string_view& line, std::size_t maxLength);

void CloseLog(LogReader& reader);

}  // namespace viewers
