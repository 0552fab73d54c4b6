// The BBS a report reads: the directory given, else TARN, else the current
// directory (the screens let TARN win; a report names its BBS itself); nodes
// through TOV.CFG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bbs/config.hpp"
#include "reports/output.hpp"

namespace reports {

// Sets the core's SystemDirectory (and MultiNode) from the directory given, or
// TARN without one. Printed when the directory is there, else NothingToReport
// with its line. A TOV.CFG that is there but cannot be opened counts as one, so
// reading its nodes ends with its run-time error.
int FindSystem(Output& out, const std::string& directory);

// The node numbers there are: 1..lines of TOV.CFG, or just 1 without it. A
// failed read of TOV.CFG is kept in failure.
std::vector<int> NodeNumbers(bbs::FileFailure& failure);

// Sets the core's NodeDirectory to node `number`. Printed; UsageError for a node
// TOV.CFG does not have; NothingToReport when its directory is missing (then
// NodeDirectory names it, empty for an empty line, for a follower to wait for it); a failed
// read of TOV.CFG ends with its code. The message lines are written, but for a
// missing directory or line when quiet (a failed read is always told).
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

// Node 1's CONFIG.BBS, for what a report takes from it (the new-user level, the
// BBS's and sysop's names): none when the node or the file is missing, empty
// or gone (nothing to take); a file that cannot be read is reported (Fail) and
// its status returned.
int ReadFirstNodeConfig(Output& out, std::optional<bbs::BbsConfig>& config);

// A path as the messages name it: a relative one with the current directory in
// front, so a report run without a directory says where it looked.
std::string WherePath(const std::string& path);

// "NAME not found: PATH" (or "NAME is empty: PATH") for a data file that is not
// there to read; NothingToReport. One that is there but cannot be opened ends
// with its run-time error line and DOS code instead.
int NotFound(Output& out, const std::string& shortName, const std::string& path);

// A usage error: "tov REPORT: message; see tov REPORT --help"; UsageError.
int Usage(Output& out, const std::string& message);

}  // namespace reports
