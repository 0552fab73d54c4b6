// One reading of ERRORS.LOG for its viewer, and the lines the BBS appends to it
// read on from where that reading ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bbs/error_log.hpp"
#include "bbs/failure.hpp"
#include "platform/watch.hpp"
#include "viewers/line_list.hpp"

namespace viewers {

// Where a reading of the file ended, for the next one to go on from there.
struct ErrorLogEnd {
  bool Known = false;       // false: the file must be read again whole
  std::int64_t Offset = 0;  // just after the last line end read
  bool AfterCr = false;     // that end was a CR: an LF right after it belongs to it
  std::string Before;       // the bytes before Offset as read (at most 256), to see them unchanged
  bool HalfLine = false;    // the newest line has no line end yet: it is read again next time
  bbs::ErrorSummary SummaryBefore;  // the summary without that half line
};

// One reading of the file: its lines (ended by one empty trailing line), the
// window over them and the summary. The list is held by pointer, so that a
// reading made while the BBS writes can take the place of the one on view at once.
struct ErrorLogText {
  std::unique_ptr<LineList> List = std::make_unique<LineList>();
  LineWindow Window;
  bbs::ErrorSummary Summary;
  platform::FileStamp Stamp;  // of the file just before it was read
  ErrorLogEnd End;
};

// The lines of the window's page.
constexpr int ErrorLogPage = 6;

// Reads the file whole into an empty text, the window at its end; the failure of the read.
bbs::FileFailure ReadErrorLogText(const std::string& fileName, ErrorLogText& text);

// What reading on found.
enum class AppendRead {
  Done,       // the appended lines are in the text (none, when nothing whole was added)
  ReadWhole,  // the file was not only appended to: it must be read again whole
};

// Reads what was appended to the file since the text was read (now: the file's
// stamp) into the text, when that is sure to give what a whole reading of the
// file would: the same file, grown, the bytes before the old end unchanged, no
// byte 26 in what was added. A line without its end yet is shown as the
// whole reading shows it and read again next time. The window keeps its place
// (the caller moves it); ReadWhole leaves the text as it was.
AppendRead ReadAppendedText(const std::string& fileName, const platform::FileStamp& now,
                            ErrorLogText& text);

}  // namespace viewers
