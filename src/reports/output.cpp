#include "reports/output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.hpp"
#include "platform/files.hpp"

namespace reports {
namespace {

// What one PC byte becomes: at most 8 bytes, copied 8 at a time.
struct Piece {
  char Bytes[8] = {};
  std::uint8_t Length = 0;
};

struct PieceTable {
  std::array<Piece, 256> Pieces;
  std::size_t Longest = 0;  // the longest piece, for the room a text needs
};

void AddUtf8(Piece& piece, char32_t c) {
  std::string bytes;
  platform::AppendUtf8(bytes, c);
  for (char byte : bytes) piece.Bytes[piece.Length++] = byte;
}

// A character inside a JSON string as nlohmann's dump() writes it (no
// ensure_ascii): quote and backslash escaped, the controls below 32 as their
// short escapes or \u00xx in lower case, everything else as its UTF-8.
void AddJson(Piece& piece, char32_t c) {
  auto add = [&](std::string_view text) {
    for (char byte : text) piece.Bytes[piece.Length++] = byte;
  };
  switch (c) {
    case '"':
      return add("\\\"");
    case '\\':
      return add("\\\\");
    case '\b':
      return add("\\b");
    case '\f':
      return add("\\f");
    case '\n':
      return add("\\n");
    case '\r':
      return add("\\r");
    case '\t':
      return add("\\t");
    default:
      break;
  }
  if (c >= 0x20) return AddUtf8(piece, c);
  constexpr std::string_view Hex = "0123456789abcdef";
  add("\\u00");
  add(Hex.substr(c >> 4, 1));
  add(Hex.substr(c & 0xF, 1));
}

template <typename Make>
PieceTable MakeTable(Make make) {
  PieceTable table;
  for (unsigned byte = 0; byte < 256; ++byte) {
    make(table.Pieces[byte], static_cast<std::uint8_t>(byte));
    table.Longest = std::max<std::size_t>(table.Longest, table.Pieces[byte].Length);
  }
  return table;
}

// Made at start-up (the code page's table is a constant, and no report runs
// before main), so the conversions look nothing up but the table itself.
const PieceTable Utf8Table = MakeTable(
    [](Piece& piece, std::uint8_t byte) { AddUtf8(piece, platform::Cp437ToUnicode(byte)); });
const PieceTable JsonTable = MakeTable(
    [](Piece& piece, std::uint8_t byte) { AddJson(piece, platform::Cp437ToUnicode(byte)); });
const PieceTable ShownTable = MakeTable([](Piece& piece, std::uint8_t byte) {
  piece.Bytes[0] = byte < 32 || byte == 127 ? '?' : static_cast<char>(byte);
  piece.Length = 1;
});

// Eight bytes at once (the bit tricks are exact for "some byte is"): true when
// all of them are printable ASCII (32-126), which every table gives back as they
// are; for JSON also neither quote nor backslash.
constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t Highs = 0x8080808080808080;

constexpr std::uint64_t SomeZero(std::uint64_t v) {
  return (v - Ones) & ~v & Highs;
}

template <bool Json>
bool PlainAscii(std::uint64_t w) {
  std::uint64_t bad = (w & Highs) | ((w - Ones * 0x20) & ~w & Highs) | SomeZero(w ^ (Ones * 0x7F));
  if constexpr (Json) bad |= SomeZero(w ^ (Ones * '"')) | SomeZero(w ^ (Ones * '\\'));
  return bad == 0;
}

// The room converting `size` bytes may take (8 more: pieces are copied whole).
std::size_t RoomFor(const PieceTable& table, std::size_t size) {
  return size * table.Longest + sizeof(Piece::Bytes);
}

#if defined(__SSE2__)
// The same for sixteen bytes: signed, printable ASCII is above 31 and not 127.
template <bool Json>
bool PlainAscii16(const char* from) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  __m128i bad = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(127));
  if constexpr (Json)
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
  const __m128i good = _mm_andnot_si128(bad, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(31)));
  return _mm_movemask_epi8(good) == 0xFFFF;
}
#endif

