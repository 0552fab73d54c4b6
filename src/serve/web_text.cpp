// Escaping and decoding for the web server, each byte judged by explicit rules
// (no byte of a caller's name reaches the page or a lookup unchecked).
#include "serve/web_text.hpp"

#include <cstdint>
#include <vector>

namespace serve {
namespace {

// Gives the digit's value, or -1 for a character that is no hex digit, so callers must test the
// sign before using it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII ranges are spelled out, so the result does not depend on the locale. EncodeUrlPart leaves
// these bytes as they are, and WellFormedToken builds its alphabet on them.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Yields one part more than there are separators, empty ones included: "a//b" gives "a", "" and
// "b", and an empty text gives one empty part. The parts are views into text, which must outlive
// them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

// Works in one pass, so the "&" of an inserted entity is not escaped again. Both quote characters
// are replaced, so the result also fits inside a quoted attribute.
std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 8);
  for (char c : text) switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  return escaped;
}

std::string EncodeUrlPart(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // Without the cast a byte above 0x7F could be negative where char is signed, and the shift
    // would index outside Hex. Byte 0xC3 becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 15];
    }
  }
  return encoded;
}

// True for well-formed UTF-8 without control characters; tab, line breaks and NUL are refused too.
// An empty text passes.
bool CleanUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) return false;
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only start overlong forms and leads above 0xF4 exceed U+10FFFF, so they
    // get length 0, as does a stray continuation byte.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the lead's payload bits; each later byte adds six. C3 A9 gives 3, then 3 * 64 + 0x29 =
    // 0xE9.
    std::uint32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs this length. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as a second spelling of "/".
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x80 && code <= 0x9F) return false;  // the C1 controls
    i += length;
  }
  return true;
}

// Decodes once only: "%2541" becomes "%41", not "A". Null for a broken escape or for a result
// CleanUtf8 refuses.
std::optional<std::string> DecodeUrlPart(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      decoded += ' ';
    } else {
      decoded += text[i];
    }
  }
  // Checked after decoding, because escapes can hide control bytes ("%00") or spell one character
  // in several pieces ("%C3%A9").
  if (!CleanUtf8(decoded)) return std::nullopt;
  return decoded;
}

std::optional<Target> ParseTarget(std::string_view raw, unsigned& refusal, std::string* reason) {
  // Set before any check, so each plain return below reports 400 and the general reason. Both keep
  // these values on success too, so only the returned optional tells the outcome.
  refusal = 400;
  std::string ignored;
  std::string& why = reason ? *reason : ignored;
  why = "malformed target";
  if (raw.size() > MaxTargetLength) {
    refusal = 414;
    why = "target too long";
    return std::nullopt;
  }
  if (raw.empty() || raw[0] != '/' || raw.find('#') != std::string_view::npos) return std::nullopt;
  const std::size_t question = raw.find('?');
  const std::string_view path = raw.substr(0, question);
  Target target;
  const std::vector<std::string_view> segments = Split(path.substr(1), '/');
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::optional<std::string> segment = DecodeUrlPart(segments[i], false);
    // Compared after decoding, so "%2e%2e" is refused like "..".
    if (!segment || *segment == "." || *segment == "..") return std::nullopt;
    // A caller's name may hold a "/" (it is looked up, never opened as a path).
    target.Path += '/';
    // Escaping "%" and "/" again keeps segment borders clear in Path: "a%2Fb" stays one segment
    // there, while Segments holds "a/b".
    for (char c : *segment) target.Path += c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c);
    target.Segments.push_back(std::move(*segment));
  }
  if (question != std::string_view::npos) {
    for (std::string_view pair : Split(raw.substr(question + 1), '&')) {
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      std::optional<std::string> key = DecodeUrlPart(pair.substr(0, equals), true);
      // A key without "=" gets an empty value, so "x" and "x=" mean the same.
      std::optional<std::string> value =
          DecodeUrlPart(equals == std::string_view::npos ? "" : pair.substr(equals + 1), true);
      if (!key || !value || key->empty()) return std::nullopt;
      // Compared by decoded key, so "a=1&%61=2" counts as a repeat.
      if (target.Query.count(*key)) {
        why = *key + ": given more than once";
        return std::nullopt;
      }
      target.Query[*key] = *value;
    }
  }
  return target;
}

bool SameToken(std::string_view given, std::string_view kept) noexcept {
  // Otherwise an empty given token would match an empty kept one.
  if (kept.empty()) return false;
  // Every byte of the kept token is looked at, whatever was given.
  volatile unsigned difference = given.size() != kept.size() ? 1u : 0u;
  // Differences are gathered without an early exit, so the number of rounds depends on the kept
  // length alone. A longer given token with the right start is caught by the size test above.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto g = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    difference = difference | (g ^ static_cast<unsigned char>(kept[i]));
  }
  return difference == 0;
}

std::string CookieValue(std::string_view header, std::string_view name) {
  for (std::string_view part : Split(header, ';')) {
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    // Splits at the first "=", so a value may contain more of them: "t=ab==" gives "ab==". The
    // first cookie of that name wins, and a missing one looks the same as an empty one.
    const std::size_t equals = part.find('=');
    if (equals != std::string_view::npos && part.substr(0, equals) == name)
      return std::string(part.substr(equals + 1));
  }
  return "";
}

// Admits 16 to 256 characters, with "+", "/" and "=" so that Base64 text fits. Spaces and ";" stay
// out, which CookieValue would trim or split at.
bool WellFormedToken(std::string_view token) {
  if (token.size() < 16 || token.size() > 256) return false;
  for (char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (!Unreserved(byte) && c != '+' && c != '/' && c != '=') return false;
  }
  return true;
}

}  // namespace serve
