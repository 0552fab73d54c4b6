// Existence checks, paths, and the dates and times of the BBS's files.
#pragma once

#include <array>
#include <string>

#include "bbs/dates.hpp"
#include "bbs/failure.hpp"

namespace screen {

// The outcome of the last FileExists or FileHasData.
inline bool FileFound = false;

// The month tables are the core's.
inline std::array<std::string, 13>& MonthNames = bbs::MonthNames;

// FileFound := a regular file of that name can be opened for reading. A FIFO,
// device or directory in its place counts as missing.
void FileExists(const std::string& name);
// FileFound := it exists and is not empty.
void FileHasData(const std::string& name);
// 0 the directory can be made current, 3 path not found, 15 invalid drive, or another code.
int DirExists(const std::string& path);
// The path with a directory separator at its end; never cut, since a cut path
// names another file.
std::string AddBackslash(const std::string& path);
// "TOV_DRIVE_X" when the path is still written with a drive X: that no variable
// maps, else empty.
std::string DriveVariable(const std::string& path);
// For a message about a path on an unmapped drive: the message with "Set
// TOV_DRIVE_X." behind it when that fits in width, else the message alone; the
// hint is also kept for standard error at exit. Other paths: the message.
std::string WithDriveHint(const std::string& message, const std::string& path, std::size_t width);
// Today as MM-DD-YY.
std::string DateString();
// Now as HH:MM.
std::string TimeString();
// The MM-DD-YY date that many days earlier, as DD-Mon-YY; the core's.
using bbs::DateBefore;

// The BBS's own number fields, read by the core.
using bbs::ParseNumber;

// The first n characters (all when shorter).
std::string Cut(const std::string& text, std::size_t n);

// A file operation of the core that failed, ended as every unexpected file
// failure ends: the undo steps, the run-time error line, its exit code.
[[noreturn]] void EndOnFailure(const bbs::FileFailure& failure);

}  // namespace screen