// Converts pc into `to` (with RoomFor bytes of room); the end of what it wrote.
// Plain ASCII, nearly all of a BBS's text, is copied as it is, sixteen (or
// eight) bytes a step. The last step of a text as long as a step is taken
// overlapping the one before when it is plain: plain bytes come out as they
// went in, so their copies land where the ones before put them.
template <bool Json>
char* Convert(const PieceTable& table, std::string_view pc, char* to) {
  const char* from = pc.data();
  const char* const begin = from;
  const char* const end = from + pc.size();
  auto one = [&](char byte) {
    const Piece& piece = table.Pieces[static_cast<std::uint8_t>(byte)];
    std::memcpy(to, piece.Bytes, sizeof piece.Bytes);
    to += piece.Length;
  };
#if defined(__SSE2__)
  constexpr std::ptrdiff_t Wide = 16;
  for (; end - from >= Wide; from += Wide) {
    if (PlainAscii16<Json>(from)) {
      std::memcpy(to, from, Wide);
      to += Wide;
    } else {
      for (int i = 0; i < Wide; ++i) one(from[i]);
    }
  }
  if (from != end && end - begin >= Wide && PlainAscii16<Json>(end - Wide)) {
    std::memcpy(to - (from - (end - Wide)), end - Wide, Wide);
    return to + (end - from);
  }
#endif
  for (; end - from >= 8; from += 8) {
    std::uint64_t w;
    std::memcpy(&w, from, sizeof w);
    if (PlainAscii<Json>(w)) {
      std::memcpy(to, from, sizeof w);
      to += sizeof w;
    } else {
      for (int i = 0; i < 8; ++i) one(from[i]);
    }
  }
  if (from != end && end - begin >= 8) {
    std::uint64_t w;
    std::memcpy(&w, end - 8, sizeof w);
    if (PlainAscii<Json>(w)) {
      std::memcpy(to - (from - (end - 8)), end - 8, sizeof w);
      return to + (end - from);
    }
  }
  for (; from != end; ++from) one(*from);
  return to;
}

template <bool Json>
void PutConverted(Output& out, const PieceTable& table, std::string_view pc) {
  char* start = out.Pending.Room(RoomFor(table, pc.size()));
  out.Pending.Used(static_cast<std::size_t>(Convert<Json>(table, pc, start) - start));
}

template <bool Json>
void AppendConverted(std::string& text, const PieceTable& table, std::string_view pc) {
  const std::size_t old = text.size();
  text.resize(old + RoomFor(table, pc.size()));
  char* start = text.data() + old;
  text.resize(old + static_cast<std::size_t>(Convert<Json>(table, pc, start) - start));
}

// nlohmann's dump() makes a serializer (and looks up the locale) for every value;
// the report keeps one for the whole run, writing into a string kept with it.
// The reports never set a locale, so the one looked up once stays right.
class DumpTarget : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  std::string Text;
  void write_character(char c) override { Text.push_back(c); }
  void write_characters(const char* s, std::size_t length) override { Text.append(s, length); }
};

struct RunSerializer {
  std::shared_ptr<DumpTarget> Target = std::make_shared<DumpTarget>();
  nlohmann::detail::serializer<nlohmann::json> Writer{Target, ' '};
};

// The value as dump() writes it; valid until the next call.
const std::string& Dumped(const nlohmann::json& value) {
  thread_local RunSerializer serializer;
  serializer.Target->Text.clear();
  serializer.Writer.dump(value, false, false, 0);
  return serializer.Target->Text;
}

// The text between its quotes; as an element of an array of lines, after a
// comma (but for the first) and before a line end.
template <bool Element>
void PutQuoted(Output& out, std::string_view pc, bool first = true) {
  char* const start = out.Pending.Room(RoomFor(JsonTable, pc.size()) + 4);
  char* to = start;
  if (Element && !first) *to++ = ',';
  *to++ = '"';
  to = Convert<true>(JsonTable, pc, to);
  *to++ = '"';
  if (Element) *to++ = '\n';
  out.Pending.Used(static_cast<std::size_t>(to - start));
}

