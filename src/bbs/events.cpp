// Events are worked out line by line as the blocks of a file stream through
// one buffer, so a log of gigabytes needs no more memory than a small one, and
// a reader that stopped at the end of a growing file goes on from its offset.
#include "bbs/events.hpp"

#include <array>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bbs/dates.hpp"
#include "bbs/error_log.hpp"
#include "bbs/new_user_answers.hpp"
#include "bbs/user_facts.hpp"
#include "platform/files.hpp"

namespace bbs {
namespace {

constexpr std::size_t EventBlockSize = 128 * 1024;
// A look for byte 26 alone copies the bytes once and looks at them once: larger blocks.
constexpr std::size_t EndOfTextBlockSize = 1024 * 1024;
constexpr std::size_t StampLength = 15;  // "DD-Mon-YY HH:MM"

constexpr std::array<const char*, EventKindCount> KindNames = {
    "logon",          "logoff",      "message_entered", "message_deleted", "download", "upload",
    "private_upload", "sysop_paged", "other",           "error",           "new_user"};

// The first place of text in line, npos when it is not there: looked for 16
// bytes a step by its first and last bytes together. For a text that begins
// with a space (" online"): a search byte by byte for the first would stop at
// every word. A text that begins with a rare byte is found sooner by Contains.
std::size_t FindSpaced(std::string_view line, std::string_view text) {
  const char* at = FindText(line.data(), line.data() + line.size(), text);
  return at ? static_cast<std::size_t>(at - line.data()) : std::string_view::npos;
}

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

std::string_view TrimmedLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  text = TrimmedLeft(text);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// HH:MM:SS when it is a time of day; else empty.
std::string ValidSecondsTime(const std::string& time) {
  if (time.size() != 8 || time[5] != ':' || !Digits(time.substr(6))) return {};
  if (time[6] > '5' || ValidTime(time.substr(0, 5)).empty()) return {};
  return time;
}

// The text behind a line's date and time, or the whole line without them.
std::string_view TextOfLine(std::string_view line, bool stamped) {
  return TrimmedLeft(stamped ? line.substr(StampLength) : line);
}

// ValidTime's rule without making a string: HH:MM of a time of day.
bool TimeOfDay(std::string_view time) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (time.size() != 5 || time[2] != ':' || !digit(time[0]) || !digit(time[1]) || !digit(time[3]) ||
      !digit(time[4]))
    return false;
  return (time[0] - '0') * 10 + (time[1] - '0') <= 23 && time[3] <= '5';
}

// A line that begins with "DD-Mon-YY HH:MM": the texts kept, the values converted.
bool TakeStamp(Event& event, std::string_view line, const platform::DateTime& today) {
  if (line.size() < StampLength || line[2] != '-' || line[6] != '-' || line[9] != ' ' ||
      line[12] != ':')
    return false;
  event.DateText.assign(line.substr(0, 9));
  event.TimeText.assign(line.substr(10, 5));
  event.Date = LogIsoDate(event.DateText, today);
  event.Time = ValidTime(event.TimeText);
  return true;
}

// As TakeStamp, the date of the line before converted once for all its day's
// lines; brief, without the texts as written.
bool TakeStamp(Event& event, std::string_view line, const platform::DateTime& today,
               VisitState& visit, bool brief) {
  if (line.size() < StampLength || line[2] != '-' || line[6] != '-' || line[9] != ' ' ||
      line[12] != ':')
    return false;
  const std::string_view date = line.substr(0, 9), time = line.substr(10, 5);
  if (!brief) {
    event.DateText.assign(date);
    event.TimeText.assign(time);
  }
  if (visit.LastDateText.size() != 9 || std::memcmp(visit.LastDateText.data(), date.data(), 9)) {
    visit.LastDateText.assign(date);
    visit.LastDate = LogIsoDate(date, today);
  }
  event.Date = visit.LastDate;
  event.Time.clear();
  if (TimeOfDay(time)) event.Time.assign(time);
  return true;
}

// The file name and size text behind the keyword of a transfer line:
// "Download: HLUTIL12.ZIP (112 KB)".
void TakeTransfer(Event& event, std::string_view text, std::string_view keyword) {
  std::size_t at = text.find(keyword);
  if (at == std::string_view::npos) return;
  text.remove_prefix(at + keyword.size());
  if (text.empty() || text.front() != ':') return;
  text = TrimmedLeft(text.substr(1));
  const std::size_t space = text.find(' ');
  event.FileName.assign(text.substr(0, space));
  if (space == std::string_view::npos) return;
  text = TrimmedLeft(text.substr(space));
  if (!text.starts_with('(')) return;
  const std::size_t close = text.find(')');
  if (close != std::string_view::npos) event.FileSize.assign(text.substr(1, close - 1));
}

// The kind by the viewer's counters; one line may raise several counters, the
// kind is the first of them in this order.
EventKind KindOfCounts(const VisitCounts& counts) {
  if (counts.MessagesEntered) return EventKind::MessageEntered;
  if (counts.MessagesDeleted) return EventKind::MessageDeleted;
  if (counts.PrivateUploads) return EventKind::PrivateUpload;
  if (counts.Uploads) return EventKind::Upload;
  if (counts.Downloads) return EventKind::Download;
  if (counts.SysopPages) return EventKind::SysopPaged;
  return EventKind::Other;
}

void TakeTransferOfKind(Event& event, std::string_view text) {
  switch (event.Kind) {
    case EventKind::Download:
      TakeTransfer(event, text, "Download");
      break;
    case EventKind::Upload:
      TakeTransfer(event, text, "Upload");
      break;
    case EventKind::PrivateUpload:
      TakeTransfer(event, text, "Pvt upld");
      break;
    default:
      break;
  }
}

// "online at 14400 baud, node 1" gives "at 14400 baud".
std::string SpeedOf(std::string_view line) {
  std::size_t at = FindSpaced(line, " online");
  std::string_view rest = Trimmed(line.substr(at + 7));
  return std::string(Trimmed(rest.substr(0, rest.find(", node"))));
}

// --- SYSTEM.LOG ----------------------------------------------------------------

// Empties a text only when it holds something: most of an event's texts stay
// empty line after line, and looking costs less than writing.
void Empty(std::string& text) {
  if (!text.empty()) text.clear();
}

// Empties an event for the next line, keeping what its texts have room for:
// a log of millions of lines is read without an allocation a line. The line
// and the stamp are left: every line sets its line, and takes its stamp or
// forgets the last.
void Forget(Event& event) {
  // Each by name: a table of their addresses, read back at once, stalls on
  // every line.
  event.Kind = EventKind::Other;
  Empty(event.Caller);
  Empty(event.Speed);
  Empty(event.FileName);
  Empty(event.FileSize);
  Empty(event.Message);
  Empty(event.Module);
  event.Counts = VisitCounts{};
}

void ForgetStamp(Event& event) {
  for (std::string* text : {&event.DateText, &event.TimeText, &event.Date, &event.Time})
    text->clear();
}

// CountLine's six conditions in one pass over the line: each counter's word is
// looked for only where a byte could begin it, not once a word.
void CountLineFast(VisitCounts& counts, std::string_view line) {
  bool message = false, download = false, upload = false, privateUpload = false, paged = false;
  const char* const data = line.data();
  const std::size_t size = line.size();
  auto at = [&](std::size_t i, std::string_view word) {
    return size - i >= word.size() && std::memcmp(data + i, word.data(), word.size()) == 0;
  };
  auto look = [&](std::size_t i) {
    switch (data[i]) {
      case 'M':
        message = message || at(i, "Message");
        break;
      case 'D':
        download = download || at(i, "Download");
        break;
      case 'U':
        upload = upload || at(i, "Upload");
        break;
      case 'P':
        privateUpload = privateUpload || at(i, "Pvt upld");
        break;
      case 'S':
        paged = paged || at(i, "Sysop paged");
        break;
      default:
        break;
    }
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 places a step: only where a word's first two bytes could be ("Me", "Do",
  // "Up", "Pv", "Sy", or a mix of them) is a word looked for.
  const __m128i firsts[] = {_mm_set1_epi8('M'), _mm_set1_epi8('D'), _mm_set1_epi8('U'),
                            _mm_set1_epi8('P'), _mm_set1_epi8('S')};
  const __m128i seconds[] = {_mm_set1_epi8('e'), _mm_set1_epi8('o'), _mm_set1_epi8('p'),
                             _mm_set1_epi8('v'), _mm_set1_epi8('y')};
  auto places = [&](const char* bytes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    __m128i atFirst = _mm_setzero_si128(), atSecond = _mm_setzero_si128();
    for (int k = 0; k < 5; ++k) {
      atFirst = _mm_or_si128(atFirst, _mm_cmpeq_epi8(first, firsts[k]));
      atSecond = _mm_or_si128(atSecond, _mm_cmpeq_epi8(second, seconds[k]));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(atFirst, atSecond)));
  };
  for (; size - i >= 17; i += 16)
    for (unsigned mask = places(data + i); mask != 0; mask &= mask - 1)
      look(i + static_cast<std::size_t>(std::countr_zero(mask)));
  if (i < size && size >= 17) {
    // The last step overlaps the one before (the places already looked at
    // masked off), so no byte is copied: a copy read back wide stalls the
    // load. The last byte can begin no word of two or more.
    const std::size_t last = size - 17;
    for (unsigned mask = places(data + last) & (0xFFFFu << (i - last)); mask != 0; mask &= mask - 1)
      look(last + static_cast<std::size_t>(std::countr_zero(mask)));
    i = size;
  }
#endif
  for (; i < size; ++i) look(i);
  if (message && Contains(line, "entered")) ++counts.MessagesEntered;
  if (message && Contains(line, "deleted")) ++counts.MessagesDeleted;
  if (download) ++counts.Downloads;
  if (upload) ++counts.Uploads;
  if (privateUpload) {
    ++counts.Uploads;
    ++counts.PrivateUploads;
  }
  if (paged) ++counts.SysopPages;
}

// The block rule of the viewer: a visit line is the line after an opening
// line (one that is not itself such a line) holding " online"; its block runs
// to the line that closes it (EndsBlock with the visit line's cut), that line
// included. A visit line within an open block begins a visit of its own: the
// caller there is a new one, whatever the block of the last call says. Brief:
// only what the counting reports read (kind, date, time, caller, counts), and
// false for a line that is no event of theirs (kind Other); true when the event
// is to be handed on.
bool FillSystemLogEvent(Event& event, VisitState& visit, int node, std::string_view line,
                        const platform::DateTime& today, bool brief) {
  if (brief) {  // only what a brief event carries, and its texts only when it is one
    event.Kind = EventKind::Other;
    event.Counts = VisitCounts{};
  } else {
    Forget(event);
  }
  event.Node = node;
  const bool candidate = visit.AfterOpening;
  visit.AfterOpening = !candidate && IsOpeningLine(line);
  if (candidate && FindSpaced(line, " online") != std::string_view::npos) {
    if (!brief) event.Line.assign(line);
    if (!TakeStamp(event, line, today, visit, brief)) ForgetStamp(event);
    visit.Caller = VisitName(line);
    visit.Offline.assign(visit.Caller);  // its room kept from call to call
    visit.Offline += " offline";
    visit.Cut = CutColumn(line);
    visit.InVisit = !EndsBlock(line, visit.Cut);
    event.Kind = EventKind::Logon;
    event.Caller = visit.Caller;
    if (!brief) event.Speed = SpeedOf(line);
    return true;
  }
  CountLineFast(event.Counts, line);
  event.Kind = KindOfCounts(event.Counts);
  const bool inVisit = visit.InVisit;
  if (inVisit) {
    if (event.Kind == EventKind::Other && !visit.Caller.empty() && Contains(line, visit.Offline))
      event.Kind = EventKind::Logoff;
    if (EndsBlock(line, visit.Cut)) visit.InVisit = false;
  }
  if (brief && event.Kind == EventKind::Other) return false;
  if (!brief) event.Line.assign(line);
  const bool stamped = TakeStamp(event, line, today, visit, brief);
  if (!stamped) ForgetStamp(event);
  if (brief) event.Caller.clear();
  if (!brief) TakeTransferOfKind(event, TextOfLine(line, stamped));
  if (inVisit) event.Caller = visit.Caller;
  return true;
}

void SystemLogLine(EventReader& reader, std::string_view line, const TakeEvent& take) {
  if (FillSystemLogEvent(reader.Scratch, reader.Visit, reader.Node, line, reader.Today,
                         reader.Brief))
    take(reader.Scratch);
}

// --- ERRORS.LOG ----------------------------------------------------------------

void CloseEntry(ErrorEntry& entry, const TakeEvent& take) {
  if (entry.HasError) take(entry.Pending);
  entry.HasError = false;
  entry.Pending = Event{};
}

void OpenEntry(EventReader& reader, std::string_view line) {
  ErrorEntry& entry = reader.Entry;
  entry.HasError = true;
  Event& event = entry.Pending;
  event.Node = reader.Node;
  event.Kind = EventKind::Error;
  event.Line.assign(line);
  event.DateText = entry.DateText;
  event.TimeText = entry.TimeText;
  event.Date = IsoDate(event.DateText, reader.Today);
  event.Time =
      event.TimeText.size() == 5 ? ValidTime(event.TimeText) : ValidSecondsTime(event.TimeText);
}

// The text of a "Name : text" line.
std::string FieldText(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string()
                                         : std::string(Trimmed(line.substr(colon + 1)));
}

// An entry opens at its date line; its "V" line makes it an error (as the
// viewer counts errors), the "Error" and "Module" lines after it say what and
// where. It ends at an empty line, the next date or "V" line, or the text's end.
void ErrorLogLine(EventReader& reader, std::string_view line, const TakeEvent& take) {
  ErrorEntry& entry = reader.Entry;
  if (line.empty()) return CloseEntry(entry, take);
  if (line.starts_with('D')) {
    CloseEntry(entry, take);
    const std::string date = DateText(line);
    if (date.empty()) {  // no space after the date: a date line without its time
      entry.DateText.assign(Trimmed(line.size() > 10 ? line.substr(10) : std::string_view()));
      entry.TimeText.clear();
      return;
    }
    entry.DateText.assign(Trimmed(date));
    std::string_view rest = TrimmedLeft(
        line.size() > 10 + date.size() ? line.substr(10 + date.size()) : std::string_view());
    entry.TimeText.assign(rest.substr(0, rest.find(' ')));
    return;
  }
  if (line.starts_with('V')) {
    CloseEntry(entry, take);
    return OpenEntry(reader, line);
  }
  if (!entry.HasError) return;
  if (line.starts_with("Error") && entry.Pending.Message.empty())
    entry.Pending.Message = FieldText(line);
  else if (line.starts_with("Module") && entry.Pending.Module.empty())
    entry.Pending.Module = FieldText(line);
}

// --- NEWUSER.ASW ---------------------------------------------------------------

// A block of the first layout opens with "**", the name, and "answered" with
// the date and time. A "**" line without "answered" is a note between blocks
// (the BBS's own, or the sysop's), not a new user.
void NewUserLine(EventReader& reader, std::string_view line, const TakeEvent& take) {
  if (!line.starts_with(FirstModeMarker)) return;
  std::string_view text = TrimmedLeft(line.substr(2));
  const std::size_t answered = text.find(" answered");
  if (answered == std::string_view::npos) return;
  const std::string name(Trimmed(text.substr(0, answered)));
  if (name.empty() || !reader.NamesSeen.insert(name).second) return;
  Event event;
  event.Kind = EventKind::NewUser;
  event.Caller = name;
  event.Line.assign(line);
  // "answered DD-Mon-YY HH:MM", the time left out by some versions.
  const std::string_view stamp = TrimmedLeft(text.substr(answered + 9));
  if (!TakeStamp(event, stamp, reader.Today) && stamp.size() >= 9) {
    event.DateText.assign(stamp.substr(0, 9));
    event.Date = LogIsoDate(event.DateText, reader.Today);
  }
  take(event);
}

void TakeLine(EventReader& reader, std::string_view line, const TakeEvent& take) {
  if (reader.LinesToSkip > 0) {
    if (--reader.LinesToSkip == 0) reader.Visit.AfterOpening = IsOpeningLine(line);
    return;
  }
  switch (reader.Source) {
    case EventSource::SystemLog:
      return SystemLogLine(reader, line, take);
    case EventSource::ErrorLog:
      return ErrorLogLine(reader, line, take);
    case EventSource::NewUsers:
      return NewUserLine(reader, line, take);
  }
}

// A line of a reading for one caller: outside their visits only the block rule
// is kept, unless the line may be a visit line of theirs.
void CallerLine(EventReader& reader, std::string_view line, const TakeEvent& take) {
  if (reader.LinesToSkip > 0) return TakeLine(reader, line, take);
  VisitState& visit = reader.Visit;
  if (!reader.InCallersVisit && !(visit.AfterOpening && Contains(line, reader.OnlyCaller))) {
    visit.AfterOpening = !visit.AfterOpening && IsOpeningLine(line);
    return;
  }
  SystemLogLine(reader, line, take);
  reader.InCallersVisit = visit.InVisit && visit.Caller == reader.OnlyCaller;
}

// Cuts a block for one caller: within their visits (and for a line begun in
// the block before) line by line; elsewhere on to the next place the name is,
// the block rule's state at its line worked out from the opening lines above
// it, so the lines in between are never cut. A visit line holds the name, so
// none is passed over.
void FeedCallerLines(EventReader& reader, std::string_view bytes, const TakeEvent& take) {
  LineCutter& cutter = reader.Cutter;
  if (cutter.Ended) return;
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  bool ended = false;
  if (const void* mark = std::memchr(at, 26, bytes.size())) {
    end = static_cast<const char*>(mark);
    ended = true;
  }
  auto line = [&](std::string_view text) { CallerLine(reader, text, take); };
  bool cutNext = false;  // the line at `at` holds the name: it is cut and looked at
  while (at < end) {
    if (cutNext || cutter.InLine || cutter.SkipLf || reader.InCallersVisit ||
        reader.LinesToSkip > 0) {
      const char* next = CutLine(at, end).Next;
      FeedLines(cutter, std::string_view(at, static_cast<std::size_t>(next - at)), line);
      at = next;
      cutNext = false;
      continue;
    }
    const char* hit = FindText(at, end, reader.OnlyCaller);
    const char* last = FindLastLineEnd(at, hit ? hit : end);
    const char* start = last ? last + 1 : at;
    reader.Visit.AfterOpening = IsCandidate(at, reader.Visit.AfterOpening, start);
    if (!hit && start == end && *last == '\r') cutter.SkipLf = true;
    at = start;
    cutNext = hit != nullptr;
    if (!hit && at < end) {  // the start of a line that goes on in the next block
      FeedLines(cutter, std::string_view(at, static_cast<std::size_t>(end - at)), line);
      at = end;
    }
  }
  if (ended) {
    cutter.Ended = true;
    EndOfLines(cutter, line);
  }
}

// The first byte 26 in [from, to) of an open file, read in blocks into
// buffer; `to` when there is none.
FileFailure FirstEndOfText(platform::File& file, const std::string& fileName, std::int64_t from,
                           std::int64_t to, std::vector<char>& buffer, std::int64_t& found) {
  found = to;
  while (from < to) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(to - from, static_cast<std::int64_t>(buffer.size())));
    std::size_t done = 0;
    std::string reason;
    if (int code = platform::TryReadAt(file, from, buffer.data(), want, done, reason))
      return FileFailure{code, "reading", fileName, reason};
    if (done == 0) return {};  // cut below `to` meanwhile: no more bytes before it
    if (const void* mark = std::memchr(buffer.data(), 26, done)) {
      found = from + (static_cast<const char*>(mark) - buffer.data());
      return {};
    }
    from += static_cast<std::int64_t>(done);
  }
  return {};
}

