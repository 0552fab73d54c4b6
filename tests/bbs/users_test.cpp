// USERS.BBS and SUSERS.BBS as the core reads them: the lookup, its record
// numbers, and the failures it gives instead of ending.
#include "bbs/users.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

// Builds user files from specs, then looks records up by name or index and compares the result
// values. FindUserRecord walks USERS.BBS from the start and treats a partial or absent first
// record as a failure, whereas ReadUserExtRecord goes to one index of SUSERS.BBS and merely
// reports an index outside the file as not loaded. Each test has its own temporary directory.
class UserBase : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-users") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Users() const { return Directory + "USERS.BBS"; }
  std::string Exts() const { return Directory + "SUSERS.BBS"; }
  std::string Directory;
};

// Makes one user per name, in order. ExtIndex is the number of users made so far, so it counts
// from 0 and equals the user's position.
std::vector<fixture::UserSpec> Named(std::vector<std::string> names) {
  std::vector<fixture::UserSpec> users;
  for (std::string& name : names) {
    fixture::UserSpec user;
    user.UserName = std::move(name);
    user.ExtIndex = static_cast<std::int16_t>(users.size());
    users.push_back(user);
  }
  return users;
}

struct LookupCase {
  const char* Description;
  std::vector<std::string> Names;
  // Zero bytes put behind the whole records; fewer than a record's size make a partial one.
  std::size_t ExtraBytes;
  std::string Wanted;
  bool Found;
  // Counts from 1. When the name isn't found it is the number of the last record read.
  int RecordNumber;
  int FailureCode;
  std::string LastName;  // of the record read last
};

TEST_F(UserBase, FindsTheFirstRecordWithTheNameOrSaysWhyNot) {
  // The search stops at the first match, so "ADA" in record 1 is found even with 50 stray bytes
  // behind it. Looking for "MARA" in the same file goes on to record 2 and fails there with code
  // 100. Names are compared byte for byte, so "ada" is not "ADA". An empty file is a failure, not
  // a name that isn't there.
  const LookupCase cases[] = {
      {"first", {"ADA", "MARA"}, 0, "ADA", true, 1, 0, "ADA"},
      {"second", {"ADA", "MARA"}, 0, "MARA", true, 2, 0, "MARA"},
      {"first of two alike", {"ADA", "ADA"}, 0, "ADA", true, 1, 0, "ADA"},
      {"same bytes only", {"ada"}, 0, "ADA", false, 1, 0, "ada"},
      {"not there", {"ADA"}, 0, "MARA", false, 1, 0, "ADA"},
      {"past a partial record", {"ADA"}, 50, "MARA", false, 1, 100, "ADA"},
      {"found before a partial record", {"ADA"}, 50, "ADA", true, 1, 0, "ADA"},
      {"empty file", {}, 0, "ADA", false, 0, 100, ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.Description);
    fixture::Bytes bytes = fixture::UserFileBytes(Named(c.Names));
    bytes.resize(bytes.size() + c.ExtraBytes, 0);
    fixture::WriteFile(Users(), bytes);
    bbs::UserLookup lookup = bbs::FindUserRecord(Users(), c.Wanted);
    EXPECT_EQ(lookup.Failure.Code, c.FailureCode);
    EXPECT_EQ(lookup.Found, c.Found);
    // After a failure the number and the record are not compared, so those columns don't count in
    // the failing rows.
    if (!lookup.Failure) {
      EXPECT_EQ(lookup.RecordNumber, c.RecordNumber);
      EXPECT_EQ(lookup.Record.UserName, c.LastName);
    }
  }
}

TEST_F(UserBase, TheReadBeyondTheEndNamesItsRecordAndWhereTheFileEnds) {
  fixture::Bytes bytes = fixture::UserFileBytes(Named({"ADA", "MARA"}));
  // Two records of 158 bytes take 316, and 40 more make 356: record 3 begins but breaks off 40
  // bytes in, which is the figure the reason must give.
  bytes.resize(bytes.size() + 40, 0);
  fixture::WriteFile(Users(), bytes);
  bbs::UserLookup lookup = bbs::FindUserRecord(Users(), "NOBODY");
  EXPECT_EQ(lookup.Failure.Code, 100);
  EXPECT_EQ(lookup.Failure.Operation, "reading record 3 of");
  EXPECT_EQ(lookup.Failure.File, Users());
  EXPECT_EQ(lookup.Failure.Reason, "the file ends 40 bytes into it (a record is 158 bytes)");
  fixture::WriteFile(Users(), fixture::Bytes{});
  EXPECT_EQ(bbs::FindUserRecord(Users(), "NOBODY").Failure.Reason,
            "the file ends before it (a record is 158 bytes)");
  bbs::UserLookup missing = bbs::FindUserRecord(Directory + "NONE.BBS", "ADA");
  EXPECT_EQ(missing.Failure.Code, 2);
  EXPECT_EQ(missing.Failure.Operation, "opening");
}

TEST_F(UserBase, TheExtendedRecordIsReadWhenTheFileHoldsIt) {
  fixture::UserExtSpec first, second;
  first.Language = "English";
  second.Language = "Deutsch";
  second.Bank = 77;
  fixture::WriteFile(Exts(), fixture::UserExtFileBytes({first, second}));
  // Indexes count from 0, so with two records 2 is the first one past the end. That and -1 give an
  // empty record and no failure.
  struct {
    std::int64_t Index;
    bool Loaded;
    const char* Language;
  } cases[] = {{0, true, "English"}, {1, true, "Deutsch"}, {2, false, ""}, {-1, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    bbs::UserExtLookup ext = bbs::ReadUserExtRecord(Exts(), c.Index);
    EXPECT_FALSE(ext.Failure);
    EXPECT_EQ(ext.Loaded, c.Loaded);
    EXPECT_EQ(ext.Record.Language, c.Language);
  }
  EXPECT_EQ(bbs::ReadUserExtRecord(Exts(), 1).Record.Bank, 77);
  // A missing file is a failure here too, unlike an index the file doesn't hold.
  EXPECT_EQ(bbs::ReadUserExtRecord(Directory + "NONE.BBS", 0).Failure.Code, 2);
}

}  // namespace
