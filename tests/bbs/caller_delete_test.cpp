// Deleting one caller from SLCALLER.BBS in place, as the core does it: the file
// as it must be afterwards, and every refusal and failure as an outcome. The
// races with a BBS writing meanwhile are played by the end-to-end tests.
#include "bbs/caller_delete.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

using bbs::CallerDeleteOutcome;
using fixture::Bytes;
using fixture::CallerSpec;

// Each test writes a caller file into a temporary directory, loads it, in some cases changes the
// file behind the loaded copy, and then asks bbs::DeleteLoadedCaller to delete by that copy. The
// order load, change, delete matters, because the delete is judged against what was loaded.
// Outcomes are compared in every test, and outside the failure cases the whole file is compared
// byte for byte. Callers and Without build the expected file from the same specs that made the
// first one.
class CallerDeleteFile : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-caller-delete") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Name() const { return Directory + "SLCALLER.BBS"; }
  Bytes OnDisk() const { return fixture::ReadFile(Name()); }
  // Writes the file and loads it as the list does.
  bbs::LastCallers Load(const Bytes& file) const {
    fixture::WriteFile(Name(), file);
    bbs::LastCallers loaded = bbs::ReadLastCallers(Name());
    EXPECT_FALSE(loaded.Failure) << loaded.Failure.Reason;
    return loaded;
  }
  std::string Directory;
};

// Name, speed and reserved fill all depend on i, so a record that lands in the wrong place or
// loses its reserved bytes shows in a byte compare. For i = 2 they are "Caller 2", 1202 and 15.
std::vector<CallerSpec> Callers(int count) {
  std::vector<CallerSpec> callers;
  for (int i = 0; i < count; ++i) {
    CallerSpec caller;
    caller.Name = "Caller " + std::to_string(i);
    caller.Speed = static_cast<std::uint16_t>(1200 + i);
    caller.ReservedFill = static_cast<std::uint8_t>(7 * i + 1);
    callers.push_back(caller);
  }
  return callers;
}

// The list comes in by value, so the erase works on a copy and the test can go on using its own
// list. The index must be below the size, as erasing at the end is undefined.
std::vector<CallerSpec> Without(std::vector<CallerSpec> callers, std::size_t at) {
  callers.erase(callers.begin() + static_cast<std::ptrdiff_t>(at));
  return callers;
}

// Index and Gone differ once the file holds more than 15 records, because only the last 15 are
// loaded. With 20 records the first loaded one is file record 5, so Index 0 removes record 5 and
// Index 14 removes record 19.
struct DeleteCase {
  const char* What;
  int Records;
  std::size_t TailBytes;
  std::size_t Index;  // into the loaded records, in file order
  std::size_t Gone;   // the file record that goes
};

TEST_F(CallerDeleteFile, DeletesTheRecordAndKeepsEveryOtherByteForByte) {
  const DeleteCase cases[] = {
      {"the newest: only cut", 5, 0, 4, 4},
      {"the oldest: every other record moves", 5, 0, 0, 0},
      {"one in the middle", 5, 0, 2, 2},
      {"the only one: an empty file", 1, 0, 0, 0},
      {"a trailing piece goes with the delete", 3, 44, 1, 1},
      {"more than 15: the older ones are never touched", 20, 0, 0, 5},
      {"more than 15, the newest", 20, 0, 14, 19},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<CallerSpec> all = Callers(c.Records);
    Bytes file = fixture::CallerFileBytes(all);
    // With no tail bytes the resize changes nothing. Otherwise the 0xEE bytes follow the last
    // whole record as an unfinished piece.
    file.resize(file.size() + c.TailBytes, 0xEE);
    const bbs::LastCallers loaded = Load(file);
    const bbs::CallerDelete result = bbs::DeleteLoadedCaller(Name(), loaded, c.Index);
    EXPECT_EQ(result.Outcome, CallerDeleteOutcome::Deleted) << result.Failure.Reason;
    EXPECT_FALSE(result.Failure);
    // The expected bytes hold whole records only, so this also proves that the trailing piece is
    // gone and the file was cut to its new length.
    EXPECT_EQ(OnDisk(), fixture::CallerFileBytes(Without(all, c.Gone)));
  }
}

// Change gets the specs that were written and returns the whole new file, so a row can alter the
// length, the content or both.
struct ChangeCase {
  const char* What;
  std::size_t Index;
  std::function<Bytes(const std::vector<CallerSpec>&)> Change;
};

