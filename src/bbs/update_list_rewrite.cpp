// MOX.SEC: one name per DOS text line, compared in capitals. This program only
// adds names to it and takes them off again.
#include "bbs/update_list_rewrite.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbs/state.hpp"
#include "bbs/text_file.hpp"
#include "bbs/update_list.hpp"
#include "platform/files.hpp"
#include "platform/watch.hpp"

namespace bbs {
namespace {

constexpr const char* TemporaryListName = "Mox.$$$";
constexpr char EndOfFileMark = 26;
constexpr const char* LineEnd = "\r\n";
constexpr std::size_t CopyChunk = 64 * 1024;
// A list that changes under every copy is left as it is after so many.
constexpr int CopyAttempts = 8;

UpdateListChange Outcome(UpdateListOutcome outcome) {
  UpdateListChange change;
  change.Outcome = outcome;
  return change;
}

UpdateListChange Failed(FileFailure failure) {
  UpdateListChange change;
  change.Failure = std::move(failure);
  return change;
}

// Where the text of an open file ends: at its first end-of-file mark, or at its
// end. Leaves the position undefined.
struct TextExtent {
  std::int64_t End = 0;
  bool MarkFound = false;
  bool EndsWithLineEnd = true;  // an empty text counts as ending in one
};

// The extent, or the failure of a seek or read.
FileFailure MeasureText(platform::File& file, TextExtent& extent) {
  FileFailure failure{0, "seeking in", file.Name, ""};
  char buffer[4096];
  char last = '\n';
  if ((failure.Code = platform::TrySeek(file, 0, failure.Reason))) return failure;
  failure.Operation = "reading";
  for (;;) {
    std::size_t n = 0;
    if ((failure.Code = platform::TryRead(file, buffer, sizeof buffer, n, failure.Reason)))
      return failure;
    if (n == 0) break;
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
  return {};
}

// True when the size fits what was just read: the text and then the mark, or
// the text alone. Anything else means someone changed the file meanwhile.
bool SizeFits(std::int64_t size, const TextExtent& extent) {
  return extent.MarkFound ? size > extent.End : size == extent.End;
}

// Writes the text at the file's position; the failure of the write.
FileFailure Written(platform::File& file, const std::string& text) {
  FileFailure failure{0, "writing", file.Name, ""};
  failure.Code = platform::TryWrite(file, text.data(), text.size(), failure.Reason);
  return failure;
}

// Closes the file; the failure of the close.
FileFailure Closed(platform::File& file) {
  FileFailure failure{0, "closing", file.Name, ""};
  failure.Code = platform::TryClose(file, failure.Reason);
  return failure;
}

// A new list holding the name alone; one that cannot be finished is not left
// behind.
UpdateListChange CreateList(const std::string& listName, const std::string& name) {
  if (!platform::DirectoryWritable(SystemFile(""))) return Outcome(UpdateListOutcome::NotWritable);
  platform::File file;
  FileFailure failure{0, "opening", listName, ""};
  failure.Code = platform::TryOpen(listName, platform::OpenMode::Create, file, failure.Reason);
  if (failure.Code == platform::AccessDenied) {
    // A link put in its place, or a list another program made meanwhile.
    if (platform::IsSymbolicLink(listName)) return Outcome(UpdateListOutcome::Link);
    if (platform::StampOfEntry(listName).Regular) return Outcome(UpdateListOutcome::Changed);
  }
  if (failure) return Failed(failure);
  platform::UndoOnFailure undo([&] {
    platform::CloseQuietly(file);
    platform::DeleteQuietly(listName);
  });
  const std::string text = UpperCaseText(name) + LineEnd;
  failure = Written(file, text);
  if (!failure) failure = Closed(file);
  if (!failure) return Outcome(UpdateListOutcome::Done);
  undo.RunNow();
  return Failed(failure);
}

// Copies the lines of the old list that are not the name into the new one,
// unchanged as read. The failure of reading the old list or of writing the new
// one; nothing read after a failed read is written.
FileFailure CopyOtherLines(TextReader& reader, platform::File& copy, const std::string& wanted) {
  std::string kept;
  std::string line;
  while (ReadLine(reader, line, UpdateListLineMaxLength)) {
    if (reader.Failure) return reader.Failure;
    if (UpperCaseText(line) == wanted) continue;
    kept += line;
    kept += LineEnd;
    if (kept.size() >= CopyChunk) {
      if (FileFailure failure = Written(copy, kept)) return failure;
      kept.clear();
    }
  }
  if (reader.Failure) return reader.Failure;
  return Written(copy, kept);
}

// Whether the list may be rewritten: it must still be there, this user must be
// allowed to write it, and to rename and create files beside it.
UpdateListOutcome MayRewrite(const std::string& listName) {
  platform::File file;
  int code = platform::TryOpen(listName, platform::OpenMode::Record, file);
  platform::CloseQuietly(file);
  if (code == platform::FileNotFound) return UpdateListOutcome::Changed;
  if (code == platform::AccessDenied && platform::IsSymbolicLink(listName))
    return UpdateListOutcome::Link;
  if (code == platform::AccessDenied || !platform::DirectoryWritable(SystemFile("")))
    return UpdateListOutcome::NotWritable;
  return UpdateListOutcome::Done;
}

// Appends to the list what was appended to the old one, opened as `old`,
// behind the size it had when it was copied (moved on by what was carried); the
// failure of reading or writing.
FileFailure CarryOverLateAppends(platform::File& old, std::int64_t& copied,
                                 const std::string& listPath) {
  FileFailure failure{0, "sizing", old.Name, ""};
  std::int64_t size = 0;
  if ((failure.Code = platform::TryFileSize(old, size, failure.Reason)) || size <= copied)
    return failure;
  std::string late(static_cast<std::size_t>(size - copied), '\0');
  std::size_t got = 0;
  failure.Operation = "reading";
  if ((failure.Code =
           platform::TryReadAt(old, copied, late.data(), late.size(), got, failure.Reason)))
    return failure;
  late.resize(got);
  copied += static_cast<std::int64_t>(got);
  platform::File list;
  failure = {0, "opening", listPath, ""};
  if ((failure.Code =
           platform::TryOpen(listPath, platform::OpenMode::Append, list, failure.Reason)))
    return failure;
  failure = Written(list, late);
  if (failure) {
    platform::CloseQuietly(list);
    return failure;
  }
  return Closed(list);
}

// One copy of the list without the name into Mox.$$$, renamed over the list
// when the list is still as it was read. `again` tells that it changed meanwhile
// (nothing else done); a failure leaves the list as it was and no Mox.$$$.
FileFailure CopyWithout(const std::string& listPath, const std::string& temporaryName,
                        const std::string& wanted, bool& again) {
  again = false;
  TextReader reader;
  if (!OpenText(reader, listPath)) {
    again = reader.Failure.Code == platform::FileNotFound;  // gone meanwhile
    return again ? FileFailure{} : reader.Failure;
  }
  const platform::FileStamp asRead = platform::StampOfOpen(reader.Handle);
  platform::File copy;
  FileFailure failure{0, "opening", temporaryName, ""};
  failure.Code = platform::TryOpen(temporaryName, platform::OpenMode::Create, copy, failure.Reason);
  if (failure) {
    CloseText(reader);
    return failure;  // a Mox.$$$ there already is not this program's to touch
  }
  platform::UndoOnFailure undo([&] {
    platform::CloseQuietly(copy);
    platform::DeleteQuietly(temporaryName);
  });
  auto failed = [&](FileFailure why) {
    undo.RunNow();
    platform::CloseQuietly(reader.Handle);
    return why;
  };
  if ((failure.Code = platform::TryCopyAccess(reader.Handle, copy, failure.Operation, failure.File,
                                              failure.Reason)))
    return failed(failure);
  if ((failure = CopyOtherLines(reader, copy, wanted))) return failed(failure);
  failure = {0, "writing", temporaryName, ""};
  if ((failure.Code = platform::TrySync(copy, failure.Reason))) return failed(failure);
  if ((failure = Closed(copy))) return failed(failure);
  if (platform::StampOfEntry(listPath) != asRead) {
    again = true;
    failed({});
    return {};
  }
  failure = {0, "renaming", temporaryName + " to " + listPath, ""};
  if ((failure.Code = platform::TryRenameReplacing(temporaryName, listPath, failure.Reason)))
    return failed(failure);
  // The look and the rename are two system calls apart, and a program may have
  // opened the old list before the rename and write to it a moment after: what
  // reaches the old list at once or within that moment is carried over.
  std::int64_t copied = asRead.Size;
  failure = CarryOverLateAppends(reader.Handle, copied, listPath);
  if (!failure) {
    platform::PauseForWriters();
    failure = CarryOverLateAppends(reader.Handle, copied, listPath);
  }
  CloseText(reader);
  return failure ? failure : reader.Failure;
}

}  // namespace

bool FitsOnALine(const std::string& name) {
  return name.find_first_of("\r\n\x1a") == std::string::npos;
}

// One open for reading tells all three: a list that opens for reading and
// writing opens for reading too, and one that may only be read is still there.
// Whether it may be written is looked at again right before a rewrite.
UpdateListState ProbeUpdateList(const std::string& listName) {
  platform::File file;
  int code = platform::TryOpen(listName, platform::OpenMode::ReadOnly, file);
  platform::CloseQuietly(file);
  if (code == 0) return UpdateListState::Readable;
  return code == platform::FileNotFound ? UpdateListState::Missing : UpdateListState::Unreadable;
}

// The text is cut at its first end-of-file mark, wherever that stands: readers
// stop there, so a name written behind it would never be seen. A last line
// without its line end gets one, or the new name would run on from the old one
// and both would be lost. The new line is written over the mark and what follows
// it, which is cut off only afterwards; so only the bytes the line covers are
// kept for putting back, however long the file.
UpdateListChange AddToUpdateList(const std::string& listName, const std::string& name) {
  platform::File file;
  FileFailure failure{0, "opening", listName, ""};
  failure.Code = platform::TryOpen(listName, platform::OpenMode::Record, file, failure.Reason);
  if (failure.Code == platform::FileNotFound) return CreateList(listName, name);
  if (failure.Code == platform::AccessDenied)
    return Outcome(platform::IsSymbolicLink(listName) ? UpdateListOutcome::Link
                                                      : UpdateListOutcome::NotWritable);
  if (failure) return Failed(failure);

  // The looks before the rewrite; a failure among them leaves the list alone.
  auto giveUp = [&file](FileFailure why) {
    platform::CloseQuietly(file);
    return Failed(std::move(why));
  };
  TextExtent extent;
  if (FileFailure measured = MeasureText(file, extent)) return giveUp(measured);
  std::int64_t size = 0;
  failure = {0, "sizing", file.Name, ""};
  if ((failure.Code = platform::TryFileSize(file, size, failure.Reason))) return giveUp(failure);
  if (!SizeFits(size, extent)) {
    platform::CloseQuietly(file);
    return Outcome(UpdateListOutcome::Changed);
  }
  std::string text = extent.EndsWithLineEnd ? "" : LineEnd;
  text += UpperCaseText(name) + LineEnd;
  std::string covered(static_cast<std::size_t>(std::min<std::int64_t>(
                          static_cast<std::int64_t>(text.size()), size - extent.End)),
                      '\0');
  failure = {0, "seeking in", file.Name, ""};
  if ((failure.Code = platform::TrySeek(file, extent.End, failure.Reason))) return giveUp(failure);
  std::size_t got = 0;
  failure.Operation = "reading";
  if ((failure.Code = platform::TryRead(file, covered.data(), covered.size(), got, failure.Reason)))
    return giveUp(failure);
  covered.resize(got);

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
  failure = {0, "seeking in", file.Name, ""};
  failure.Code = platform::TrySeek(file, extent.End, failure.Reason);
  if (!failure) failure = Written(file, text);
  if (!failure) {
    failure = {0, "truncating", file.Name, ""};
    failure.Code = platform::TryTruncateHere(file, failure.Reason);
  }
  whole = !failure;
  if (!failure) failure = Closed(file);
  if (!failure) return Outcome(UpdateListOutcome::Done);
  undo.RunNow();
  return Failed(failure);
}

// The new list is written beside the old one and put in its place in one step,
// so that the user editor or the BBS never finds MOX.SEC missing or half written.
// The old list is read again as long as it changes while it is copied.
UpdateListChange RemoveFromUpdateList(const std::string& listName, const std::string& wanted) {
  for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
    if (UpdateListOutcome may = MayRewrite(listName); may != UpdateListOutcome::Done)
      return Outcome(may);
    bool again = false;
    FileFailure failure =
        CopyWithout(platform::ResolveName(listName), SystemFile(TemporaryListName), wanted, again);
    if (failure) return Failed(failure);
    if (!again) return Outcome(UpdateListOutcome::Done);
  }
  return Outcome(UpdateListOutcome::Changed);
}

}  // namespace bbs