// Reads one block at Offset through an open file; false at its end or a failure.
bool ReadBlockOf(platform::File& file, std::vector<char>& buffer, EventReader& reader,
                 const TakeEvent& take, FileFailure& failure) {
  if (reader.CheckedBefore < reader.Offset) {  // begun within the file: is it still text there?
    std::int64_t mark = 0;
    failure =
        FirstEndOfText(file, reader.FileName, reader.CheckedBefore, reader.Offset, buffer, mark);
    if (failure) return false;
    if (mark < reader.Offset) {
      reader.Cutter.Ended = true;
      return false;
    }
    reader.CheckedBefore = reader.Offset;
  }
  std::size_t done = 0;
  std::string reason;
  if (int code =
          platform::TryReadAt(file, reader.Offset, buffer.data(), buffer.size(), done, reason)) {
    failure = FileFailure{code, "reading", reader.FileName, reason};
    return false;
  }
  if (done == 0) return false;
  reader.Offset += static_cast<std::int64_t>(done);
  reader.CheckedBefore = reader.Offset;  // the cutter looks for byte 26 in what it is given
  const std::string_view bytes(buffer.data(), done);
  if (reader.Source == EventSource::SystemLog && !reader.OnlyCaller.empty())
    FeedCallerLines(reader, bytes, take);
  else
    FeedLines(reader.Cutter, bytes, [&](std::string_view line) { TakeLine(reader, line, take); });
  return true;
}

}  // namespace

