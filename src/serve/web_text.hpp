// The text rules of the web server: escaping for HTML, the parts of a request
// target checked and decoded, and the token compared in constant time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serve {

// Text for HTML content and attribute values: & < > " ' as entities.
std::string EscapeHtml(std::string_view text);

// A path segment or query value percent-encoded (UTF-8 bytes; unreserved kept).
std::string EncodeUrlPart(std::string_view text);

// True when the bytes are well-formed UTF-8: no overlong form, no surrogate,
// nothing above U+10FFFF, no byte 0-31 or 127.
bool CleanUtf8(std::string_view text);

// Percent-decoding of a path segment or (plus as space) a query part; nothing
// when an escape is malformed or the result is not CleanUtf8.
std::optional<std::string> DecodeUrlPart(std::string_view text, bool plusIsSpace);

// A request target in origin form, checked: its path's segments decoded (never
// "." or ".."), the path they make (a "%" or a "/" inside a segment written as
// %25 and %2F, so no name can pass for another path), its query's keys and values.
struct Target {
  std::string Path;
  std::vector<std::string> Segments;
  std::map<std::string, std::string> Query;
};

// The target, or the status that refuses it (400, or 414 when too long) and,
// when reason is given, why in a few words.
std::optional<Target> ParseTarget(std::string_view raw, unsigned& refusal,
                                  std::string* reason = nullptr);

// The longest request target taken.
constexpr std::size_t MaxTargetLength = 2048;

// The token given against the one kept, in time that does not depend on where
// they differ; false for an empty kept token.
bool SameToken(std::string_view given, std::string_view kept) noexcept;

// The value of one cookie from a Cookie header, empty when absent.
std::string CookieValue(std::string_view header, std::string_view name);

// True for a token the server accepts: 16 to 256 characters of letters,
// digits and - . _ ~ + / =, which go into a cookie and a header unquoted.
bool WellFormedToken(std::string_view token);

}  // namespace serve
