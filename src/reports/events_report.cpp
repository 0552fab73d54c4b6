// tov events: the events of the nodes' SYSTEM.LOG and ERRORS.LOG and of
// NEWUSER.ASW, merged by date and time as they are read (a block of each file
// at a time, never a whole file), and with --follow the events the BBS writes
// from then on, each line written out as it comes.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "bbs/state.hpp"
#include "platform/files.hpp"
#include "platform/follow.hpp"
#include "platform/watch.hpp"
#include "reports/activity.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// The moment an event is ordered by, "YYYY-MM-DD HH:MM" (shorter without a
// time, empty before the first date), in the order of its text. A text of at
// most 16 bytes and no byte 0 is held as its bytes in two big-endian numbers:
// the merge compares a moment with every stream's for each event, and two
// numbers cost less than a string. Any other is kept as its text.
class Moment {
 public:
  void Set(std::string_view date, std::string_view time) {
    char bytes[16] = {};
    const std::size_t size = date.size() + 1 + time.size();
    Exact = size <= sizeof bytes && std::memchr(date.data(), 0, date.size()) == nullptr &&
            std::memchr(time.data(), 0, time.size()) == nullptr;
    Text.clear();
    if (!Exact) {
      Text.append(date);
      Text += ' ';
      Text.append(time);
      High = Low = 0;
      return;
    }
    std::memcpy(bytes, date.data(), date.size());
    bytes[date.size()] = ' ';
    std::memcpy(bytes + date.size() + 1, time.data(), time.size());
    High = BigEndian(bytes);
    Low = BigEndian(bytes + 8);
  }
  friend bool operator<(const Moment& a, const Moment& b) {
    if (a.Exact && b.Exact) return a.High != b.High ? a.High < b.High : a.Low < b.Low;
    char bytesA[16], bytesB[16];
    return a.View(bytesA) < b.View(bytesB);
  }

 private:
  static std::uint64_t BigEndian(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  }
  // The text, for a comparison with a moment kept as its text.
  std::string_view View(char (&bytes)[16]) const {
    if (!Exact) return Text;
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<char>(High >> (56 - 8 * i));
      bytes[8 + i] = static_cast<char>(Low >> (56 - 8 * i));
    }
    std::size_t size = 0;
    while (size < sizeof bytes && bytes[size] != 0) ++size;
    return std::string_view(bytes, size);
  }
  std::uint64_t High = 0, Low = 0;  // the empty text
  bool Exact = true;
  std::string Text;  // when not Exact
};

// One file's events in the merge: those read and not yet written, each with
// the moment it is ordered by.
// The events waiting in a stream: a ring whose slots are filled again in
// place, so their texts keep their room and a gigabyte of log is written
// without an allocation an event. Where the report's records are made of the
// event alone (JSON), a slot holds its record, made as it is read, instead of
// a copy of the event: a record is one stretch of bytes to copy, an event a
// dozen strings.
struct EventQueue {
  struct Slot {
    Moment When;
    // Unless made into its record; made for the slot's first event, and filled
    // again in place after: a slot for a record holds no dozen empty strings.
    std::unique_ptr<bbs::Event> Event;
    std::size_t At = 0, Size = 0;  // its record in Records
  };
  std::vector<Slot> Slots;
  std::size_t Head = 0, Count = 0;
  OutputBuffer Records;  // of the waiting events, emptied when none waits

