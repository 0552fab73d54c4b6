// Reading DOS text files for the screens: the core's text reader, with a failure
// ending the program as every unexpected file failure does.
#pragma once

#include <cstddef>
#include <string>

#include "bbs/text_file.hpp"

namespace screen {

using TextReader = bbs::TextReader;

// Opens a text file for reading; a failure is a run-time error.
void OpenText(TextReader& reader, const std::string& name);

// True when no more text follows (end of file or byte 26).
bool TextEnded(TextReader& reader);

// Reads the next line (without its end), keeping at most maxLength characters
// of it. False when the text had already ended.
bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength = 255);

void CloseText(TextReader& reader);

}  // namespace screen
