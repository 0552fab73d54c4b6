// Line ends are found with memchr over whole blocks: the system log search must
// keep pace with grep over a log of years.
#include "viewers/log_reader.hpp"

#include <algorithm>
#include <cstring>

namespace viewers {
namespace {

constexpr char EndOfText = 26;

// Makes sure an unread byte is buffered; false at the end of the text.
bool Fill(LogReader& reader) {
  if (reader.Position < reader.Filled) return true;
  reader.Position = 0;
  reader.Filled = 0;
  if (reader.LastBlock || !reader.Open) return false;
  reader.Filled = platform::Read(reader.Handle, reader.Buffer.data(), reader.Buffer.size());
  if (reader.Filled < reader.Buffer.size()) reader.LastBlock = true;
  if (const void* mark = std::memchr(reader.Buffer.data(), EndOfText, reader.Filled)) {
    reader.Filled = static_cast<std::size_t>(static_cast<const char*>(mark) - reader.Buffer.data());
    reader.LastBlock = true;
  }
  return reader.Filled > 0;
}

void KeepPart(std::string& spill, const char* from, std::size_t length, std::size_t maxLength) {
  if (spill.size() < maxLength) spill.append(from, std::min(length, maxLength - spill.size()));
}

}  // namespace

LogReader::~LogReader() {
  if (Open) platform::CloseQuietly(Handle);
}

void OpenLog(LogReader& reader, const std::string& name, std::size_t blockSize) {
  CloseLog(reader);
  reader.Handle = platform::Open(name, platform::OpenMode::ReadOnly);
  reader.Open = true;
  reader.Buffer.assign(std::max<std::size_t>(blockSize, 1), '\0');
  reader.Position = 0;
  reader.Filled = 0;
  reader.LastBlock = false;
  reader.Spill.clear();
}

bool LogEnded(LogReader& reader) {
  return !Fill(reader);
}

bool NextLogLine(LogReader& reader, std::string_view& line, std::size_t maxLength) {
  if (!Fill(reader)) return false;
  bool spilled = false;
  reader.Spill.clear();
  for (;;) {
    const char* start = reader.Buffer.data() + reader.Position;
    const char* end = reader.Buffer.data() + reader.Filled;
    auto length = static_cast<std::size_t>(end - start);
    const char* stop = static_cast<const char*>(std::memchr(start, '\n', length));
    if (!stop) stop = end;
    if (const void* cr = std::memchr(start, '\r', static_cast<std::size_t>(stop - start)))
      stop = static_cast<const char*>(cr);
    if (stop == end) {
      // The line goes on in the next block (or ends with the text).
      KeepPart(reader.Spill, start, length, maxLength);
      spilled = true;
      reader.Position = reader.Filled;
      if (!Fill(reader)) break;
      continue;
    }
    auto partLength = static_cast<std::size_t>(stop - start);
    reader.Position += partLength + 1;
    if (spilled) KeepPart(reader.Spill, start, partLength, maxLength);
    if (*stop == '\r') {
      if (reader.Position == reader.Filled && !spilled) {
        // The LF that may follow is in the next block: keep the line before refilling.
        KeepPart(reader.Spill, start, partLength, maxLength);
        spilled = true;
      }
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

void CloseLog(LogReader& reader) {
  if (reader.Open) platform::Close(reader.Handle);
  reader.Open = false;
  reader.Buffer.clear();
  reader.Buffer.shrink_to_fit();
  reader.Spill.clear();
  reader.Position = reader.Filled = 0;
}

}  // namespace viewers
