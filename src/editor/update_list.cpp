// The users-to-update list MOX.SEC: one name per DOS text line, compared in
// capitals. This program only adds names to it and takes them off again.
#include "editor/update_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbs/state.hpp"
#include "bbs/update_list.hpp"
#include "platform/files.hpp"
#include "screen/dos_files.hpp"
#include "screen/text_file.hpp"
#include "screen/toolkit.hpp"

namespace editor {
namespace {

constexpr const char* UpdateListName = "MOX.SEC";
constexpr const char* TemporaryListName = "Mox.$$$";
constexpr std::size_t LineMaxLength = 255;
constexpr char EndOfFileMark = 26;
constexpr const char* LineEnd = "\r\n";
constexpr std::size_t CopyChunk = 64 * 1024;

constexpr const char* UnreadableMessage = "MOX.SEC cannot be read: the list is left as it is.";
constexpr const char* UnwritableMessage = "MOX.SEC cannot be written: the list is left as it is.";
constexpr const char* ChangedMessage = "MOX.SEC has changed meanwhile: the list is left as it is.";
constexpr const char* UnfitNameMessage =
    "The name holds a line or text end: it cannot go on MOX.SEC.";

std::string InSystemDirectory(const char* name) {
  return bbs::SystemFile(name);
}

// Only Y and y answer yes; every other key, Enter and Esc included, is no.
bool Confirmed(const std::string& question) {
  int key = screen::AskKey(question);
  return key == 'Y' || key == 'y';
}

// A name with a line end in it would be written as two lines, the second one
// someone else's name; one with an end-of-file mark would hide every line after
// it. Neither can ever be taken off the list again.
bool FitsOnALine(const std::string& name) {
  return name.find_first_of("\r\n\x1a") == std::string::npos;
}

enum class ListState { Missing, Readable, Unreadable };

// The design's look (an open for reading and writing) first; only when that
// fails, whether the list is there at all and can be read. A list this user may
// not open is never taken for a missing one, and so never created anew; one it
// may read but not write is found out when it is to be written.
ListState ProbeList(const std::string& listName) {
  platform::File file;
  int code = platform::TryOpen(listName, platform::OpenMode::Record, file);
  platform::CloseQuietly(file);
  if (code == 0) return ListState::Readable;
  if (code == platform::FileNotFound) return ListState::Missing;
  code = platform::TryOpen(listName, platform::OpenMode::ReadOnly, file);
  platform::CloseQuietly(file);
  if (code == 0) return ListState::Readable;
  return code == platform::FileNotFound ? ListState::Missing : ListState::Unreadable;
}

bool OnList(const std::string& listName, const std::string& wanted) {
  const bbs::ListSearch search = bbs::FindOnList(listName, wanted);
  if (search.Failure) screen::EndOnFailure(search.Failure);
  return search.Found;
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

// True when the size fits what was just read: the text and then the mark, or
// the text alone. Anything else means someone changed the file meanwhile.
bool SizeFits(std::int64_t size, const TextExtent& extent) {
  return extent.MarkFound ? size > extent.End : size == extent.End;
}

// A new list holding the name alone; one that cannot be finished is not left
// behind.
void CreateList(const std::string& listName, const std::string& name) {
  if (!platform::DirectoryWritable(InSystemDirectory("")))
    return screen::ShowMessage(UnwritableMessage);
  platform::File file = platform::Open(listName, platform::OpenMode::Create);
  platform::UndoOnFailure undo([&] {
    platform::CloseQuietly(file);
    platform::DeleteQuietly(listName);
  });
  const std::string text = UpperCaseText(name) + LineEnd;
  platform::Write(file, text.data(), text.size());
  platform::Close(file);
}

// Appends the name as one line. The text is cut at its first end-of-file mark,
// wherever that stands: readers stop there, so a name written behind it would
// never be seen. A last line without its line end gets one, or the new name
// would run on from the old one and both would be lost. The new line is written
// over the mark and what follows it, which is cut off only afterwards; so only
// the bytes the line covers are kept for putting back, however long the file.
void AppendName(const std::string& listName, const std::string& name) {
  platform::File file;
  int code = platform::TryOpen(listName, platform::OpenMode::Record, file);
  if (code == platform::FileNotFound) return CreateList(listName, name);
  if (code == platform::AccessDenied) return screen::ShowMessage(UnwritableMessage);
  if (code != 0) file = platform::Open(listName, platform::OpenMode::Record);

  const TextExtent extent = MeasureText(file);
  const std::int64_t size = platform::FileSize(file);
  if (!SizeFits(size, extent)) {
    platform::CloseQuietly(file);
    return screen::ShowMessage(ChangedMessage);
  }
  std::string text = extent.EndsWithLineEnd ? "" : LineEnd;
  text += UpperCaseText(name) + LineEnd;
  std::string covered(static_cast<std::size_t>(std::min<std::int64_t>(
                          static_cast<std::int64_t>(text.size()), size - extent.End)),
                      '\0');
  platform::Seek(file, extent.End);
  covered.resize(platform::Read(file, covered.data(), covered.size()));

  // A disk that fills up halfway must not leave half a name or lose the mark.
  // Once the rest is cut off the new list is whole and stays.
  bool whole = false;
  platform::UndoOnFailure undo([&] {
    if (!whole) {
      platform::WriteAtQuietly(file, extent.End, covered.data(), covered.size());
      platform::TruncateQuietly(file, size);
    }
    platform::CloseQuietly(file);
  });
  platform::Seek(file, extent.End);
  platform::Write(file, text.data(), text.size());
  platform::TruncateHere(file);
  whole = true;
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

// Whether the list may be rewritten: it must still be there, this user must be
// allowed to write it, and to rename and create files beside it. Says why not.
bool MayRewrite(const std::string& listName) {
  platform::File file;
  int code = platform::TryOpen(listName, platform::OpenMode::Record, file);
  platform::CloseQuietly(file);
  if (code == platform::FileNotFound) {
    screen::ShowMessage(ChangedMessage);
    return false;
  }
  if (code == platform::AccessDenied || !platform::DirectoryWritable(InSystemDirectory(""))) {
    screen::ShowMessage(UnwritableMessage);
    return false;
  }
  return true;
}

// MOX.SEC becomes Mox.$$$ first and is then written anew without the name, under
// the name it was found with and with its permissions, owner and group. The
// rename never replaces a file, so a Mox.$$$ that is already there ends the
// program before anything has changed. Should writing the new list fail (a full
// disk), the half-written list goes and Mox.$$$ takes its old name back.
void RemoveName(const std::string& listName, const std::string& wanted) {
  if (!MayRewrite(listName)) return;
  const std::string originalName = platform::ResolveName(listName);
  const std::string temporaryName = InSystemDirectory(TemporaryListName);
  platform::RenameNoReplace(originalName, temporaryName);

  screen::TextReader reader;
  platform::File list;
  {
    platform::UndoOnFailure undo([&] {
      platform::CloseQuietly(list);
      platform::DeleteQuietly(originalName);
      platform::RenameQuietly(temporaryName, originalName);
    });
    screen::OpenText(reader, temporaryName);
    list = platform::Open(originalName, platform::OpenMode::Create);
    platform::CopyAccess(reader.Handle, list);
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
  if (!FitsOnALine(cutName)) return screen::ShowMessage(UnfitNameMessage);
  const std::string wanted = UpperCaseText(cutName);

  const ListState state = ProbeList(listName);
  if (state == ListState::Unreadable) return screen::ShowMessage(UnreadableMessage);
  if (state != ListState::Missing && OnList(listName, wanted)) {
    if (Confirmed("Remove user from MOX.SEC? (y/N)")) RemoveName(listName, wanted);
  } else {
    if (Confirmed("Add user to MOX.SEC? (y/N)")) AppendName(listName, cutName);
  }
}

std::string UpperCaseText(const std::string& text) {
  return bbs::UpperCaseText(text);
}

}  // namespace editor
