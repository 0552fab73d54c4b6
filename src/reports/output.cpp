#include "reports/output.hpp"

#include <cerrno>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/files.hpp"

namespace reports {
namespace {

void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool PlainNumber(const std::string& field) {
  const std::size_t digits = field.starts_with('-') ? 1 : 0;
  return field.size() > digits &&
         field.find_first_not_of("0123456789", digits) == std::string::npos;
}

// A spreadsheet takes a cell that begins with = + - @ (or a TAB or CR before one)
// for a formula. Such a cell, and one that begins with ' itself, gets a ' in
// front, so a reader gets the exact text back by taking one ' off every cell
// that begins with one. A plain number, negative too, is left as it is.
bool NeedsGuard(const std::string& field) {
  return !field.empty() && std::string_view("=+-@\t\r'").find(field.front()) != std::string::npos &&
         !PlainNumber(field);
}

bool NeedsQuotes(const std::string& field) {
  if (field.empty()) return false;
  return field.find_first_of("\",\r\n") != std::string::npos || field.front() == ' ' ||
         field.back() == ' ';
}

}  // namespace

void PutRecord(Output& out, std::string_view record) {
  out.Pending.append(record);
  if (out.Pending.size() >= OutputBlock) WriteOut(out);
}

bool WriteOut(Output& out) {
  if (!out.WriteReason.empty()) return false;
  auto refused = [&out] {
    out.WriteReason = std::strerror(errno);
    out.ReaderGone = errno == EPIPE;
  };
  if (!out.Pending.empty() &&
      std::fwrite(out.Pending.data(), 1, out.Pending.size(), out.Stream) != out.Pending.size())
    refused();
  out.Pending.clear();
  if (out.WriteReason.empty() && std::fflush(out.Stream) != 0) refused();
  return out.WriteReason.empty();
}

int Finish(Output& out) {
  if (WriteOut(out)) return Printed;
  ErrorLine(out,
            platform::RuntimeErrorLine(WriteFailed, "writing", "standard output", out.WriteReason));
  return WriteFailed;
}

int Fail(Output& out, const bbs::FileFailure& failure) {
  WriteOut(out);
  ErrorLine(out, platform::RuntimeErrorLine(failure.Code, failure.Operation, failure.File,
                                            failure.Reason));
  return failure.Code;
}

int Nothing(Output& out, const std::string& message) {
  ErrorLine(out, "tov: " + message);
  return NothingToReport;
}

void ErrorLine(Output& out, const std::string& line) {
  std::fprintf(out.Errors, "%s\n", platform::Printable(line).c_str());
  std::fflush(out.Errors);
}

std::string Utf8(std::string_view pc) {
  std::string text;
  text.reserve(pc.size());
  for (char c : pc) AppendUtf8(text, platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return text;
}

std::string Shown(const Output& out, std::string_view pc) {
  if (!out.Cp437) return Utf8(pc);
  std::string bytes(pc);
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return bytes;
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
  std::string row;
  bool first = true;
  for (const std::string& given : fields) {
    if (!first) row += ',';
    first = false;
    const std::string field = NeedsGuard(given) ? "'" + given : given;
    if (!NeedsQuotes(field)) {
      row += field;
      continue;
    }
    row += '"';
    for (char c : field) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  return row + "\r\n";
}

nlohmann::json JsonText(std::string_view pc) {
  return Utf8(pc);
}

nlohmann::json JsonOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

std::string Dump(const nlohmann::json& value) {
  return value.dump();
}

nlohmann::json JsonFailure(const bbs::FileFailure& failure) {
  return {{"code", failure.Code},
          {"operation", failure.Operation},
          {"file", platform::Printable(failure.File)},
          {"reason", failure.Reason}};
}

}  // namespace reports
