// The users-to-update list MOX.SEC: one name per DOS text line, compared in
// capitals. This program only adds names to it and takes them off again.
#include "editor/update_list.hpp"

#include <cstdint>
#include <cstring>

#include "platform/files.hpp"
#include "screen/dos_files.hpp"
#include "screen/text_file.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"

namespace editor {
namespace {

constexpr const char* UpdateListName = "MOX.SEC";
constexpr const char* TemporaryListName = "Mox.$$$";
constexpr std::size_t LineMaxLength = 255;
constexpr char EndOfFileMark = 26;
constexpr const char* LineEnd = "\r\n";
constexpr std::size_t CopyChunk = 64 * 1024;

std::string InSystemDirectory(const char* name) {
  return platform::NativePath(shell::SystemDirectory + name);
}

// Only Y and y answer yes; every other key, Enter and Esc included, is no.
bool Confirmed(const std::string& question) {
  int key = screen::AskKey(question);
  return key == 'Y' || key == 'y';
}

bool OnList(const std::string& listName, const std::string& wanted) {
  screen::TextReader reader;
  screen::OpenText(reader, listName);
  std::string line;
  bool found = false;
  while (!found && screen::ReadLine(reader, line, LineMaxLength))
    found = UpperCaseText(line) == wanted;
  screen::CloseText(reader);
  return found;
}

// Where the text of an open file ends: at its first end-of-file mark, or at its
// end. Leaves the position undefined.
struct TextExtent {
  std::int64_t End = 0;
  bool MarkFound = false;
  bool EndsWithLineEnd = true;  // an empty text counts as ending in one
};

TextExtent MeasureText(platform::File& file) {
  TextExtent extent;
  char buffer[4096];
  char last = '\n';
  platform::Seek(file, 0);
  while (std::size_t n = platform::Read(file, buffer, sizeof buffer)) {
    const void* mark = std::memchr(buffer, EndOfFileMark, n);
    std::size_t used = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer) : n;
    if (used > 0) last = buffer[used - 1];
    extent.End += static_cast<std::int64_t>(used);
    if (mark) {
      extent.MarkFound = true;
      break;
    }
  }
  extent.EndsWithLineEnd = last == '\n' || last == '\r';
  return extent;
}

// The bytes from the position to the end of the file.
std::string ReadFrom(platform::File& file, std::int64_t position) {
  std::string bytes(static_cast<std::size_t>(platform::FileSize(file) - position), '\0');
  platform::Seek(file, position);
  bytes.resize(platform::Read(file, bytes.data(), bytes.size()));
  return bytes;
}

// Appends the name as one line. The text is cut at its first end-of-file mark
// first, wherever that stands: readers stop there, so a name written behind it
// would never be seen. A last line without its line end gets one, or the new
// name would run on from the old one and both would be lost.
void AppendName(const std::string& listName, bool listExists, const std::string& name) {
  platform::File file = platform::Open(
      listName, listExists ? platform::OpenMode::Record : platform::OpenMode::Create);
  TextExtent extent;
  std::string cutOff;  // what stood from the mark on, put back if the append fails
  if (listExists) {
    extent = MeasureText(file);
    if (extent.MarkFound) cutOff = ReadFrom(file, extent.End);
  }
  // A disk that fills up halfway must not leave half a name or lose the mark;
  // a list that was not there is not left behind empty.
  platform::UndoOnFailure undo([&] {
    platform::TruncateQuietly(file, extent.End);
    platform::WriteAtQuietly(file, extent.End, cutOff.data(), cutOff.size());
    platform::CloseQuietly(file);
    if (!listExists) platform::DeleteQuietly(listName);
  });
  platform::Seek(file, extent.End);
  if (extent.MarkFound) platform::TruncateHere(file);
  std::string text = extent.EndsWithLineEnd ? "" : LineEnd;
  text += UpperCaseText(name) + LineEnd;
  platform::Write(file, text.data(), text.size());
  platform::Close(file);
}

// Copies the lines of the old list that are not the name into the new one,
// unchanged as read.
void CopyOtherLines(screen::TextReader& reader, platform::File& copy, const std::string& wanted) {
  std::string kept;
  std::string line;
  while (screen::ReadLine(reader, line, LineMaxLength)) {
    if (UpperCaseText(line) == wanted) continue;
    kept += line;
    kept += LineEnd;
    if (kept.size() >= CopyChunk) {
      platform::Write(copy, kept.data(), kept.size());
      kept.clear();
    }
  }
  platform::Write(copy, kept.data(), kept.size());
}

// MOX.SEC becomes Mox.$$$ first and is then written anew without the name. The
// rename never replaces a file, so a Mox.$$$ that is already there ends the
// program before anything has changed. Should writing the new list fail (a full
// disk), the half-written MOX.SEC goes and Mox.$$$ takes its old name back.
void RemoveName(const std::string& listName, const std::string& wanted) {
  const std::string originalName = platform::ResolveName(listName);
  const std::string temporaryName = InSystemDirectory(TemporaryListName);
  platform::RenameNoReplace(listName, temporaryName);

  screen::TextReader reader;
  platform::File list;
  {
    platform::UndoOnFailure undo([&] {
      platform::CloseQuietly(list);
      platform::DeleteQuietly(listName);
      platform::RenameQuietly(temporaryName, originalName);
    });
    screen::OpenText(reader, temporaryName);
    list = platform::Open(listName, platform::OpenMode::Create);
    CopyOtherLines(reader, list, wanted);
    platform::Close(list);
  }
  screen::CloseText(reader);
  platform::DeleteFile(temporaryName);
}

}  // namespace

void ToggleUpdateEntry(const std::string& name) {
  const std::string listName = InSystemDirectory(UpdateListName);
  const std::string cutName = screen::Cut(name, LineMaxLength);
  const std::string wanted = UpperCaseText(cutName);

  screen::FileExists(listName);
  const bool listExists = screen::FileFound;
  if (listExists && OnList(listName, wanted)) {
    if (Confirmed("Remove user from MOX.SEC? (y/N)")) RemoveName(listName, wanted);
  } else {
    if (Confirmed("Add user to MOX.SEC? (y/N)")) AppendName(listName, listExists, cutName);
  }
}

std::string UpperCaseText(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace editor
