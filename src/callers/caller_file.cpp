// PENDING stub: replaced by the caller-list work.
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
namespace callers {
CallerRecord ParseCallerRecord(const std::uint8_t*) { return {}; }
void LoadCallers() {}
void DeleteCaller() {}
const CallerRecord& SelectedCaller() { return CallerTable[static_cast<std::size_t>(16 - SelectedRow)]; }
}  // namespace callers