const char* KindName(EventKind kind) {
  return KindNames[static_cast<std::size_t>(kind)];
}

bool KindOfName(std::string_view name, EventKind& kind) {
  for (std::size_t i = 0; i < KindNames.size(); ++i)
    if (name == KindNames[i]) {
      kind = static_cast<EventKind>(i);
      return true;
    }
  return false;
}

std::string LogIsoDate(std::string_view date, const platform::DateTime& today) {
  if (date.size() != 9 || date[2] != '-' || date[6] != '-') return {};
  const std::string_view month = date.substr(3, 3);
  for (int m = 1; m <= 12; ++m)
    if (month == MonthAbbreviations[m - 1]) {
      const std::string day(date.substr(0, 2)), year(date.substr(7, 2));
      if (!Digits(day) || !Digits(year)) return {};
      return IsoDate(TwoDigits(m) + "-" + day + "-" + year, today);
    }
  return {};
}

std::string VisitName(std::string_view visitLine) {
  const bool stamped =
      visitLine.size() >= StampLength && visitLine[9] == ' ' && visitLine[12] == ':';
  std::string_view text = TextOfLine(visitLine, stamped);
  return std::string(Trimmed(text.substr(0, FindSpaced(text, " online"))));
}

Event SystemLogEvent(VisitState& visit, int node, std::string_view line,
                     const platform::DateTime& today) {
  Event event;
  FillSystemLogEvent(event, visit, node, line, today, false);
  return event;
}

