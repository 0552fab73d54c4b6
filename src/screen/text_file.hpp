// Reading DOS text files: lines end at CR LF, LF or CR; the text ends at byte 26.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace screen {

struct TextReader {
  platform::File Handle;
  std::vector<char> Buffer;
  std::size_t Position = 0;
  std::size_t Filled = 0;
  bool AtEnd = false;  // end of file or byte 26 reached
  bool Open = false;
};

// Opens a text file for reading; a failure is a run-time error.
void OpenText(TextReader& reader, const std::string& name);

// True when no more text follows (end of file or byte 26).
bool TextEnded(TextReader& reader);

// Reads the next line (without its end), keeping at most maxLength characters
// of it. False when the text had already ended.
bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength = 255);

void CloseText(TextReader& reader);

}  // namespace screen
