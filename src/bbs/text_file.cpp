// DOS text lines read in large blocks, so even a log of hundreds of megabytes
// streams through a fixed buffer.
#include "bbs/text_file.hpp"

#include <algorithm>
#include <cstring>

#include "bbs/dos_lines.hpp"

namespace bbs {
namespace {

// Serves lines out of one block buffer: Fill refills it once Position reaches Filled, and NextLine
// cuts the lines. A line lying within one block is handed out as a view into Buffer, while one
// that crosses blocks is gathered in Spill first. LastBlock stops further reads until OpenText or
// SeekText clears it.
constexpr char EndOfText = 26;

void Keep(TextReader& reader, int code, const char* operation, const std::string& reason) {
  if (reader.Failure) return;
  reader.Failure = FileFailure{code, operation, reader.Handle.Name, reason};
}

// Makes sure an unread byte is buffered; false at the end of the text or on a failure.
bool Fill(TextReader& reader) {
  if (reader.Position < reader.Filled) return true;
  // Filled still holds the old block's length here, so this must come before the reset: after a
  // first block of 65536 bytes BufferStart goes from 0 to 65536. Once the text has ended Filled is
  // 0, and repeated calls add nothing.
  reader.BufferStart += static_cast<std::int64_t>(reader.Filled);
  reader.Position = 0;
  reader.Filled = 0;
  if (reader.LastBlock || !reader.Open) return false;
  std::string reason;
  if (int code = platform::TryRead(reader.Handle, reader.Buffer.data(), reader.Buffer.size(),
                                   reader.Filled, reason)) {
    reader.Filled = 0;
    reader.LastBlock = true;
    Keep(reader, code, "reading", reason);
    return false;
  }
  // A short read counts as the end. A file of exactly one block needs a second read, which gets 0
  // bytes.
  if (reader.Filled < reader.Buffer.size()) reader.LastBlock = true;
  if (const void* mark = std::memchr(reader.Buffer.data(), EndOfText, reader.Filled)) {
    // The mark and what follows it are dropped; a mark at the very start of a block leaves Filled
    // at 0, which ends the text.
    reader.Filled = static_cast<std::size_t>(static_cast<const char*>(mark) - reader.Buffer.data());
    reader.LastBlock = true;
  }
  return reader.Filled > 0;
}

void KeepPart(std::string& spill, const char* from, std::size_t length, std::size_t maxLength) {
  // The size check keeps the subtraction from wrapping: with maxLength 100 and 90 characters kept,
  // a part of 30 adds 10.
  if (spill.size() < maxLength) spill.append(from, std::min(length, maxLength - spill.size()));
}

}  // namespace

TextReader::~TextReader() {
  if (Open) platform::CloseQuietly(Handle);
}

bool OpenText(TextReader& reader, const std::string& name, std::size_t blockSize) {
  if (reader.Open) platform::CloseQuietly(reader.Handle);
  reader.Open = false;
  reader.Handle = platform::File{};
  reader.Buffer.clear();
  reader.Position = 0;
  reader.Filled = 0;
  reader.BufferStart = 0;
  reader.LastBlock = false;
  reader.Spill.clear();
  reader.Failure = FileFailure{};
  std::string reason;
  int code = platform::TryOpen(name, platform::OpenMode::ReadOnly, reader.Handle, reason);
  if (code != 0) {
    // Keep takes the file name from the handle, so it is set before the call.
    reader.Handle.Name = name;
    Keep(reader, code, "opening", reason);
    reader.LastBlock = true;
    return false;
  }
  reader.Buffer.assign(std::max<std::size_t>(blockSize, 1), '\0');
  reader.Open = true;
  return true;
}

bool TextEnded(TextReader& reader) {
  return !Fill(reader);
}

bool NextLine(TextReader& reader, std::string_view& line, std::size_t maxLength) {
  if (reader.Position >= reader.Filled && !Fill(reader)) return false;
  bool spilled = false;
  reader.Spill.clear();
  for (;;) {
    const char* start = reader.Buffer.data() + reader.Position;
    const char* end = reader.Buffer.data() + reader.Filled;
    auto length = static_cast<std::size_t>(end - start);
    const LineCut cut = CutLine(start, end);
    if (!cut.Whole) {
      // The line goes on in the next block (or ends with the text).
      KeepPart(reader.Spill, start, length, maxLength);
      spilled = true;
      // Marks the block as used up, or Fill would return without reading on.
      reader.Position = reader.Filled;
      if (Fill(reader)) continue;
      // A failed read cut the line: what came before it is not a line of the file.
      if (reader.Failure) return false;
      // A last line without a line end still counts: the text "AB" gives the line "AB".
      break;
    }
    auto partLength = static_cast<std::size_t>(cut.Stop - start);
    reader.Position = static_cast<std::size_t>(cut.Next - reader.Buffer.data());
    if (spilled) KeepPart(reader.Spill, start, partLength, maxLength);
    if (cut.CrLast) {
      if (!spilled) {
        // The LF that may follow is in the next block: keep the line before refilling.
        KeepPart(reader.Spill, start, partLength, maxLength);
        spilled = true;
      }
      // Without this an LF opening the next block would be read as an extra empty line. The CR has
      // already completed the line, so it is returned even when this refill fails.
      if (Fill(reader) && reader.Buffer[reader.Position] == '\n') ++reader.Position;
    }
    if (!spilled) {
      line = std::string_view(start, std::min(partLength, maxLength));
      return true;
    }
    break;
  }
  line = reader.Spill;
  return true;
}

std::string_view UnreadBlock(TextReader& reader) {
  if (!Fill(reader)) return {};
  return {reader.Buffer.data() + reader.Position, reader.Filled - reader.Position};
}

void SkipBytes(TextReader& reader, std::size_t count) {
  // The skip stops at the end of the block and never reaches into the next one.
  reader.Position = std::min(reader.Position + count, reader.Filled);
}

bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength) {
  std::string_view view;
  if (!NextLine(reader, view, maxLength)) {
    line.clear();
    return false;
  }
  line.assign(view);
  return true;
}

std::int64_t TextOffset(const TextReader& reader) {
  return reader.BufferStart + static_cast<std::int64_t>(reader.Position);
}

bool SeekText(TextReader& reader, std::int64_t offset) {
  if (!reader.Open) return false;
  std::string reason;
  if (int code = platform::TrySeek(reader.Handle, offset, reason)) {
    Keep(reader, code, "reading", reason);
    reader.LastBlock = true;
    return false;
  }
  // Filled must be 0 as well, or the next Fill would add the old block's length to the new
  // BufferStart.
  reader.Position = reader.Filled = 0;
  reader.BufferStart = offset;
  reader.LastBlock = false;
  return true;
}

void CloseText(TextReader& reader) {
  if (reader.Open) {
    std::string reason;
    // Keep leaves an earlier read failure in place when the close fails too.
    if (int code = platform::TryClose(reader.Handle, reason)) Keep(reader, code, "closing", reason);
  }
  reader.Open = false;
  reader.Buffer.clear();
  reader.Buffer.shrink_to_fit();
  reader.Spill.clear();
  reader.Position = reader.Filled = 0;
}

}  // namespace bbs
