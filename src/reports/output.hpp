// Where a report goes: standard output in whole records, in one of three formats,
// and the one-line messages on standard error that end a report early.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bbs/failure.hpp"
#include "platform/clock.hpp"

namespace reports {

enum class Format { Text, Csv, Json };

// The exit statuses of a report; a file that cannot be read ends with its DOS code.
constexpr int Printed = 0;
constexpr int NothingToReport = 1;
constexpr int UsageError = 2;
constexpr int WriteFailed = 101;  // DOS: write error (standard output refused the report)

// A report in the making. Records are gathered and written out a block at a time,
// always at a record's end, so whatever reached the stream is whole records only.
struct Output {
  std::string Report;  // its name, for the usage lines
  std::FILE* Stream = stdout;
  std::FILE* Errors = stderr;
  Format Kind = Format::Text;
  bool Cp437 = false;        // text: the PC's own bytes and CR LF
  platform::DateTime Today;  // the day two-digit years are read against
  std::string Pending;       // whole records not yet written
  std::string WriteReason;   // why the stream refused them (empty: it did not)
  bool ReaderGone = false;   // refused as a pipe whose reader closed it (EPIPE)
};

// Gathered records beyond this many bytes are written out.
constexpr std::size_t OutputBlock = 64 * 1024;

// Adds one whole record (its line end included).
void PutRecord(Output& out, std::string_view record);

// Writes out what is gathered; false when the stream refused it.
bool WriteOut(Output& out);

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

// A JSON value as one piece of the document (UTF-8, no spaces).
std::string Dump(const nlohmann::json& value);

// The failure as a JSON object: code, operation, file, reason.
nlohmann::json JsonFailure(const bbs::FileFailure& failure);

// A line for standard error: control bytes escaped.
void ErrorLine(Output& out, const std::string& line);

}  // namespace reports