// A decimal number as a spreadsheet reads one: -5, -5.5, -.5, -1e3.
bool PlainNumber(const std::string& field) {
  std::size_t at = field.starts_with('-') ? 1 : 0;
  auto digits = [&] {
    const std::size_t from = at;
    while (at < field.size() && field[at] >= '0' && field[at] <= '9') ++at;
    return at - from;
  };
  std::size_t mantissa = digits();
  if (at < field.size() && field[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < field.size() && (field[at] == 'e' || field[at] == 'E')) {
    ++at;
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == field.size();
}

// A spreadsheet takes a cell that begins with = + - @ (or a TAB or CR before one)
// for a formula. Such a cell, and one that begins with ' itself, gets a ' in
// front, so a reader gets the exact text back by taking one ' off every cell
// that begins with one. A plain number, negative too, is left as it is.
bool NeedsGuard(const std::string& field) {
  return !field.empty() && std::string_view("=+-@\t\r'").find(field.front()) != std::string::npos &&
         !PlainNumber(field);
}

}  // namespace

void OutputBuffer::Grow(std::size_t n) {
  // A block and its last record fit without growing again.
  const std::size_t capacity = std::max({Size + n, 2 * Capacity, 2 * OutputBlock});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (Size > 0) std::memcpy(data.get(), Data.get(), Size);
  Data = std::move(data);
  Capacity = capacity;
}

void PutRecord(Output& out, std::string_view record) {
  out.Pending.Append(record);
  EndRecord(out);
}

void PutUtf8(Output& out, std::string_view pc) {
  PutConverted<false>(out, Utf8Table, pc);
}

void PutShown(Output& out, std::string_view pc) {
  PutConverted<false>(out, out.Cp437 ? ShownTable : Utf8Table, pc);
}

void PutJsonText(Output& out, std::string_view pc) {
  PutQuoted<false>(out, pc);
}

std::size_t JsonTextRoom(std::size_t size) {
  return RoomFor(JsonTable, size) + 2;
}

char* PutJsonTextAt(char* to, std::string_view pc) {
  *to++ = '"';
  to = Convert<true>(JsonTable, pc, to);
  *to++ = '"';
  return to;
}

void PutJsonTextLine(Output& out, std::string_view pc, bool first) {
  PutQuoted<true>(out, pc, first);
  EndRecord(out);
}

void PutJson(Output& out, const nlohmann::json& value) {
  out.Pending.Append(Dumped(value));
}

void PutShownLine(Output& out, std::string_view pc) {
  const PieceTable& table = out.Cp437 ? ShownTable : Utf8Table;
  char* start = out.Pending.Room(RoomFor(table, pc.size()) + 2);
  char* to = Convert<false>(table, pc, start);
  if (out.Cp437) *to++ = '\r';
  *to++ = '\n';
  out.Pending.Used(static_cast<std::size_t>(to - start));
  EndRecord(out);
}

void PutLineEnd(Output& out) {
  char* to = out.Pending.Room(2);
  if (out.Cp437) *to++ = '\r';
  *to = '\n';
  out.Pending.Used(out.Cp437 ? 2 : 1);
}

void AppendUtf8(std::string& text, std::string_view pc) {
  AppendConverted<false>(text, Utf8Table, pc);
}

void AppendJsonText(std::string& text, std::string_view pc) {
  text += '"';
  AppendConverted<true>(text, JsonTable, pc);
  text += '"';
}

namespace {

// Writes the bytes and flushes the stream; the reason of a refusal, if any.
void WriteBytes(std::FILE* stream, OutputBuffer& bytes, std::string& reason, bool& gone) {
  auto refused = [&] {
    reason = std::strerror(errno);
    gone = errno == EPIPE;
  };
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
    refused();
  bytes.clear();
  if (reason.empty() && std::fflush(stream) != 0) refused();
}

}  // namespace

// The block handed over and the writer's verdict, under one lock: the report's
// thread fills Pending while this one writes Handed.
struct WritingBehind {
  std::mutex Lock;
  std::condition_variable Changed;
  std::FILE* Stream = nullptr;
  OutputBuffer Handed;
  bool Busy = false;  // Handed waits to be written
  bool Stop = false;
  std::string Reason;
  bool Gone = false;
  std::thread Writer;

  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
      Changed.wait(lock, [this] { return Busy || Stop; });
      if (!Busy) return;
      lock.unlock();
      std::string reason;
      bool gone = false;
      WriteBytes(Stream, Handed, reason, gone);
      lock.lock();
      if (Reason.empty()) {
        Reason = reason;
        Gone = gone;
      }
      Busy = false;
      Changed.notify_all();
    }
  }
  ~WritingBehind() {
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Stop = true;
    }
    Changed.notify_all();
    if (Writer.joinable()) Writer.join();
  }
};

namespace {

// Waits until the block handed over is written; its refusal, if any, becomes the report's.
void Settle(Output& out, std::unique_lock<std::mutex>& lock) {
  WritingBehind& behind = *out.Behind;
  behind.Changed.wait(lock, [&] { return !behind.Busy; });
  if (out.WriteReason.empty() && !behind.Reason.empty()) {
    out.WriteReason = behind.Reason;
    out.ReaderGone = behind.Gone;
  }
}

void Settle(Output& out) {
  if (!out.Behind) return;
  std::unique_lock<std::mutex> lock(out.Behind->Lock);
  Settle(out, lock);
}

}  // namespace

