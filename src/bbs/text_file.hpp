// Reading DOS text files: lines end at CR LF, LF or CR; the text ends at byte 26.
// Nothing here ends the program: the first failure is kept in the reader, and the
// text counts as ended from then on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bbs/failure.hpp"
#include "platform/files.hpp"

namespace bbs {

struct TextReader {
  platform::File Handle;
  std::vector<char> Buffer;
  std::size_t Position = 0;
  std::size_t Filled = 0;
  bool AtEnd = false;  // end of file, byte 26 or a failure reached
  bool Open = false;
  FileFailure Failure;  // the first open, read or close that failed
};

// Opens a text file (a native name) for reading; false, with the reader's
// Failure set, when it cannot be opened.
bool OpenText(TextReader& reader, const std::string& name);

// True when no more text follows (end of file, byte 26, or a failed read).
bool TextEnded(TextReader& reader);

// Reads the next line (without its end), keeping at most maxLength characters
// of it. False when the text had already ended.
bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength = 255);

// Closes the file and gives the buffer back; a failed close is kept as Failure.
void CloseText(TextReader& reader);

}  // namespace bbs
