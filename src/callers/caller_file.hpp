// The last-callers file SLCALLER.BBS and the table loaded from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace callers {

constexpr int CallerRecordSize = 86;
constexpr int CallerSlots = 15;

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

// Slots 1..15 (index 0 unused); the loaded records fill the last CallerCount slots.
inline std::array<CallerRecord, CallerSlots + 1> CallerTable{};
inline int CallerCount = 0;

// Parses a record from its 86 bytes (length bytes cut to their fields).
CallerRecord ParseCallerRecord(const std::uint8_t* bytes);

// Fills CallerTable and CallerCount from the node's SLCALLER.BBS. A file of more
// than 15 whole records loads its last 15.
void LoadCallers();

// Asks for Del and removes the selected caller from the file. Refuses, reloads and
// redraws when the file no longer holds what was loaded or another program holds
// a lock on it; a file that cannot be written gets a message and is left alone.
void DeleteCaller();

// The selected caller: the record in slot 16 - SelectedRow.
const CallerRecord& SelectedCaller();

// The node's last-callers file: NodeDirectory followed by SLCALLER.BBS.
std::string CallerFileName();

}  // namespace callers
