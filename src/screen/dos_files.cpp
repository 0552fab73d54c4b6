// Existence checks, paths, and the dates of the BBS's files.
#include "screen/dos_files.hpp"

#include "platform/clock.hpp"
#include "platform/files.hpp"

namespace screen {
namespace {

using bbs::TwoDigits;

}  // namespace

// Tests by really opening the file and closing it again. The answer is left in the shared
// FileFound, which the next check overwrites, so read it before calling another. An empty name
// counts as missing whatever the open returned.
void FileExists(const std::string& name) {
  platform::File file;
  int code = platform::TryOpen(platform::NativePath(name), platform::OpenMode::ReadOnly, file);
  platform::CloseQuietly(file);
  FileFound = code == 0 && !name.empty();
}

void FileHasData(const std::string& name) {
  FileExists(name);
  if (!FileFound) return;
  platform::File file;
  // Gone again since the look (a BBS that makes the file anew): missing, as then.
  if (platform::TryOpen(platform::NativePath(name), platform::OpenMode::ReadOnly, file) != 0) {
    FileFound = false;
    return;
  }
  // The size is asked of the open file, so this must come before the close.
  std::int64_t size = platform::FileSize(file);
  platform::Close(file);
  if (size == 0) FileFound = false;
}

// Drops one trailing separator, but keeps it where it is the root itself: "C:\BBS\" is tried as
// "C:\BBS", while "C:\" and "/" stay whole.
int DirExists(const std::string& path) {
  std::string copy = path;
  if (copy.size() > 1 && (copy.back() == '\\' || copy.back() == '/') &&
      copy[copy.size() - 2] != ':')
    copy.pop_back();
  return platform::TryDirectory(platform::NativePath(copy));
}

std::string AddBackslash(const std::string& path) {
  std::string result = path;
  // An empty path stays empty; a separator added to it would name the root directory.
  if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
  return result;
}

std::string DriveVariable(const std::string& path) {
  char drive = platform::DriveOf(path);
  return drive ? std::string("TOV_DRIVE_") + drive : std::string();
}

std::string WithDriveHint(const std::string& message, const std::string& path, std::size_t width) {
  std::string variable = DriveVariable(path);
  if (variable.empty()) return message;
  // Noted before the width is tested, so the hint reaches standard error even when the message has
  // no room for it.
  platform::NoteAtExit("tov: drive " + std::string(1, platform::DriveOf(path)) +
                       ": is not mapped; set " + variable + " to the directory that stands for it");
  std::string hinted = message + " Set " + variable + ".";
  // The hint adds 17 characters, as in " Set TOV_DRIVE_C.", so with a width of 73 a message of up
  // to 56 gets it.
  return hinted.size() <= width ? hinted : message;
}

std::string DateString() {
  platform::DateTime now = platform::Now();
  std::string year = std::to_string(now.Year);
  while (year.size() < 4) year = "0" + year;
  // The padding to four digits makes this cut valid for a short year too: 2031 gives "31", 5 gives
  // "0005" and then "05".
  return TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + year.substr(2, 2);
}

std::string TimeString() {
  platform::DateTime now = platform::Now();
  return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
}

std::string Cut(const std::string& text, std::size_t n) {
  return text.substr(0, n);
}

void EndOnFailure(const bbs::FileFailure& failure) {
  // RuntimeError must not return, because EndOnFailure is declared noreturn.
  platform::RuntimeError(failure.Code, failure.Operation, failure.File, failure.Reason);
}

}  // namespace screen
