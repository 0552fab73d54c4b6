// The BBS a report reads, found as the screens find it: TARN wins over the
// directory given, then the current directory; nodes through TOV.CFG.
#pragma once

#include <string>
#include <vector>

#include "reports/output.hpp"

namespace reports {

// Sets the core's SystemDirectory (and MultiNode) from TARN or the directory
// given. Printed when the directory is there, else NothingToReport with its line.
int FindSystem(Output& out, const std::string& directory);

// The node numbers there are: 1..lines of TOV.CFG, or just 1 without it. A
// failed read of TOV.CFG is kept in failure.
std::vector<int> NodeNumbers(bbs::FileFailure& failure);

// Sets the core's NodeDirectory to node `number`. Printed; UsageError for a node
// TOV.CFG does not have; NothingToReport when its directory is missing; a failed
// read of TOV.CFG ends with its code. The message lines are written, but for a
// missing directory when quiet.
int OpenNode(Output& out, int number, bool quiet = false);

// What a check of a data file found: a regular file that opens for reading, its size.
struct FileCheck {
  bool Found = false;
  std::int64_t Size = 0;
};
FileCheck CheckFile(const std::string& name);

// The failure of opening a data file that is there (no permission, not a
// regular file); none for one that opens or is not there at all.
bbs::FileFailure OpenRefusal(const std::string& path);

// "NAME not found: PATH" (or "NAME is empty: PATH") for a data file that is not
// there to read; NothingToReport. One that is there but cannot be opened ends
// with its run-time error line and DOS code instead.
int NotFound(Output& out, const std::string& shortName, const std::string& path);

// A usage error: "tov REPORT: message; see tov REPORT --help"; UsageError.
int Usage(Output& out, const std::string& message);

}  // namespace reports
