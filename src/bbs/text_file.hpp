// Reading DOS text files: lines end at CR LF, LF or CR; the text ends at byte 26.
// Nothing here ends the program: the first failure is kept in the reader, and the
// text counts as ended from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/failure.hpp"
#include "platform/files.hpp"

namespace bbs {

constexpr std::size_t TextBlockSize = 64 * 1024;

struct TextReader {
  platform::File Handle;
  std::vector<char> Buffer;
  std::size_t Position = 0;
  std::size_t Filled = 0;
  std::int64_t BufferStart = 0;  // the file offset of Buffer[0]
  bool LastBlock = false;        // the file, its text (byte 26) or a failure ends within the block
  bool Open = false;
  std::string Spill;    // the part of a line that crossed from one block into the next
  FileFailure Failure;  // the first open, read or close that failed

  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  // A run-time error that leaves a reader early must not leave the file open.
  ~TextReader();
};

// Opens a text file (a native name) for reading in blocks of blockSize bytes;
// false, with the reader's Failure set, when it cannot be opened.
bool OpenText(TextReader& reader, const std::string& name, std::size_t blockSize = TextBlockSize);

// True when no more text follows (end of file, byte 26, or a failed read).
bool TextEnded(TextReader& reader);

// The next line without its end, at most maxLength characters of it (the rest is
// skipped), as a view valid until the next call. False when the text had ended,
// or when a failed read cut the line short (the failure is then in the reader).
// CR and LF are looked for in one pass over the block, so searching a log of
// hundreds of megabytes copies next to nothing.
bool NextLine(TextReader& reader, std::string_view& line, std::size_t maxLength);

// The bytes of the current block not read yet, reading the next block when none
// are left; empty once the text has ended. For searches that look at whole
// blocks before they look at lines; the view is valid until the next read.
std::string_view UnreadBlock(TextReader& reader);

// Marks the first `count` bytes of UnreadBlock as read.
void SkipBytes(TextReader& reader, std::size_t count);

// Reads the next line (without its end) as a copy, keeping at most maxLength
// characters of it. False when the text had already ended.
bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength = 255);

// The file offset of the next byte a line would be read from.
std::int64_t TextOffset(const TextReader& reader);

// Goes on reading from the file offset (the start of a line); false, with the
// reader's Failure set, when the seek fails.
bool SeekText(TextReader& reader, std::int64_t offset);

// Closes the file and gives the buffer back; a failed close is kept as Failure.
void CloseText(TextReader& reader);

}  // namespace bbs
