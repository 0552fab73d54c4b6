// DOS text lines read in large blocks, so even a log of hundreds of megabytes
// streams through a fixed buffer.
#include "bbs/text_file.hpp"

namespace bbs {
namespace {

constexpr std::size_t TextBufferSize = 64 * 1024;
constexpr char EndOfText = 26;

void Keep(TextReader& reader, int code, const char* operation, const std::string& reason) {
  if (reader.Failure) return;
  reader.Failure = FileFailure{code, operation, reader.Handle.Name, reason};
}

// Makes sure a byte is buffered; false at the end of the file or on a failure.
bool Fill(TextReader& reader) {
  if (reader.Position < reader.Filled) return true;
  std::string reason;
  int code = platform::TryRead(reader.Handle, reader.Buffer.data(), reader.Buffer.size(),
                               reader.Filled, reason);
  reader.Position = 0;
  if (code != 0) {
    reader.Filled = 0;
    Keep(reader, code, "reading", reason);
  }
  return reader.Filled > 0;
}

bool Peek(TextReader& reader, char& c) {
  if (reader.AtEnd) return false;
  if (!Fill(reader)) {
    reader.AtEnd = true;
    return false;
  }
  c = reader.Buffer[reader.Position];
  if (c == EndOfText) {
    reader.AtEnd = true;
    return false;
  }
  return true;
}

}  // namespace

bool OpenText(TextReader& reader, const std::string& name) {
  reader = TextReader{};
  std::string reason;
  int code = platform::TryOpen(name, platform::OpenMode::ReadOnly, reader.Handle, reason);
  if (code != 0) {
    reader.Handle.Name = name;
    Keep(reader, code, "opening", reason);
    reader.AtEnd = true;
    return false;
  }
  reader.Buffer.resize(TextBufferSize);
  reader.Open = true;
  return true;
}

bool TextEnded(TextReader& reader) {
  char c;
  return !Peek(reader, c);
}

bool ReadLine(TextReader& reader, std::string& line, std::size_t maxLength) {
  line.clear();
  char c;
  if (!Peek(reader, c)) return false;
  while (Peek(reader, c)) {
    ++reader.Position;
    if (c == '\n') return true;
    if (c == '\r') {
      if (Peek(reader, c) && c == '\n') ++reader.Position;
      return true;
    }
    if (line.size() < maxLength) line += c;
  }
  return true;
}

void CloseText(TextReader& reader) {
  if (reader.Open) {
    std::string reason;
    if (int code = platform::TryClose(reader.Handle, reason)) Keep(reader, code, "closing", reason);
  }
  reader.Open = false;
  reader.Buffer.clear();
  reader.Buffer.shrink_to_fit();
}

}  // namespace bbs
