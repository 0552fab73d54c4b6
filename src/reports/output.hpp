// Where a report goes: standard output in whole records, in one of three formats,
// and the one-line messages on standard error that end a report early.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bbs/failure.hpp"
#include "platform/clock.hpp"

namespace reports {

enum class Format { Text, Csv, Json };

// The texts of an ANSI bulletin's SAUCE record, PC bytes (empty: spaces).
struct SauceFields {
  std::string Title, Author, Group;
};

// The exit statuses of a report; a file that cannot be read ends with its DOS code.
constexpr int Printed = 0;
constexpr int NothingToReport = 1;
constexpr int UsageError = 2;
constexpr int WriteFailed = 101;  // DOS: write error (standard output refused the report)

// The bytes gathered for standard output: grown as needed, never shrunk during
// the run, and written into directly by the converters below (no zeroing, no
// string built per record).
class OutputBuffer {
 public:
  const char* data() const { return Data.get(); }
  std::size_t size() const { return Size; }
  bool empty() const { return Size == 0; }
  void clear() { Size = 0; }
  void Truncate(std::size_t n) {
    if (n < Size) Size = n;
  }
  // Room for at least n more bytes; Used(k) then counts the k written into it.
  char* Room(std::size_t n) {
    if (Capacity - Size < n) Grow(n);
    return Data.get() + Size;
  }
  void Used(std::size_t n) { Size += n; }
  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    Used(bytes.size());
  }

 private:
  void Grow(std::size_t n);
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;
  std::size_t Capacity = 0;
};

// Gathered records beyond this many bytes are written out.
constexpr std::size_t OutputBlock = 64 * 1024;

struct WritingBehind;  // the thread that writes a report's blocks: see WriteBehind

// A report in the making. Records are gathered and written out a block at a time,
// always at a record's end, so whatever reached the stream is whole records only.
struct Output {
  std::string Report;  // its name, for the usage lines
  std::FILE* Stream = stdout;
  std::FILE* Errors = stderr;
  Format Kind = Format::Text;
  bool Cp437 = false;                     // text: the PC's own bytes and CR LF
  bool Ansi = false;                      // text as an ANSI bulletin (with Cp437 set)
  SauceFields Sauce;                      // the bulletin's title, author and group
  platform::DateTime Today;               // the day two-digit years are read against
  OutputBuffer Pending;                   // whole records not yet written
  std::string WriteReason;                // why the stream refused them (empty: it did not)
  bool ReaderGone = false;                // refused as a pipe whose reader closed it (EPIPE)
  std::size_t Block = OutputBlock;        // gathered records beyond this are written out
  std::shared_ptr<WritingBehind> Behind;  // set by WriteBehind
  // When set, the report is gathered here instead of written to the streams
  // (the web server serves the same bytes).
  std::string* Captured = nullptr;
  std::string* CapturedErrors = nullptr;
};

// From now on the gathered blocks (of a megabyte) are written out by a thread
// of their own while the report makes the next ones: for a report of hundreds
// of megabytes into a file. WriteOut then hands the block over, and tells a
// refusal of the block before it; Finish and Fail wait until all is written.
// Not for a report that follows files (it needs each write done when it returns).
void WriteBehind(Output& out);

// Writes out what is gathered; false when the stream refused it.
bool WriteOut(Output& out);

// Adds one whole record (its line end included).
void PutRecord(Output& out, std::string_view record);

// A record put together in place, piece by piece: the Put pieces below, then
// EndRecord. Nothing may write out in between (WriteOut, Finish, Fail), so what
// reaches the stream stays whole records.
inline void PutBytes(Output& out, std::string_view bytes);
void PutUtf8(Output& out, std::string_view pc);          // as Utf8
void PutShown(Output& out, std::string_view pc);         // as Shown
void PutJsonText(Output& out, std::string_view pc);      // as Dump(JsonText(pc))
void PutJson(Output& out, const nlohmann::json& value);  // as Dump(value)
void PutLineEnd(Output& out);                            // as LineEnd
inline void EndRecord(Output& out);

// For a record of many texts written in one stretch of Room: the room the JSON
// string of `size` PC bytes may take (its quotes included), and the string
// written at `to`, which has that room; the end of what was written.
std::size_t JsonTextRoom(std::size_t size);
char* PutJsonTextAt(char* to, std::string_view pc);

// A whole record of the text format: the line as Shown, then the line end.
void PutShownLine(Output& out, std::string_view pc);

// A whole record of a JSON array of lines: the line as a JSON string on a line
// of its own, after a comma but for the first.
void PutJsonTextLine(Output& out, std::string_view pc, bool first);

inline void PutBytes(Output& out, std::string_view bytes) {
  out.Pending.Append(bytes);
}

// The record is whole: a full block is written out.
inline void EndRecord(Output& out) {
  if (out.Pending.size() >= out.Block) WriteOut(out);
}

// The same conversions onto the end of a string.
void AppendUtf8(std::string& text, std::string_view pc);
void AppendJsonText(std::string& text, std::string_view pc);

// The report is complete: writes out the rest. Printed, or WriteFailed with the
// run-time error line.
int Finish(Output& out);

// Stops a report at a failed file operation: the whole records gathered so far
// are written out, then the run-time error line; the failure's DOS code.
int Fail(Output& out, const bbs::FileFailure& failure);

// Nothing to report: one line "tov: <message>" on standard error; NothingToReport.
int Nothing(Output& out, const std::string& message);

// PC text (code page 437) as UTF-8, each byte as its glyph on the PC screen
// (1-31 and 127 as their symbols, 0 as a space).
std::string Utf8(std::string_view pc);

// PC text as the text format writes it: UTF-8, or with --cp437 the PC's bytes
// with control bytes (0-31, 127) as "?", so a bulletin never carries a control.
std::string Shown(const Output& out, std::string_view pc);

// The line end of the text format: LF, or CR LF with --cp437.
const char* LineEnd(const Output& out);

// PC text padded with spaces to width characters (never cut).
std::string Padded(std::string_view pc, std::size_t width);

// Text with spaces in front up to width characters.
std::string RightAligned(const std::string& text, std::size_t width);

// One CSV row (RFC 4180): fields of UTF-8, quoted where they hold a quote, a
// comma, a CR or LF (or start or end with a space); ends in CR LF. A field that
// begins with = + - @ TAB CR or ' (but a plain number) gets a ' in front, so a
// spreadsheet never takes a caller's name for a formula.
std::string CsvRow(std::initializer_list<std::string> fields);

// PC text as a JSON string (UTF-8).
nlohmann::json JsonText(std::string_view pc);

// A converted value, or null when there is none (an empty text).
nlohmann::json JsonOrNull(const std::string& text);

// A JSON value as one piece of the document (UTF-8, no spaces): nlohmann's
// dump(), through one serializer kept for the whole run.
std::string Dump(const nlohmann::json& value);

// The failure as a JSON object: code, operation, file, reason.
nlohmann::json JsonFailure(const bbs::FileFailure& failure);

// A line for standard error: control bytes escaped.
void ErrorLine(Output& out, const std::string& line);

}  // namespace reports
