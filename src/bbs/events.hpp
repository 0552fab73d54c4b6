// The BBS's activity as typed events: each node's SYSTEM.LOG and ERRORS.LOG and
// the system's NEWUSER.ASW, read in blocks (never whole) and read on from where
// the reading stopped when a file grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "bbs/dos_lines.hpp"
#include "bbs/failure.hpp"
#include "bbs/system_log.hpp"
#include "bbs/text_search.hpp"
#include "platform/clock.hpp"

namespace bbs {

enum class EventKind {
  Logon,
  Logoff,
  MessageEntered,
  MessageDeleted,
  Download,
  Upload,
  PrivateUpload,
  SysopPaged,
  Other,
  Error,
  NewUser,
};
constexpr int EventKindCount = 11;

// The kind's name in the reports ("logon", "message_entered", ...).
const char* KindName(EventKind kind);

// The kind of a name; false when it names none.
bool KindOfName(std::string_view name, EventKind& kind);

// One event. Texts are PC text as the file holds them; Date and Time are the
// converted values, empty when the line's own text cannot be read as one.
struct Event {
  int Node = 0;  // 0: of the whole system (NEWUSER.ASW)
  EventKind Kind = EventKind::Other;
  std::string DateText;  // SYSTEM.LOG DD-Mon-YY, ERRORS.LOG MM-DD-YY, as written
  std::string TimeText;  // HH:MM (ERRORS.LOG HH:MM:SS), as written
  std::string Date;      // YYYY-MM-DD
  std::string Time;      // HH:MM or HH:MM:SS
  std::string Caller;    // the name of the visit the line belongs to; empty outside one
  std::string Line;      // the line as read (at most EventLineLength characters)
  std::string Speed;     // logon: "at 14400 baud", "at the local console"
  std::string FileName;  // download, upload, private_upload
  std::string FileSize;  // download, upload, private_upload: "112 KB"
  std::string Message;   // error: the "Error" line's text
  std::string Module;    // error: the "Module" line's text
  VisitCounts Counts;    // what the viewer's six counters count for this line
};

// The part of a line the events keep and classify, as the viewer stores lines.
constexpr std::size_t EventLineLength = 255;

// What an event reader reads.
enum class EventSource { SystemLog, ErrorLog, NewUsers };

// The state of the SYSTEM.LOG block rule between lines.
struct VisitState {
  bool AfterOpening = false;  // the last line was an opening line that opens a visit line
  bool InVisit = false;       // a visit block is open
  std::string Caller;
  std::string Offline;  // "<Caller> offline", the log-off line's text
  int Cut = 14;
  // The last date text converted: a log's lines come a day at a time.
  std::string LastDateText, LastDate;
};

// An ERRORS.LOG entry being gathered: its date line, then its lines up to the next.
struct ErrorEntry {
  bool HasError = false;  // a "V" line came: the entry counts as an error
  Event Pending;
  std::string DateText, TimeText;  // of the last date line
};

// Reads one file into events, and reads on when it grows. The caller tells a
// file cut below Offset or replaced (another inode) and calls RestartEvents.
struct EventReader {
  EventSource Source = EventSource::SystemLog;
  int Node = 0;
  std::string FileName;      // a native name
  platform::DateTime Today;  // the day two-digit years are read against
  std::int64_t Offset = 0;   // the bytes of the file read so far
  LineCutter Cutter;
  VisitState Visit;
  ErrorEntry Entry;
  std::unordered_set<std::string> NamesSeen;  // NEWUSER.ASW
  int LinesToSkip = 0;                        // a reading begun within the file: see StartEventsAt
  // The bytes before this offset are known to hold no byte 26: a reading begun
  // further on looks through the rest first, for no byte after a byte 26 is text.
  std::int64_t CheckedBefore = 0;
  Event Scratch;  // the SYSTEM.LOG event handed on, filled anew for each line
  // SYSTEM.LOG for a report that counts: its events carry only the kind, the
  // converted date and time, the caller and the counts (no line, texts as
  // written, speed or file), and a line of kind Other is no event.
  bool Brief = false;
  // SYSTEM.LOG for one caller's visits: the blocks are searched for the name and
  // lines are cut and worked out only from where it is; the events handed on
  // are those of the caller's visits (a visit line of theirs to the end of its
  // block), and now and then one of another line that holds the name.
  std::string OnlyCaller;
  bool InCallersVisit = false;  // the lines are in a visit of OnlyCaller
};

using TakeEvent = std::function<void(const Event& event)>;

// A reader of the file at the start.
EventReader MakeEventReader(EventSource source, int node, const std::string& fileName,
                            const platform::DateTime& today);

// Reads from Offset to the file's present end; the events of the whole lines
// are handed to take in file order, a half-written last line is held back. The
// failure of the open or a read, if any: the events before it are handed on.
FileFailure ReadOnEvents(EventReader& reader, const TakeEvent& take);

// Reads the next block from Offset (at most one); false when none was there
// to read (the file's present end, the text's end, or a failure, then kept in
// failure). The events of its whole lines are handed to take.
bool ReadEventBlock(EventReader& reader, const TakeEvent& take, FileFailure& failure);

// The file is read whole: the line held back and an ERRORS.LOG entry still
// open become events.
void FinishEvents(EventReader& reader, const TakeEvent& take);

// Begins the reading at a byte offset within the file (its end part, for a
// look at the newest calls without reading the whole log): the bytes up to the
// first line end there are no whole line and are left out, and the line after
// them only tells the block rule whether the next line follows an opening line.
// The bytes before the offset are looked through for a byte 26 at the first
// read (a text that ended before the offset gives no events), unless the
// caller sets CheckedBefore from FindTextEnd.
void StartEventsAt(EventReader& reader, std::int64_t offset);

// Where the text of a file of `size` bytes ends: the offset of its first byte
// 26, else its size; the failure of the open or a read, if any.
FileFailure FindTextEnd(const std::string& fileName, std::int64_t size, std::int64_t& end);

// The reading ends where the file ends now, as the reports read: an
// ERRORS.LOG entry still open becomes its event, but a last line without its
// end stays held back, for it may be a line the BBS is still writing.
void EndOpenEntry(EventReader& reader, const TakeEvent& take);

// Forgets what was read, for a file that was cut or replaced.
void RestartEvents(EventReader& reader);

// The events of one SYSTEM.LOG line, moving the block rule on (for tests and
// for readers of lines that come from elsewhere).
Event SystemLogEvent(VisitState& visit, int node, std::string_view line,
                     const platform::DateTime& today);

// A DD-Mon-YY text as YYYY-MM-DD (the two-digit year as the user view's age
// reads it); empty when it is no such date.
std::string LogIsoDate(std::string_view date, const platform::DateTime& today);

// The name in a visit line: the text after the date and time up to " online".
std::string VisitName(std::string_view visitLine);

}  // namespace bbs