void WriteBehind(Output& out) {
  auto behind = std::make_shared<WritingBehind>();
  behind->Stream = out.Stream;
  try {
    behind->Writer = std::thread([raw = behind.get()] { raw->Run(); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: written as it comes, as ever
  }
  out.Behind = std::move(behind);
  out.Block = 8 * OutputBlock;
}

bool WriteOut(Output& out) {
  if (!out.WriteReason.empty()) return false;
  if (out.Captured) {
    out.Captured->append(out.Pending.data(), out.Pending.size());
    out.Pending.clear();
    return true;
  }
  if (!out.Behind) {
    WriteBytes(out.Stream, out.Pending, out.WriteReason, out.ReaderGone);
    return out.WriteReason.empty();
  }
  std::unique_lock<std::mutex> lock(out.Behind->Lock);
  Settle(out, lock);
  if (!out.WriteReason.empty()) {
    out.Pending.clear();
    return false;
  }
  if (out.Pending.empty()) return true;
  std::swap(out.Pending, out.Behind->Handed);
  out.Behind->Busy = true;
  out.Behind->Changed.notify_all();
  return true;
}

int Finish(Output& out) {
  WriteOut(out);
  Settle(out);
  if (out.WriteReason.empty()) return Printed;
  ErrorLine(out,
            platform::RuntimeErrorLine(WriteFailed, "writing", "standard output", out.WriteReason));
  return WriteFailed;
}

int Fail(Output& out, const bbs::FileFailure& failure) {
  WriteOut(out);
  Settle(out);
  ErrorLine(out, platform::RuntimeErrorLine(failure.Code, failure.Operation, failure.File,
                                            failure.Reason));
  return failure.Code;
}

int Nothing(Output& out, const std::string& message) {
  ErrorLine(out, "tov: " + message);
  return NothingToReport;
}

void ErrorLine(Output& out, const std::string& line) {
  if (out.CapturedErrors) {
    *out.CapturedErrors += platform::Printable(line) + "\n";
    return;
  }
  std::fprintf(out.Errors, "%s\n", platform::Printable(line).c_str());
  std::fflush(out.Errors);
}

std::string Utf8(std::string_view pc) {
  std::string text;
  AppendUtf8(text, pc);
  return text;
}

std::string Shown(const Output& out, std::string_view pc) {
  std::string text;
  AppendConverted<false>(text, out.Cp437 ? ShownTable : Utf8Table, pc);
  return text;
}

const char* LineEnd(const Output& out) {
  return out.Cp437 ? "\r\n" : "\n";
}

std::string Padded(std::string_view pc, std::size_t width) {
  std::string text(pc);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string CsvRow(std::initializer_list<std::string> fields) {
  // A row of one empty field would be a blank line, which readers skip.
  if (fields.size() == 1 && fields.begin()->empty()) return "\"\"\r\n";
  std::size_t room = 2;
  for (const std::string& given : fields) room += 2 * given.size() + 4;
  std::string row;
  row.reserve(room);
  bool first = true;
  for (const std::string& given : fields) {
    if (!first) row += ',';
    first = false;
    // The guard goes in front in place: the field is quoted as the guarded text
    // would be (its front is then the ', never a space).
    const bool guard = NeedsGuard(given);
    const bool quotes = !given.empty() && (given.find_first_of("\",\r\n") != std::string::npos ||
                                           (!guard && given.front() == ' ') || given.back() == ' ');
    if (quotes) row += '"';
    if (guard) row += '\'';
    if (!quotes) {
      row += given;
      continue;
    }
    for (std::size_t at = 0; at < given.size();) {
      const std::size_t quote = std::min(given.find('"', at), given.size());
      row.append(given, at, quote - at);
      if (quote < given.size()) row += "\"\"";
      at = quote + 1;
    }
    row += '"';
  }
  row += "\r\n";
  return row;
}

nlohmann::json JsonText(std::string_view pc) {
  return Utf8(pc);
}

nlohmann::json JsonOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

std::string Dump(const nlohmann::json& value) {
  return Dumped(value);
}

nlohmann::json JsonFailure(const bbs::FileFailure& failure) {
  return {{"code", failure.Code},
          {"operation", failure.Operation},
          {"file", platform::Printable(failure.File)},
          {"reason", failure.Reason}};
}

}  // namespace reports
