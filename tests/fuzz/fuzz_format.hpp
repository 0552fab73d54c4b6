// The layout of the fuzz targets' inputs, shared by the targets and the seed
// writer: an input is a few parts (parameters, file contents) joined by a
// separator, and keys are single bytes that index a table of KeyCodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/toolkit.hpp"

namespace fuzz {

// Between two parts of an input. No byte of it is printable, so the BBS's text
// files never hold it; the seed writer checks that its record files do not either.
inline constexpr std::string_view PartSeparator = "\x1e\x1d\x1e\x1d";

// The first count - 1 parts end at a separator; the last part is the rest.
// Parts the input does not reach are empty.
inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    std::size_t at = rest.find(PartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + PartSeparator.size());
  }
  parts.emplace_back(rest);
  parts.resize(count);
  return parts;
}

// The inverse of SplitParts, for seeds; false when a part holds the separator
// and so would not come back as it went in.
inline bool JoinParts(const std::vector<std::string>& parts, std::string& joined) {
  joined.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size() && parts[i].find(PartSeparator) != std::string::npos) return false;
    if (i > 0) joined += PartSeparator;
    joined += parts[i];
  }
  return true;
}

// The first line of a part (up to LF) and the rest behind it.
inline std::string TakeLine(std::string& text) {
  std::size_t end = text.find('\n');
  std::string line = text.substr(0, end);
  text.erase(0, end == std::string::npos ? text.size() : end + 1);
  return line;
}

// Keys a viewer, a message box or a status-line question may be given.
inline const std::vector<int>& ScriptKeys() {
  using namespace screen;
  // clang-format off
  static const std::vector<int> keys = {
      KeyEsc, KeyEnter, '?', KeyAltU, KeyAltP, KeyAltA, KeyAltN, KeyAltD,
      KeyHome, KeyUp, KeyPgUp, KeyLeft, KeyRight, KeyEnd, KeyDown, KeyPgDn,
      'y', 'n', 'Y', KeyDel, KeySpace, KeyBackspace, '0', '1',
      '2', '3', '9', KeyF1, KeyCtrlLeft, KeyCtrlRight, 'a', 'Z'};
  // clang-format on
  return keys;
}

inline int KeyOfByte(std::uint8_t b) {
  return ScriptKeys()[b % ScriptKeys().size()];
}

// The byte that stands for the key in a key part (the key must be in the table).
inline char ByteOfKey(int key) {
  const std::vector<int>& keys = ScriptKeys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<char>(i);
  return 0;
}

inline std::string KeyBytes(const std::vector<int>& keys) {
  std::string bytes;
  for (int key : keys) bytes += ByteOfKey(key);
  return bytes;
}

}  // namespace fuzz
