// The system log visit viewer: the caller's call in SYSTEM.LOG with its counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/system_log.hpp"

namespace viewers {

// The visit keys and the block's lines are the core's.
using bbs::CutColumn;
using bbs::LogDate;
using bbs::MinuteBefore;
using bbs::ReformatLine;
using bbs::TimeToMinutes;

// The counts of a visit block are the core's.
using bbs::CountLine;
using bbs::VisitCounts;

// The counts line on row 22.
void ShowVisitCounts(const VisitCounts& counts);

// A count, in high intensity unless it is 0.
void WriteCount(std::uint64_t count);

}  // namespace viewers
