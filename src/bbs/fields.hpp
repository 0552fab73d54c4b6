// The fields of the BBS's record files, read from a span of bytes: string[N] (a
// length byte and N characters) and little-endian numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bbs {

using Bytes = std::span<const std::uint8_t>;

// The string[width] at offset. A length byte larger than the field is cut to the
// field, and a field that runs past the bytes holds only what is there (nothing
// when even its length byte is missing).
std::string FieldString(Bytes bytes, std::size_t offset, std::size_t width);

// The byte at offset; 0 past the end.
std::uint8_t FieldU8(Bytes bytes, std::size_t offset);

// The little-endian 16-bit numbers at offset; a byte past the end counts as 0.
std::uint16_t FieldU16(Bytes bytes, std::size_t offset);
std::int16_t FieldI16(Bytes bytes, std::size_t offset);

}  // namespace bbs
