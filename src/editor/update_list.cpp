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

// Where the text of an open file ends (its size, or the first end-of-file mark)
// and whether the text ends in a line end. Leaves the position undefined.
struct TextExtent {
  std::int64_t End = 0;
  bool EndsWithLineEnd = true;
  bool MarkFound = false;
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

// Appends the name as one line. Everything from the first end-of-file mark on is
// cut first: readers stop at that mark, so a name written behind it would never
// be seen. A last line without its line end gets one, so the two names stay apart.
void AppendName(const std::string& listName, bool listExists, const std::string& name) {
  platform::File file = platform::Open(
      listName, listExists ? platform::OpenMode::Record : platform::OpenMode::Create);
  std::string text;
  if (listExists) {
    TextExtent extent = MeasureText(file);
    platform::Seek(file, extent.End);
    if (extent.MarkFound) platform::TruncateHere(file);
    if (!extent.EndsWithLineEnd) text = LineEnd;
  }
  text += UpperCaseText(name) + LineEnd;
  platform::Write(file, text.data(), text.size());
  platform::Close(file);
}

// Mox.$$$ is this program's scratch name; one that is already there belongs to
// someone else (or to an earlier run that failed) and is never overwritten.
void RefuseExistingTemporary(const std::string& temporaryName) {
  platform::File probe;
  int code = platform::TryOpen(temporaryName, platform::OpenMode::ReadOnly, probe);
  platform::CloseQuietly(probe);
  if (code != platform::FileNotFound)
    platform::RuntimeError(platform::AccessDenied, "creating", temporaryName,
                           "the file exists already");
}

// Writes the lines that do not match into Mox.$$$ and only then puts Mox.$$$ in
// the place of MOX.SEC, so a failure while writing (a full disk) leaves MOX.SEC
// as it was; MOX.SEC is never half-written.
void RemoveName(const std::string& listName, const std::string& wanted) {
  const std::string temporaryName = InSystemDirectory(TemporaryListName);
  RefuseExistingTemporary(temporaryName);

  screen::TextReader reader;
  screen::OpenText(reader, listName);
  platform::File copy = platform::Open(temporaryName, platform::OpenMode::Create);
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
  platform::Close(copy);
  screen::CloseText(reader);

  platform::DeleteFile(listName);
  platform::RenameNoReplace(temporaryName, listName);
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
