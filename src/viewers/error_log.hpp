// The error log viewer over the node's ERRORS.LOG, with its summary line.
#pragma once

#include "bbs/error_log.hpp"

namespace viewers {

// The summary of ERRORS.LOG is the core's.
using bbs::DateText;
using bbs::ErrorSummary;
using bbs::SummarizeLine;

// Rows 21 to 24 black, row 22 blue with the summary.
void ShowErrorSummary(const ErrorSummary& summary);

}  // namespace viewers