EventReader MakeEventReader(EventSource source, int node, const std::string& fileName,
                            const platform::DateTime& today) {
  EventReader reader;
  reader.Source = source;
  reader.Node = node;
  reader.FileName = fileName;
  reader.Today = today;
  reader.Cutter.MaxLength = EventLineLength;
  return reader;
}

// One open for the whole reading on: a file of a gigabyte is read in blocks
// through one descriptor, so what costs is the reading, not the opening.
FileFailure ReadOnEvents(EventReader& reader, const TakeEvent& take) {
  if (reader.Cutter.Ended) return {};
  platform::File file;
  std::string reason;
  if (int code = platform::TryOpen(reader.FileName, platform::OpenMode::ReadOnly, file, reason))
    return FileFailure{code, "opening", reader.FileName, reason};
  std::vector<char> buffer(EventBlockSize);
  FileFailure failure;
  while (!reader.Cutter.Ended && ReadBlockOf(file, buffer, reader, take, failure)) {
  }
  platform::CloseQuietly(file);
  return failure;
}

bool ReadEventBlock(EventReader& reader, const TakeEvent& take, FileFailure& failure) {
  if (reader.Cutter.Ended) return false;
  platform::File file;
  std::string reason;
  if (int code = platform::TryOpen(reader.FileName, platform::OpenMode::ReadOnly, file, reason)) {
    failure = FileFailure{code, "opening", reader.FileName, reason};
    return false;
  }
  std::vector<char> buffer(EventBlockSize);
  const bool read = ReadBlockOf(file, buffer, reader, take, failure);
  platform::CloseQuietly(file);
  return read;
}

