// The web server's reading of request targets and cookies, and its escaping,
// on arbitrary bytes: a target that is taken has a clean path (no "." or ".."
// segment, no control byte, well-formed UTF-8) and clean query parts; escaped
// text holds no markup character; a clean text comes back from its encoding.
//
// Input: byte 0 picks what the rest is given to (0: a target, 1: a cookie
// header, 2: a text to escape and encode).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serve/web_text.hpp"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void Target(const std::string& raw) {
  unsigned refusal = 0;
  const std::optional<serve::Target> target = serve::ParseTarget(raw, refusal);
  if (!target) {
    Check(refusal == 400 || refusal == 414);
    return;
  }
  Check(raw.size() <= serve::MaxTargetLength && !target->Path.empty() && target->Path[0] == '/');
  std::size_t start = 1;
  while (start <= target->Path.size()) {
    std::size_t end = target->Path.find('/', start);
    if (end == std::string::npos) end = target->Path.size();
    const std::string segment = target->Path.substr(start, end - start);
    Check(segment != "." && segment != ".." && serve::CleanUtf8(segment));
    start = end + 1;
  }
  for (const auto& [key, value] : target->Query)
    Check(!key.empty() && serve::CleanUtf8(key) && serve::CleanUtf8(value));
}

void Text(const std::string& text) {
  const std::string escaped = serve::EscapeHtml(text);
  Check(escaped.find_first_of("<>\"'") == std::string::npos);
  const std::string encoded = serve::EncodeUrlPart(text);
  const std::optional<std::string> decoded = serve::DecodeUrlPart(encoded, false);
  Check(serve::CleanUtf8(text) ? decoded && *decoded == text : !decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      Target(rest);
      break;
    case 1:
      serve::CookieValue(rest, "tov_token");
      break;
    default:
      Text(rest);
      break;
  }
  return 0;
}
