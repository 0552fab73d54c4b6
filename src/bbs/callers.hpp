// SLCALLER.BBS, the node's last callers: 86-byte records, the newest last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/failure.hpp"

namespace bbs {

constexpr int CallerRecordSize = 86;
constexpr int CallerSlots = 15;  // the most callers loaded: the last ones of the file

// Field offsets and widths of a caller record.
constexpr int NameOffsetInRecord = 0, NameWidth = 35;
constexpr int SpeedOffsetInRecord = 63;
constexpr int DateOffsetInRecord = 65, DateWidth = 8;
constexpr int LogOnOffsetInRecord = 74, LogOnWidth = 5;
constexpr int LogOffOffsetInRecord = 80, LogOffWidth = 5;

// One call, as the BBS wrote it. Raw keeps all 86 bytes, so the reserved bytes
// travel unchanged when a delete moves records.
struct CallerRecord {
  std::array<std::uint8_t, CallerRecordSize> Raw{};
  std::string Name;         // string[35] at 0
  std::uint16_t Speed = 0;  // at 63; 0 a local log-on
  std::string Date;         // string[8] at 65, MM-DD-YY
  std::string LogOn;        // string[5] at 74, HH:MM
  std::string LogOff;       // string[5] at 80, HH:MM
};

// What a speed of 0 (a log-on at the BBS's own console) is shown as.
inline constexpr const char* LocalSpeedText = "LOCAL";

// The speed as the list shows it: LOCAL for 0, else the number.
std::string SpeedText(std::uint16_t speed);

// Parses a record from its 86 bytes (length bytes cut to their fields).
CallerRecord ParseCallerRecord(const std::uint8_t* bytes);

// What a read of the file found: its last whole records (at most CallerSlots,
// in file order), the file record number (from 0) of the first of them, the
// file's size, and the bytes of a trailing piece shorter than a record.
// Unsettled: the file was gone, held no whole record, or was cut under the read
// (then it counts as empty), as in the middle of the BBS's rewrite.
struct LastCallers {
  std::vector<CallerRecord> Records;
  std::int64_t FirstRecord = 0;
  std::int64_t Size = 0;
  std::vector<std::uint8_t> Tail;
  FileFailure Failure;
  bool Unsettled = false;
};

// Reads the last callers from the SLCALLER.BBS at the path (a native name). A
// read that met the file in the middle of a rewrite is made again a moment later
// (ReadSettled); what the file holds then is taken, a gone one as a failed open.
LastCallers ReadLastCallers(const std::string& name);

}  // namespace bbs