TEST_F(CallerDeleteFile, RefusesWhenTheFileNoLongerHoldsWhatWasLoaded) {
  CallerSpec newcomer;
  newcomer.Name = "Fresh Arrival";
  // The first four rows change the file's length. The last two keep it and rewrite a record at or
  // behind Index, which only a compare of the contents can notice.
  const ChangeCase cases[] = {
      {"a caller appended", 2,
       [&](const std::vector<CallerSpec>& c) {
         auto all = c;
         all.push_back(newcomer);
         return fixture::CallerFileBytes(all);
       }},
      {"half a record appended", 4,
       [&](const std::vector<CallerSpec>& c) {
         Bytes file = fixture::CallerFileBytes(c);
         Bytes half = fixture::CallerRecordBytes(newcomer);
         // Forty bytes are less than one record, so the file grows without gaining a whole caller.
         file.insert(file.end(), half.begin(), half.begin() + 40);
         return file;
       }},
      {"the newest cut off", 1,
       [](const std::vector<CallerSpec>& c) {
         return fixture::CallerFileBytes({c.begin(), c.end() - 1});
       }},
      {"emptied", 0, [](const std::vector<CallerSpec>&) { return Bytes{}; }},
      {"a record the delete moves rewritten", 1,
       [](const std::vector<CallerSpec>& c) {
         auto all = c;
         // Record 3 lies behind Index 1, so the delete would have to move it. Moving the loaded
         // copy would lose the new log-off time.
         all[3].LogOff = "11:59";
         return fixture::CallerFileBytes(all);
       }},
      {"the record itself rewritten", 1,
       [](const std::vector<CallerSpec>& c) {
         auto all = c;
         all[1].Name = "Someone Else";
         return fixture::CallerFileBytes(all);
       }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<CallerSpec> all = Callers(5);
    const bbs::LastCallers loaded = Load(fixture::CallerFileBytes(all));
    const Bytes changed = c.Change(all);
    fixture::WriteFile(Name(), changed);
    const bbs::CallerDelete result = bbs::DeleteLoadedCaller(Name(), loaded, c.Index);
    EXPECT_EQ(result.Outcome, CallerDeleteOutcome::Changed);
    EXPECT_FALSE(result.Failure);
    // A refusal must leave the changed file exactly as it was found, not put the loaded state
    // back.
    EXPECT_EQ(OnDisk(), changed);
  }
}

// Record 0 lies before record 3, so deleting record 3 does not move it. The delete goes through,
// and the new log-off time must survive: the expected file is built from the changed list.
TEST_F(CallerDeleteFile, AChangeBeforeTheMovedRecordsDoesNotStopIt) {
  std::vector<CallerSpec> all = Callers(5);
  const bbs::LastCallers loaded = Load(fixture::CallerFileBytes(all));
  all[0].LogOff = "11:59";
  fixture::WriteFile(Name(), fixture::CallerFileBytes(all));
  EXPECT_EQ(bbs::DeleteLoadedCaller(Name(), loaded, 3).Outcome, CallerDeleteOutcome::Deleted);
  EXPECT_EQ(OnDisk(), fixture::CallerFileBytes(Without(all, 3)));
}

TEST_F(CallerDeleteFile, LeavesAFileLockedByAnotherProgramAlone) {
  const bbs::LastCallers loaded = Load(fixture::CallerFileBytes(Callers(4)));
  const Bytes before = OnDisk();
  // The BBS's lock on the record it is writing, from its own open of the file.
  int other = ::open(Name().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // The empty braces also zero l_pid, which Linux demands for the F_OFD commands; with another
  // value the call fails with EINVAL.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Only the last of the four records is locked, not record 1, which is to be deleted. Closing the
  // gap would still touch the locked one, so the delete has to stop before its first write.
  lock.l_start = 3 * bbs::CallerRecordSize;
  lock.l_len = bbs::CallerRecordSize;
  // An open file description lock belongs to this one open, so it can conflict with another open
  // in the same process. A plain F_SETLK lock belongs to the process and would not stop the core's
  // calls here.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(bbs::DeleteLoadedCaller(Name(), loaded, 1).Outcome, CallerDeleteOutcome::Locked);
  EXPECT_EQ(OnDisk(), before);
  ::close(other);
  // The close released the lock. The same loaded copy is used again, which shows that a refusal
  // for a lock can simply be retried.
  EXPECT_EQ(bbs::DeleteLoadedCaller(Name(), loaded, 1).Outcome, CallerDeleteOutcome::Deleted);
  EXPECT_EQ(OnDisk(), fixture::CallerFileBytes(Without(Callers(4), 1)));
}

TEST_F(CallerDeleteFile, FailuresComeBackAsValues) {
  struct FailureCase {
    const char* What;
    std::function<void(const std::string&)> Arrange;
    bbs::LastCallers Loaded;
    CallerDeleteOutcome Outcome;
    int Code;
    std::string Operation, Reason;
  };
  // Both loads go through the same file name, but the results are values and stay as they are when
  // the file is written again. Forty bytes are no whole record, so the second copy has an empty
  // list.
  const bbs::LastCallers two = Load(fixture::CallerFileBytes(Callers(2)));
  const bbs::LastCallers none = Load(Bytes(40, 0x41));
  const FailureCase cases[] = {
      {"the file vanished", [](const std::string& name) { std::filesystem::remove(name); }, two,
       CallerDeleteOutcome::Failed, 2, "opening", "file not found"},
      // Another kind of file in its place is never opened for writing.
      {"a directory in its place",
       [](const std::string& name) {
         std::filesystem::remove(name);
         std::filesystem::create_directory(name);
       },
       two, CallerDeleteOutcome::NotWritable, 0, "", ""},
      // The look before the moves would read before the start of the file.
      {"an empty list: nothing to delete",
       [](const std::string& name) { fixture::WriteFile(name, Bytes(40, 0x41)); }, none,
       CallerDeleteOutcome::Failed, 106, "reading", "Invalid argument"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The row before may have left a directory under this name, which remove_all clears as well as
    // a file. Each row then starts from the same two callers, and its Arrange decides what the
    // delete meets.
    std::filesystem::remove_all(Name());
    fixture::WriteFile(Name(), fixture::CallerFileBytes(Callers(2)));
    c.Arrange(Name());
    const bbs::CallerDelete result = bbs::DeleteLoadedCaller(Name(), c.Loaded, 0);
    EXPECT_EQ(result.Outcome, c.Outcome);
    EXPECT_EQ(result.Failure.Code, c.Code);
    EXPECT_EQ(result.Failure.Operation, c.Operation);
    // The directory row is a refusal without a failure, so there is no file name to compare.
    if (c.Code != 0) {
      EXPECT_EQ(result.Failure.File, Name());
    }
    EXPECT_EQ(result.Failure.Reason, c.Reason);
  }
}

}  // namespace
