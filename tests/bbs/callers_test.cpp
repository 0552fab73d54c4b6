// SLCALLER.BBS as the core reads it: the last 15 whole records, their file
// record numbers, the trailing piece, and failures as values.
#include "bbs/callers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

// Files with a known number of records and extra bytes are written to a temporary directory, read
// with bbs::ReadLastCallers and compared by size, first record number, records and tail. Name and
// speed carry a record's place in the file, so the content itself proves which records were
// loaded. One test parses a single record straight from memory, and the last one reads a missing
// file and then a directory.
class LastCallersFile : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-callers") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Name() const { return Directory + "SLCALLER.BBS"; }
  std::string Directory;
};

std::vector<fixture::CallerSpec> Callers(int count) {
  std::vector<fixture::CallerSpec> callers;
  for (int i = 1; i <= count; ++i) {
    fixture::CallerSpec caller;
    caller.Name = "Caller " + std::to_string(i);
    caller.Speed = static_cast<std::uint16_t>(i * 100);
    callers.push_back(caller);
  }
  return callers;
}

// FirstRecord counts from 0 and is the number of records skipped: 40 records less the 15 loaded
// gives 25. With 15 or fewer it is 0.
struct LoadCase {
  int Records;
  std::size_t TailBytes;
  std::size_t Loaded;
  std::int64_t FirstRecord;
};

TEST_F(LastCallersFile, LoadsTheLastFifteenWholeRecordsWithTheirPlace) {
  // The rows 15 and 16 stand on both sides of the limit. In the row with 85 bytes and no records,
  // all of them are tail, as they do not fill one record.
  const LoadCase cases[] = {
      {0, 0, 0, 0},    {1, 0, 1, 0},  {15, 0, 15, 0}, {16, 0, 15, 1},
      {40, 0, 15, 25}, {3, 10, 3, 0}, {0, 85, 0, 0},  {20, 1, 15, 5},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Records) + " records and " + std::to_string(c.TailBytes) +
                 " bytes more");
    fixture::Bytes bytes = fixture::CallerFileBytes(Callers(c.Records));
    // The tail counts up from 1, so a tail that starts too early or too late fails the compare
    // below.
    for (std::size_t i = 0; i < c.TailBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i + 1));
    fixture::WriteFile(Name(), bytes);
    bbs::LastCallers read = bbs::ReadLastCallers(Name());
    ASSERT_FALSE(read.Failure) << read.Failure.Operation << " " << read.Failure.Reason;
    EXPECT_EQ(read.Size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(read.FirstRecord, c.FirstRecord);
    // This has to be an ASSERT: with a wrong count the checks below could pass over too few
    // records unnoticed.
    ASSERT_EQ(read.Records.size(), c.Loaded);
    for (std::size_t i = 0; i < read.Records.size(); ++i) {
      // Callers numbers from 1 and FirstRecord from 0, hence the extra 1. With 40 records the
      // first one loaded is 25 + 0 + 1, "Caller 26".
      const int number = static_cast<int>(c.FirstRecord) + static_cast<int>(i) + 1;
      EXPECT_EQ(read.Records[i].Name, "Caller " + std::to_string(number));
      EXPECT_EQ(read.Records[i].Speed, number * 100);
    }
    ASSERT_EQ(read.Tail.size(), c.TailBytes);
    for (std::size_t i = 0; i < c.TailBytes; ++i) EXPECT_EQ(read.Tail[i], i + 1);
  }
}

TEST_F(LastCallersFile, ARecordKeepsItsBytesAndCutsItsFields) {
  fixture::Bytes bytes = fixture::CallerRecordBytes(Callers(1)[0]);
  // The parsed name is cut to 35 characters, but Raw must still hold 200, so the cut may not be
  // written back into the raw bytes.
  bytes[0] = 200;    // a name length beyond its 35 characters
  bytes[40] = 0xab;  // a reserved byte
  bbs::CallerRecord record = bbs::ParseCallerRecord(bytes.data());
  EXPECT_EQ(record.Name.size(), 35u);
  EXPECT_EQ(record.Raw[40], 0xab);
  EXPECT_EQ(record.Raw[0], 200);
}

TEST_F(LastCallersFile, AFileThatCannotBeReadIsAFailureNotAnEnd) {
  bbs::LastCallers missing = bbs::ReadLastCallers(Name());
  EXPECT_EQ(missing.Failure.Code, 2);
  EXPECT_EQ(missing.Failure.Operation, "opening");
  EXPECT_EQ(missing.Failure.File, Name());
  EXPECT_TRUE(missing.Records.empty());
  // The same name is now a directory, which gives code 5 in place of 2, still at the opening step.
  std::filesystem::create_directory(Name());
  bbs::LastCallers directory = bbs::ReadLastCallers(Name());
  EXPECT_EQ(directory.Failure.Code, 5);
  EXPECT_EQ(directory.Failure.Operation, "opening");
}

}  // namespace
