/*
 * Decodes strings and little-endian numbers from a byte span with every access checked against its
 * end; the 16-bit readers build on FieldU8.
 */
#include "bbs/fields.hpp"

#include <algorithm>

namespace bbs {

std::string FieldString(Bytes bytes, std::size_t offset, std::size_t width) {
  if (offset >= bytes.size()) return {};
  std::size_t length = std::min<std::size_t>(bytes[offset], width);
  // The check on offset above keeps this subtraction from wrapping. With 15 bytes and offset 10,
  // at most 4 characters remain.
  length = std::min(length, bytes.size() - offset - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

std::uint8_t FieldU8(Bytes bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

std::uint16_t FieldU16(Bytes bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(FieldU8(bytes, offset) | (FieldU8(bytes, offset + 1) << 8));
}

std::int16_t FieldI16(Bytes bytes, std::size_t offset) {
  return static_cast<std::int16_t>(FieldU16(bytes, offset));
}

}  // namespace bbs
