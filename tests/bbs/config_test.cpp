// CONFIG.BBS: its three fields from bytes, and its read with failures as values.
#include "bbs/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs/state.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

// Config images from fixture::ConfigBytes reach the core in two ways: as bytes through
// bbs::ParseConfig and as a file through bbs::ReadConfigFile. The first table is about field
// values and widths, including length bytes that claim too much. The file tests are about the size
// of the file and about what comes back when it cannot be read, where code, operation, file name
// and reason are compared.
struct ConfigCase {
  const char* Description;
  fixture::Bytes Bytes;
  int NewUserLevel;
  std::string SysopName, BbsName;
};

// Only the length byte is overwritten, in a copy, so the characters behind it stay as they were
// built. The offset must lie inside the bytes, as the index is not checked.
fixture::Bytes WithLengthByte(fixture::Bytes bytes, std::size_t offset, std::uint8_t length) {
  bytes[offset] = length;
  return bytes;
}

TEST(ParseConfig, TakesTheThreeFieldsAtTheirOffsets) {
  const fixture::Bytes plain = fixture::ConfigBytes(10, "Mara Quill", "Harbour Lights BBS");
  // Both -2 and 255 come back unchanged, so the level is signed and wider than one byte. The sysop
  // name holds 35 characters and the BBS name 40: a length of 200 is cut to 35, and 41, just one
  // too many, to 40.
  const ConfigCase cases[] = {
      {"plain", plain, 10, "Mara Quill", "Harbour Lights BBS"},
      {"negative level", fixture::ConfigBytes(-2, "S", "B"), -2, "S", "B"},
      {"empty names", fixture::ConfigBytes(0, "", ""), 0, "", ""},
      {"full widths", fixture::ConfigBytes(255, std::string(35, 's'), std::string(40, 'b')), 255,
       std::string(35, 's'), std::string(40, 'b')},
      {"sysop length beyond its field",
       WithLengthByte(fixture::ConfigBytes(1, std::string(35, 's'), "B"), bbs::SysopNameOffset,
                      200),
       1, std::string(35, 's'), "B"},
      {"BBS name length beyond its field",
       WithLengthByte(fixture::ConfigBytes(1, "S", std::string(40, 'b')), bbs::BbsNameOffset, 41),
       1, "S", std::string(40, 'b')},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.Description);
    bbs::BbsConfig config = bbs::ParseConfig(c.Bytes);
    EXPECT_EQ(config.NewUserLevel, c.NewUserLevel);
    EXPECT_EQ(config.SysopName, c.SysopName);
    EXPECT_EQ(config.BbsName, c.BbsName);
  }
}

// Only the file tests need this directory. It is removed with all it holds, since a test may leave
// a directory named CONFIG.BBS in it.
class ReadConfigFile : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-config") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Directory;
};

TEST_F(ReadConfigFile, ReadsTheFieldsOfAFileLongEnough) {
  // 9711 bytes is the shortest file accepted; the failure test below shows that 9710 is too short.
  // The longer file proves that bytes beyond that size do no harm.
  for (std::size_t size : {std::size_t{9711}, std::size_t{20000}}) {
    SCOPED_TRACE(size);
    fixture::WriteFile(Directory + "CONFIG.BBS", fixture::ConfigBytes(7, "Mara", "Harbour", size));
    bbs::ConfigRead read = bbs::ReadConfigFile(Directory + "CONFIG.BBS");
    EXPECT_FALSE(read.Failure) << read.Failure.Operation << " " << read.Failure.Reason;
    EXPECT_EQ(read.Config.NewUserLevel, 7);
    EXPECT_EQ(read.Config.SysopName, "Mara");
    EXPECT_EQ(read.Config.BbsName, "Harbour");
  }
}

struct FailureCase {
  const char* Description;
  int Code;
  const char* Operation;
  const char* Reason;  // empty: any
};

TEST_F(ReadConfigFile, TellsWhatFailedInsteadOfEnding) {
  const std::string name = Directory + "CONFIG.BBS";
  const FailureCase cases[] = {
      {"missing", 2, "opening", "file not found"},
      {"one byte short", 100, "reading", "the file ends too early"},
      {"empty", 100, "reading", "the file ends too early"},
      {"a directory in its place", 5, "opening", ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Description);
    // Clears the file or directory of the row before, so the "missing" row finds nothing and the
    // directory can be created.
    std::filesystem::remove_all(name);
    // As a std::string the text is compared, not the pointer. The description also selects what is
    // set up, so a row renamed only in the table would run as a missing file.
    const std::string description = c.Description;
    if (description == "one byte short")
      fixture::WriteFile(name, fixture::ConfigBytes(1, "S", "B", 9710));
    else if (description == "empty")
      fixture::WriteFile(name, std::string());
    else if (description == "a directory in its place")
      std::filesystem::create_directory(name);
    bbs::ConfigRead read = bbs::ReadConfigFile(name);
    EXPECT_EQ(read.Failure.Code, c.Code);
    EXPECT_EQ(read.Failure.Operation, c.Operation);
    EXPECT_EQ(read.Failure.File, name);
    // The directory row leaves its reason open and is held only to code, operation and file name.
    if (*c.Reason) {
      EXPECT_EQ(read.Failure.Reason, c.Reason);
    }
    // A failed read must not hand out part of a config: the name stays empty even in the row built
    // with sysop "S".
    EXPECT_EQ(read.Config.SysopName, "");
  }
}

}  // namespace
