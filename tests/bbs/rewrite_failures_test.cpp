// The in-place rewrites on a failing disk: the fault library makes one write,
// read, cut, rename, delete or close fail, and the rewrite must hand the failure
// back as a value (DOS number, operation, file, reason) with its undo done, so
// that the file is as it was (or whole and new, once nothing is left to undo).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bbs/caller_delete.hpp"
#include "bbs/error_log_delete.hpp"
#include "bbs/state.hpp"
#include "bbs/text_file.hpp"
#include "bbs/update_list_rewrite.hpp"
#include "faults/fault_inject.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

// One call that fails: the fault library's operation, on the n-th call of that
// kind on a file whose path holds the text.
struct Fault {
  const char* Op;
  const char* Path;
  int Nth;
};

// The failure that must come back; File is relative to the test's directory
// ("A to B" for a rename: both are).
struct Expected {
  int Code;
  std::string Operation, File, Reason;
};

class RewriteOnAFailingDisk : public ::testing::Test {
 protected:
  void SetUp() override { bbs::SystemDirectory = fixture::TempDirectory("bbs-failing") + "/"; }
  void TearDown() override {
    tov_fault_set("", "", 1);
    std::filesystem::remove_all(bbs::SystemDirectory);
    bbs::SystemDirectory.clear();
  }
  std::string At(const std::string& name) const { return bbs::SystemDirectory + name; }
  std::optional<std::string> Text(const std::string& name) const {
    if (!std::filesystem::exists(At(name))) return std::nullopt;
    return fixture::ReadText(At(name));
  }
  void ExpectFailure(const bbs::FileFailure& failure, const Expected& expected) const {
    EXPECT_EQ(failure.Code, expected.Code);
    EXPECT_EQ(failure.Operation, expected.Operation);
    const std::size_t to = expected.File.find(" to ");
    EXPECT_EQ(failure.File, to == std::string::npos ? At(expected.File)
                                                    : At(expected.File.substr(0, to)) + " to " +
                                                          At(expected.File.substr(to + 4)));
    EXPECT_EQ(failure.Reason, expected.Reason);
  }
};

constexpr const char* Eio = "Input/output error";
constexpr const char* Full = "No space left on device";
constexpr const char* Denied = "Permission denied";
constexpr const char* NotPermitted = "Operation not permitted";

std::vector<fixture::CallerSpec> FiveCallers() {
  std::vector<fixture::CallerSpec> callers(5);
  for (int i = 0; i < 5; ++i)
    callers[static_cast<std::size_t>(i)].Name = "Caller " + std::to_string(i);
  return callers;
}

