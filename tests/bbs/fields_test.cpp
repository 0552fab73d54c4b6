// The field reader of the record files: string[N] and little-endian numbers.
#include "bbs/fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ByteList = std::vector<std::uint8_t>;

std::string Shown(const ByteList& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) text += std::to_string(b) + " ";
  return text;
}

struct StringCase {
  ByteList Bytes;
  std::size_t Offset, Width;
  std::string Expected;
};

TEST(FieldString, ReadsTheLengthByteAndCutsToTheFieldAndTheBytes) {
  const StringCase cases[] = {
      {{3, 'A', 'd', 'a', 'x'}, 0, 4, "Ada"},         // length inside the field
      {{9, 'A', 'd', 'a', 'x'}, 0, 2, "Ad"},          // a length beyond the field is cut
      {{0, 'A'}, 0, 5, ""},                           // empty field
      {{'z', 2, 'N', 'o'}, 1, 5, "No"},               // at an offset
      {{5, 'A', 'd'}, 0, 8, "Ad"},                    // runs past the bytes: what is there
      {{1, 'A'}, 2, 8, ""},                           // length byte past the bytes
      {{}, 0, 8, ""},                                 // no bytes at all
      {{2, 0, 255}, 0, 2, std::string("\0\xff", 2)},  // any byte is a character
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE("bytes " + Shown(c.Bytes) + "offset " + std::to_string(c.Offset) + " width " +
                 std::to_string(c.Width));
    EXPECT_EQ(bbs::FieldString(c.Bytes, c.Offset, c.Width), c.Expected);
  }
}

struct NumberCase {
  ByteList Bytes;
  std::size_t Offset;
  std::uint16_t Unsigned;
  std::int16_t Signed;
};

TEST(FieldNumbers, AreLittleEndianWithMissingBytesAsZero) {
  const NumberCase cases[] = {
      {{0x34, 0x12}, 0, 0x1234, 0x1234},
      {{0xff, 0xff}, 0, 0xffff, -1},
      {{0x00, 0x80}, 0, 0x8000, -32768},
      {{9, 0x0a, 0x00}, 1, 10, 10},
      {{0x0a}, 0, 10, 10},  // the high byte past the end
      {{0x0a}, 1, 0, 0},    // both past the end
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("bytes " + Shown(c.Bytes) + "offset " + std::to_string(c.Offset));
    EXPECT_EQ(bbs::FieldU16(c.Bytes, c.Offset), c.Unsigned);
    EXPECT_EQ(bbs::FieldI16(c.Bytes, c.Offset), c.Signed);
  }
  EXPECT_EQ(bbs::FieldU8(ByteList{7}, 0), 7);
  EXPECT_EQ(bbs::FieldU8(ByteList{7}, 1), 0);
}

}  // namespace
