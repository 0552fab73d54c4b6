// The viewers' reader of DOS text files: the core's block reader, whose lines are
// views into its buffer, with a failure ending the program as every unexpected
// file failure does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bbs/text_file.hpp"

namespace viewers {

constexpr std::size_t LogBlockSize = bbs::TextBlockSize;

using LogReader = bbs::TextReader;

// Opens a text file for reading; a failure is a run-time error.
void OpenLog(LogReader& reader, const std::string& name, std::size_t blockSize = LogBlockSize);

// True when no more text follows.
bool LogEnded(LogReader& reader);

// The next line without its end, at most maxLength characters of it (the rest is
// skipped). The view is valid until the next call. False when the text had ended.
bool NextLogLine(LogReader& reader, std::string_view& line, std::size_t maxLength);

void CloseLog(LogReader& reader);

// Ends the program with the reader's failure, if it has one: after a search or
// a block read by the core, before anything is done with what was read.
void EndOnReaderFailure(const LogReader& reader);

}  // namespace viewers