TEST_F(RewriteOnAFailingDisk, ACallerDeleteThatFailsPutsTheMovedRecordsBack) {
  struct Case {
    const char* What;
    Fault Strike;
    Expected Failure;
  };
  // The delete reads the records to compare (read 1), moves them in one write,
  // reads them back right before the cut (read 2) and cuts.
  const Case cases[] = {
      {"the look before the moves", {"read", "SLCALLER", 1}, {100, "reading", "SLCALLER.BBS", Eio}},
      {"the moves", {"write", "SLCALLER", 1}, {101, "writing", "SLCALLER.BBS", Eio}},
      {"a disk full halfway through the moves",
       {"diskfull", "SLCALLER", 1},
       {101, "writing", "SLCALLER.BBS", Full}},
      {"the look before the cut", {"read", "SLCALLER", 2}, {100, "reading", "SLCALLER.BBS", Eio}},
      {"the cut", {"truncate", "SLCALLER", 1}, {101, "truncating", "SLCALLER.BBS", Eio}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const fixture::Bytes before = fixture::CallerFileBytes(FiveCallers());
    fixture::WriteFile(At("SLCALLER.BBS"), before);
    const bbs::LastCallers loaded = bbs::ReadLastCallers(At("SLCALLER.BBS"));
    ASSERT_FALSE(loaded.Failure) << loaded.Failure.Reason;
    tov_fault_set(c.Strike.Op, c.Strike.Path, c.Strike.Nth);
    const bbs::CallerDelete result = bbs::DeleteLoadedCaller(At("SLCALLER.BBS"), loaded, 1);
    tov_fault_set("", "", 1);
    EXPECT_EQ(result.Outcome, bbs::CallerDeleteOutcome::Failed);
    ExpectFailure(result.Failure, c.Failure);
    EXPECT_EQ(fixture::ReadFile(At("SLCALLER.BBS")), before) << "not put back";
  }
}

TEST_F(RewriteOnAFailingDisk, AnAdditionThatFailsLeavesTheListAsItWas) {
  struct Case {
    const char* What;
    std::optional<std::string> Before;
    Fault Strike;
    Expected Failure;
    std::optional<std::string> After;
  };
  const std::string withMark = "A\r\n\x1aold junk behind the mark";
  const Case cases[] = {
      {"the appended line",
       "A\r\n",
       {"write", "MOX", 1},
       {101, "writing", "MOX.SEC", Eio},
       "A\r\n"},
      {"a disk full over the end-of-file mark",
       withMark,
       {"diskfull", "MOX", 1},
       {101, "writing", "MOX.SEC", Full},
       withMark},
      {"the cut behind the new line",
       withMark,
       {"truncate", "MOX", 1},
       {101, "truncating", "MOX.SEC", Eio},
       withMark},
      // Once cut the list is whole with the name: nothing left to undo.
      {"the close after the cut",
       "A\r\n",
       {"close", "MOX", 1},
       {101, "closing", "MOX.SEC", Eio},
       "A\r\nDORIAN VALE\r\n"},
      {"the line of a new list",
       std::nullopt,
       {"write", "MOX", 1},
       {101, "writing", "MOX.SEC", Eio},
       std::nullopt},
      {"the close of a new list",
       std::nullopt,
       {"close", "MOX", 1},
       {101, "closing", "MOX.SEC", Eio},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(At("MOX.SEC"));
    if (c.Before) fixture::WriteFile(At("MOX.SEC"), *c.Before);
    tov_fault_set(c.Strike.Op, c.Strike.Path, c.Strike.Nth);
    const bbs::UpdateListChange change = bbs::AddToUpdateList(At("MOX.SEC"), "Dorian Vale");
    tov_fault_set("", "", 1);
    EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Failed);
    ExpectFailure(change.Failure, c.Failure);
    EXPECT_EQ(Text("MOX.SEC"), c.After);
  }
}

TEST_F(RewriteOnAFailingDisk, ARemovalThatFailsLeavesTheListAsItWasAndNoMoxTemporary) {
  struct Case {
    const char* What;
    Fault Strike;
    Expected Failure;
  };
  // MOX.SEC is opened to look (open 1) and to be read (open 2, read 1); the new
  // list is written as Mox.$$$, put on the disk and renamed over it.
  const Case cases[] = {
      {"making the new list", {"open", "Mox.$$$", 1}, {5, "opening", "Mox.$$$", Denied}},
      {"giving it the old list's permissions",
       {"chmod", "Mox.$$$", 1},
       {5, "setting the permissions of", "Mox.$$$", NotPermitted}},
      {"reading the old list", {"read", "MOX", 1}, {100, "reading", "MOX.SEC", Eio}},
      {"writing the new list", {"write", "Mox.$$$", 1}, {101, "writing", "Mox.$$$", Eio}},
      {"a disk full while writing", {"diskfull", "Mox.$$$", 1}, {101, "writing", "Mox.$$$", Full}},
      {"putting it on the disk", {"sync", "Mox.$$$", 1}, {101, "writing", "Mox.$$$", Eio}},
      {"closing the new list", {"close", "Mox.$$$", 1}, {101, "closing", "Mox.$$$", Eio}},
      {"the rename into place",
       {"rename", "MOX", 1},
       {5, "renaming", "Mox.$$$ to MOX.SEC", Denied}},
  };
  const std::string before = "A\r\nDORIAN VALE\r\nB\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fixture::WriteFile(At("MOX.SEC"), before);
    tov_fault_set(c.Strike.Op, c.Strike.Path, c.Strike.Nth);
    const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(At("MOX.SEC"), "DORIAN VALE");
    tov_fault_set("", "", 1);
    EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Failed);
    ExpectFailure(change.Failure, c.Failure);
    EXPECT_EQ(Text("MOX.SEC"), before);
    EXPECT_EQ(Text("Mox.$$$"), std::nullopt);
  }
}

TEST_F(RewriteOnAFailingDisk, AnErrorLogDeleteThatFailsAllTheSameIsAFailure) {
  fixture::WriteFile(At("ERRORS.LOG"), "Date    : 12-24-91 14:22\r\n");
  tov_fault_set("delete", "ERRORS.LOG", 1);
  const bbs::ErrorLogDeletion deletion = bbs::DeleteErrorLog(At("ERRORS.LOG"));
  tov_fault_set("", "", 1);
  EXPECT_EQ(deletion.Outcome, bbs::ErrorLogDelete::Failed);
  ExpectFailure(deletion.Failure, {5, "deleting", "ERRORS.LOG", Denied});
  EXPECT_TRUE(std::filesystem::exists(At("ERRORS.LOG")));
}

// A read that fails in the middle of a line: the part of the line read before it
// is not a line (a report would print it as one, cut short), and the failure is kept.
TEST_F(RewriteOnAFailingDisk, ALineCutByAFailedReadIsNotALine) {
  struct Case {
    const char* What;
    int FailingRead;  // blocks of 8 bytes: "first\r\ns" "econd li" "ne\r\nthir" "d line\r\n"
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"the second line's second block", 2, {"first"}},
      {"the second line's last block", 3, {"first"}},
      {"the third line's second block", 4, {"first", "second line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fixture::WriteFile(At("ERRORS.LOG"), "first\r\nsecond line\r\nthird line\r\n");
    tov_fault_set("read", "ERRORS.LOG", c.FailingRead);
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, At("ERRORS.LOG"), 8));
    std::vector<std::string> lines;
    std::string line;
    while (bbs::ReadLine(reader, line)) lines.push_back(line);
    tov_fault_set("", "", 1);
    bbs::CloseText(reader);
    EXPECT_EQ(lines, c.Lines);
    ExpectFailure(reader.Failure, {100, "reading", "ERRORS.LOG", Eio});
  }
}

}  // namespace
