// The last-callers file SLCALLER.BBS and the table loaded from it.
#pragma once

#include <array>
#include <string>

#include "bbs/callers.hpp"

namespace callers {

// The record layout is the core's.
using bbs::CallerRecord;
using bbs::CallerRecordSize;
using bbs::CallerSlots;
using bbs::LogOffWidth;
using bbs::LogOnWidth;
using bbs::ParseCallerRecord;

// Slots 1..15 (index 0 unused); the loaded records fill the last CallerCount slots.
inline std::array<CallerRecord, CallerSlots + 1> CallerTable{};
inline int CallerCount = 0;

// What LoadCallers found: the file (which may hold no whole record), the file
// empty, or no file (gone, or what is no file in its place).
enum class CallerFileState { Loaded, Empty, Gone };

// Fills CallerTable and CallerCount from the node's SLCALLER.BBS. A file of more
// than 15 whole records loads its last 15. One that is gone or empty (after the
// core's looks again, in case the BBS is rewriting it) loads no caller; a file
// that cannot be read ends the program with its run-time error.
CallerFileState LoadCallers();

// The message box of a node whose SLCALLER.BBS is missing or empty: the file's
// whole path and " not found!" (with the drive hint of an unmapped drive).
void ShowCallerFileNotFound();

// While the list is shown: when SLCALLER.BBS changed since it was loaded, loads
// it again and redraws the list, the bar on the caller it was on (the same file
// record, moved down with the rows) or, when that caller is no longer among the
// 15, on the top row. A file that has gone, is empty or cannot be read leaves
// the list as loaded, told once in a message box.
void FollowCallerFile();

// Asks for Del and removes the selected caller from the file. Refuses, reloads and
// redraws when the file no longer holds what was loaded or another program holds
// a lock on it; a file that cannot be written gets a message and is left alone.
// A file gone by then, or when it is loaded again after the delete, is told as
// at the node's opening; the list is then empty and the pass ends.
void DeleteCaller();

// The selected caller: the record in slot 16 - SelectedRow.
const CallerRecord& SelectedCaller();

// The node's last-callers file: NodeDirectory followed by SLCALLER.BBS.
std::string CallerFileName();

}  // namespace callers
