// DOS text lines read in large blocks, so even a log of hundreds of megabytes
// streams through a fixed buffer.
#include "screen/text_file.hpp"

namespace screen {
namespace {

constexpr std::size_t TextBufferSize = 64 * 1024;
constexpr char EndOfText = 26;

// Makes sure a byte is buffered; false at the end of the file.
bool Fill(TextReader& reader) {
  if (reader.Position < reader.Filled) return true;
  reader.Filled = platform::Read(reader.Handle, reader.Buffer.data(), reader.Buffer.size());
  reader.Position = 0;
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

void OpenText(TextReader& reader, const std::string& name) {
  reader = TextReader{};
  reader.Handle = platform::Open(platform::NativePath(name), platform::OpenMode::ReadOnly);
  reader.Buffer.resize(TextBufferSize);
  reader.Open = true;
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
  if (reader.Open) platform::Close(reader.Handle);
  reader.Open = false;
  reader.Buffer.clear();
  reader.Buffer.shrink_to_fit();
}

}  // namespace screen