  bool empty() const { return Count == 0; }
  Slot& front() { return Slots[Head]; }
  const Slot& front() const { return Slots[Head]; }
  std::string_view Record(const Slot& slot) const {
    return std::string_view(Records.data() + slot.At, slot.Size);
  }
  void pop_front() {
    Head = (Head + 1) % Slots.size();
    if (--Count == 0) Records.clear();
  }
  // The waiting events in the order of their moments (stable: a file's order
  // stays among equal moments).
  void SortByMoment() {
    std::rotate(Slots.begin(), Slots.begin() + static_cast<std::ptrdiff_t>(Head), Slots.end());
    Head = 0;
    std::stable_sort(Slots.begin(), Slots.begin() + static_cast<std::ptrdiff_t>(Count),
                     [](const Slot& a, const Slot& b) { return a.When < b.When; });
  }
  Slot& push_back(const Moment& moment) {
    if (Count == Slots.size()) {
      // Full: the ring grows, its slots put in order from the head.
      std::rotate(Slots.begin(), Slots.begin() + static_cast<std::ptrdiff_t>(Head), Slots.end());
      Head = 0;
      Slots.resize(std::max<std::size_t>(4, Slots.size() * 2));
    }
    Slot& slot = Slots[(Head + Count) % Slots.size()];
    slot.When = moment;
    ++Count;
    return slot;
  }
};

struct EventStream {
  bbs::EventReader Reader;
  EventQueue Queue;
  bool Done = false;          // read to its end (a whole reading)
  Moment LastMoment;          // an event without a date keeps its place behind the one before
  platform::FileStamp Stamp;  // following: the file's last look, taken before it was read on
  std::string Before;         // following: the bytes before the reading's offset, as read
};

// Following, the bytes kept from before the reading's offset: a file cut and
// written again past its old end on the same inode is told by them.
constexpr std::int64_t BeforeKept = 256;

// The bytes before offset as the file holds them now (fewer when it is shorter).
std::string BytesBefore(const std::string& fileName, std::int64_t offset) {
  const std::int64_t from = std::max<std::int64_t>(0, offset - BeforeKept);
  std::string bytes(static_cast<std::size_t>(offset - from), '\0');
  platform::File file;
  std::string reason;
  std::size_t done = 0;
  if (bytes.empty() || platform::TryOpen(fileName, platform::OpenMode::ReadOnly, file) != 0)
    return {};
  if (platform::TryReadAt(file, from, bytes.data(), bytes.size(), done, reason) != 0) done = 0;
  platform::CloseQuietly(file);
  bytes.resize(done);
  return bytes;
}

struct Filter {
  bool Kinds[bbs::EventKindCount] = {};
  bool AllKinds = true;
  std::string Since;

  bool Wanted(const bbs::Event& e) const {
    if (!AllKinds && !Kinds[static_cast<int>(e.Kind)]) return false;
    return Since.empty() || (!e.Date.empty() && e.Date >= Since);
  }
};