void FinishEvents(EventReader& reader, const TakeEvent& take) {
  EndOfLines(reader.Cutter, [&](std::string_view line) {
    if (reader.Source == EventSource::SystemLog && !reader.OnlyCaller.empty())
      CallerLine(reader, line, take);
    else
      TakeLine(reader, line, take);
  });
  if (reader.Source == EventSource::ErrorLog) CloseEntry(reader.Entry, take);
}

void EndOpenEntry(EventReader& reader, const TakeEvent& take) {
  if (reader.Source == EventSource::ErrorLog) CloseEntry(reader.Entry, take);
}

void StartEventsAt(EventReader& reader, std::int64_t offset) {
  RestartEvents(reader);
  reader.Offset = offset;
  reader.LinesToSkip = offset > 0 ? 2 : 0;
}

FileFailure FindTextEnd(const std::string& fileName, std::int64_t size, std::int64_t& end) {
  end = size;
  platform::File file;
  std::string reason;
  if (int code = platform::TryOpen(fileName, platform::OpenMode::ReadOnly, file, reason))
    return FileFailure{code, "opening", fileName, reason};
  std::vector<char> buffer(EndOfTextBlockSize);
  const FileFailure failure = FirstEndOfText(file, fileName, 0, size, buffer, end);
  platform::CloseQuietly(file);
  return failure;
}

void RestartEvents(EventReader& reader) {
  EventReader fresh = MakeEventReader(reader.Source, reader.Node, reader.FileName, reader.Today);
  fresh.Brief = reader.Brief;
  fresh.OnlyCaller = std::move(reader.OnlyCaller);
  reader = std::move(fresh);
}

}  // namespace bbs