// The kinds of every --kind, each given separated by commas; the command line
// puts the --kind given again on lines of their own.
bool ParseKinds(const std::string& text, Filter& filter, std::string& wrong) {
  if (text.empty()) return true;
  filter.AllKinds = false;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find_first_of(",\n", at);
    const std::string name = text.substr(at, comma == std::string::npos ? comma : comma - at);
    bbs::EventKind kind{};
    if (!bbs::KindOfName(name, kind)) {
      wrong = name;
      return false;
    }
    filter.Kinds[static_cast<int>(kind)] = true;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

std::string OrNone(const std::string& text) {
  return text.empty() ? "?" : text;
}

std::string TextLine(const Output& out, const bbs::Event& e) {
  std::string line = RightAligned(std::to_string(e.Node), 4) + "  " + Padded(OrNone(e.Date), 10) +
                     " " + Padded(OrNone(e.Time.substr(0, 5)), 5) + "  " +
                     Padded(bbs::KindName(e.Kind), 15) + "  ";
  // Appended piece by piece: g++ 12 at -O3 takes "[" + text for an overlapping copy.
  if (!e.Caller.empty()) {
    line += '[';
    line += Shown(out, e.Caller);
    line += "] ";
  }
  line += Shown(out, e.Line);
  line += LineEnd(out);
  return line;
}

std::string CsvLine(const bbs::Event& e) {
  return CsvRowOf({std::to_string(e.Node), bbs::KindName(e.Kind), e.Date, Utf8(e.DateText), e.Time,
                   Utf8(e.TimeText), Utf8(e.Caller), Utf8(e.Line), Utf8(e.Speed), Utf8(e.FileName),
                   Utf8(e.FileSize), Utf8(e.Message), Utf8(e.Module)});
}

// The kinds' names, measured once rather than for every event.
const std::array<std::string_view, bbs::EventKindCount>& KindNames() {
  static const auto names = [] {
    std::array<std::string_view, bbs::EventKindCount> all;
    for (std::size_t i = 0; i < all.size(); ++i)
      all[i] = bbs::KindName(static_cast<bbs::EventKind>(i));
    return all;
  }();
  return names;
}

// The room an event's JSON object takes beside its texts: every key, quote,
// comma and null, and the node number.
constexpr std::size_t EventJsonFixedRoom = 256;

// The event as a JSON object, its members in sorted order as nlohmann writes
// them, written straight into the report's buffer in one stretch of room: the
// events of a gigabyte of log are too many to build a JSON value for each, or
// to ask for room member by member.
void PutEventJson(OutputBuffer& pending, const bbs::Event& e) {
  using K = bbs::EventKind;
  const bool transfer = e.Kind == K::Download || e.Kind == K::Upload || e.Kind == K::PrivateUpload;
  const bool error = e.Kind == K::Error, logon = e.Kind == K::Logon;
  std::size_t room = EventJsonFixedRoom + JsonTextRoom(e.Caller.size()) +
                     JsonTextRoom(e.DateText.size()) + JsonTextRoom(e.Line.size()) +
                     JsonTextRoom(e.TimeText.size()) + e.Date.size() + e.Time.size();
  if (transfer) room += JsonTextRoom(e.FileName.size()) + JsonTextRoom(e.FileSize.size());
  if (error) room += JsonTextRoom(e.Message.size()) + JsonTextRoom(e.Module.size());
  if (logon) room += JsonTextRoom(e.Speed.size());
  char* const start = pending.Room(room);
  char* to = start;
  // The keys are constants: copies of a known length, no call.
  auto bytes = [&]<std::size_t N>(const char(&text)[N]) {
    std::memcpy(to, text, N - 1);
    to += N - 1;
  };
  auto text = [&](std::string_view pc) { to = PutJsonTextAt(to, pc); };
  auto textOrNull = [&](std::string_view pc) {
    if (pc.empty())
      bytes("null");
    else
      text(pc);
  };
  // A converted value (digits, '-' and ':') needs no escapes.
  auto plain = [&](std::string_view value) {
    if (value.empty()) return bytes("null");
    *to++ = '"';
    std::memcpy(to, value.data(), value.size());
    to += value.size();
    *to++ = '"';
  };
  bytes("{\"caller\":");
  textOrNull(e.Caller);
  bytes(",\"date\":");
  plain(e.Date);
  bytes(",\"date_text\":");
  text(e.DateText);
  if (transfer) {
    bytes(",\"file\":");
    textOrNull(e.FileName);
  }
  bytes(",\"kind\":\"");
  const std::string_view kind = KindNames()[static_cast<std::size_t>(e.Kind)];
  std::memcpy(to, kind.data(), kind.size());
  to += kind.size();
  bytes("\",\"line\":");
  text(e.Line);
  if (error) {
    bytes(",\"message\":");
    text(e.Message);
    bytes(",\"module\":");
    text(e.Module);
  }
  bytes(",\"node\":");
  to = std::to_chars(to, to + 16, e.Node).ptr;
  if (transfer) {
    bytes(",\"size_text\":");
    textOrNull(e.FileSize);
  }
  if (logon) {
    bytes(",\"speed_text\":");
    text(e.Speed);
  }
  bytes(",\"time\":");
  plain(e.Time);
  bytes(",\"time_text\":");
  text(e.TimeText);
  bytes("}");
  pending.Used(static_cast<std::size_t>(to - start));
}

struct Writer {
  Output& Out;
  bool Lines = false;  // JSON Lines
  std::uint64_t Count = 0;
  const EventSink* Sink = nullptr;  // the events go there instead, once Live
  bool Live = false;                // following: past the files' ends at the start

  void Begin() {
    if (Sink) return;
    if (Out.Kind == Format::Csv)
      PutRecord(Out, CsvRowOf({"node", "kind", "date", "date_text", "time", "time_text", "caller",
                               "line", "speed_text", "file", "size_text", "message", "module"}));
    if (Out.Kind == Format::Json && !Lines) PutRecord(Out, "{\"events\":[\n");
  }
  void Put(const bbs::Event& e) {
    if (Sink) {
      if (Live) {
        // Made where the records are made, handed over, and taken back: nothing
        // goes to standard output while the events go to the sink.
        const std::size_t start = Out.Pending.size();
        PutEventJson(Out.Pending, e);
        Sink->Take(e, std::string_view(Out.Pending.data() + start, Out.Pending.size() - start));
        Out.Pending.Truncate(start);
      }
      ++Count;
      return;
    }
    switch (Out.Kind) {
      case Format::Text:
        PutRecord(Out, TextLine(Out, e));
        break;
      case Format::Csv:
        PutRecord(Out, CsvLine(e));
        break;
      case Format::Json:
        BeginJson();
        PutEventJson(Out.Pending, e);
        EndJson();
        break;
    }
    ++Count;
  }
  // The event's record is made of the event alone: it may be made beforehand.
  bool Records() const { return !Sink && Out.Kind == Format::Json; }
  // An event's record made beforehand (Records).
  void PutRecordOf(std::string_view json) {
    BeginJson();
    Out.Pending.Append(json);
    EndJson();
    ++Count;
  }
  void BeginJson() {
    if (!Lines && Count != 0) PutBytes(Out, ",\n");
  }
  void EndJson() {
    if (Lines) {
      *Out.Pending.Room(1) = '\n';
      Out.Pending.Used(1);
    }
    EndRecord(Out);
  }
  void End() {
    if (Sink) return;
    if (Out.Kind == Format::Json && !Lines) PutRecord(Out, std::string(Count ? "\n" : "") + "]}\n");
  }
};

// An event read: written at once when its stream is the only one (no merge to
// wait for, and no copy), else queued.
void Push(EventStream& stream, const Filter& filter, Writer& writer, bool direct,
          const bbs::Event& e) {
  if (direct) {  // no moment to order by
    if (filter.Wanted(e)) writer.Put(e);
    return;
  }
  if (!e.Date.empty()) stream.LastMoment.Set(e.Date, std::string_view(e.Time).substr(0, 5));
  if (!filter.Wanted(e)) return;
  EventQueue& queue = stream.Queue;
  EventQueue::Slot& slot = queue.push_back(stream.LastMoment);
  if (writer.Records()) {
    slot.At = queue.Records.size();
    PutEventJson(queue.Records, e);
    slot.Size = queue.Records.size() - slot.At;
  } else {
    if (!slot.Event) slot.Event = std::make_unique<bbs::Event>();
    *slot.Event = e;
  }
}

// Reads blocks until an event waits or the file is read; a failure is kept.
void Fill(EventStream& stream, const Filter& filter, bool follow, Writer& writer, bool direct,
          bbs::FileFailure& failure) {
  // NEWUSER.ASW is read to its end and its events sorted by their moment: a BBS
  // may write it in any order (the demo writes it newest first), and it holds
  // one event a user, so what is collected is bounded by the user count.
  const bool collect = stream.Reader.Source == bbs::EventSource::NewUsers;
  if (collect) direct = false;
  auto take = [&](const bbs::Event& e) { Push(stream, filter, writer, direct, e); };
  const std::size_t queued = stream.Queue.Count;
  while ((collect || stream.Queue.empty()) && !stream.Done) {
    if (bbs::ReadEventBlock(stream.Reader, take, failure)) continue;
    if (failure && follow && failure.Operation == "opening") {
      failure = {};  // not there (yet, or for a moment): looked for again at the next change
    } else if (failure) {
      return;
    }
    // A half-written line waits for the rest; following, an open error entry too.
    if (!follow) bbs::EndOpenEntry(stream.Reader, take);
    stream.Done = true;
    if (follow) stream.Before = BytesBefore(stream.Reader.FileName, stream.Reader.Offset);
  }
  if (collect && stream.Queue.Count != queued) stream.Queue.SortByMoment();
}

// Writes the events merged: each time the stream whose next event is the
// oldest (the first of equals in the order of the streams).
bbs::FileFailure Merge(std::vector<EventStream>& streams, const Filter& filter, bool follow,
                       Writer& writer) {
  bbs::FileFailure failure;
  const bool direct = streams.size() == 1;
  for (EventStream& s : streams) {
    Fill(s, filter, follow, writer, direct, failure);
    if (failure) return failure;
  }
  for (;;) {
    // Following, a stop or a reader gone ends the backlog too.
    if (follow && (platform::StopAsked() || writer.Out.ReaderGone)) return failure;
    EventStream* oldest = nullptr;
    for (EventStream& s : streams)
      if (!s.Queue.empty() && (!oldest || s.Queue.front().When < oldest->Queue.front().When))
        oldest = &s;
    if (!oldest) return failure;
    const EventQueue::Slot& next = oldest->Queue.front();
    if (writer.Records())
      writer.PutRecordOf(oldest->Queue.Record(next));
    else
      writer.Put(*next.Event);
    oldest->Queue.pop_front();
    Fill(*oldest, filter, follow, writer, direct, failure);
    if (failure) return failure;
  }
}

// A look at each file: one cut below what was read, another file in its
// place, or one whose bytes before the old end are no longer those read (cut
// and written again, perhaps past its old end, on the same inode) is read again
// from its start, and all its events are printed again: what the BBS wrote in
// place of the old content is not known to be the old events. NEWUSER.ASW
// keeps the names it has given, so a rewritten list prints its new users only.
// A file gone, or no regular file for now, is looked for again each time.
void LookAgain(std::vector<EventStream>& streams) {
  for (EventStream& s : streams) {
    const platform::FileStamp now = platform::StampOf(s.Reader.FileName);
    if (now.Regular && now == s.Stamp) continue;  // nothing new: no reading at all
    s.Done = false;
    if (!now.Regular) continue;
    const bool replaced =
        s.Stamp.Regular && (now.Inode != s.Stamp.Inode || now.Device != s.Stamp.Device);
    if (replaced || now.Size < s.Reader.Offset ||
        BytesBefore(s.Reader.FileName, s.Reader.Offset) != s.Before) {
      std::unordered_set<std::string> names = std::move(s.Reader.NamesSeen);
      bbs::RestartEvents(s.Reader);
      s.Reader.NamesSeen = std::move(names);
      s.Before.clear();
    }
    s.Stamp = now;
  }
}

// Goes on printing what the BBS writes until a stop signal or a closed pipe.
int Follow(Output& out, std::vector<EventStream>& streams, const Filter& filter, Writer& writer) {
  std::vector<std::string> files;
  for (const EventStream& s : streams) files.push_back(s.Reader.FileName);
  platform::StartFollowing(files);
  writer.Live = true;
  if (writer.Sink) writer.Sink->Following();
  int status = Printed;
  while (!platform::StopAsked()) {
    if (!WriteOut(out)) {
      // The reader went away: the end, not a failure. Any other refusal is one.
      if (!out.ReaderGone) status = Finish(out);
      break;
    }
    const platform::OutputState output = platform::WaitForChange();
    if (output == platform::OutputState::ReaderGone) break;
    if (output == platform::OutputState::Closed) {
      out.WriteReason = std::strerror(EBADF);
      status = Finish(out);
      break;
    }
    LookAgain(streams);
    if (const bbs::FileFailure failure = Merge(streams, filter, true, writer)) {
      status = Fail(out, failure);
      break;
    }
  }
  platform::EndFollowing();
  if (status == Printed) {
    writer.End();
    // A reader that went away has had all it will take; another refusal fails.
    if (!WriteOut(out) && !out.ReaderGone) status = Finish(out);
  }
  return status;
}

// Adds the file's reading. One not there is left out (followed, it is waited
// for); one there that cannot be opened (a FIFO or a directory in its place,
// no permission) ends the report with its run-time error, as in the other
// reports. Once followed, a file that is no regular file counts as gone.
bbs::FileFailure AddStream(std::vector<EventStream>& streams, bbs::EventSource source, int node,
                           const std::string& file, const platform::DateTime& today, bool follow) {
  if (!CheckFile(file).Found) {
    if (bbs::FileFailure refusal = OpenRefusal(file)) return refusal;
    if (!follow) return {};
  }
  EventStream stream;
  stream.Reader = bbs::MakeEventReader(source, node, file, today);
  stream.Stamp = platform::StampOf(file);
  streams.push_back(std::move(stream));
  return {};
}

}  // namespace

int EventsReport(Output& out, const Request& request) {
  Filter filter;
  std::string wrong;
  if (!ParseKinds(request.Kinds, filter, wrong))
    return Usage(out, wrong.empty() ? std::string("--kind: an empty kind between commas")
                                    : "--kind: no such kind: " + Utf8(wrong));
  if (!ValidDay(request.Since)) return Usage(out, "--since takes a day as YYYY-MM-DD");
  filter.Since = request.Since;
  std::vector<int> nodes;
  int status = NodesAsked(out, request.Node, request.AllNodes, nodes);
  if (status != Printed) return status;
  std::vector<EventStream> streams;
  bool anyLog = false;
  for (int node : nodes) {
    status = OpenNode(out, node, request.AllNodes);
    if (request.AllNodes && status == NothingToReport) {
      // Followed, a node whose directory is not there yet is watched for its files.
      if (!request.Follow || bbs::NodeDirectory.empty()) continue;
    } else if (status != Printed) {
      return status;
    }
    const std::string log = bbs::NodeFile("SYSTEM.LOG");
    const bool found = CheckFile(log).Found;
    // Followed too: a node without its log at the start is no BBS to wait for.
    if (!request.AllNodes && !found) return NotFound(out, "SYSTEM.LOG", log);
    anyLog = anyLog || found;
    for (const auto& [source, file] :
         {std::pair{bbs::EventSource::SystemLog, log},
          std::pair{bbs::EventSource::ErrorLog, bbs::NodeFile("ERRORS.LOG")}})
      if (const bbs::FileFailure failure =
              AddStream(streams, source, node, file, out.Today, request.Follow))
        return Fail(out, failure);
  }
  // No BBS there: said as tov stats says it (one missing later is waited for).
  if (!anyLog) return Nothing(out, "no SYSTEM.LOG on any node");
  if (const bbs::FileFailure failure =
          AddStream(streams, bbs::EventSource::NewUsers, 0, bbs::SystemFile("NEWUSER.ASW"),
                    out.Today, request.Follow))
    return Fail(out, failure);
  // Followed, a stop signal or a closed pipe while the backlog is written ends it as later.
  if (request.Follow)
    platform::HandleStops();
  else
    WriteBehind(out);  // a log of gigabytes makes hundreds of megabytes of events
  Writer writer{out, request.Lines};
  writer.Sink = request.Sink;
  writer.Begin();
  bbs::FileFailure failure = Merge(streams, filter, request.Follow, writer);
  if (failure) return Fail(out, failure);
  if (request.Follow) return Follow(out, streams, filter, writer);
  writer.End();  // no events is a report too: the empty document
  return Finish(out);
}

}  // namespace reports
