// Adding a name to MOX.SEC and taking it off again, as the core does it: the list
// as it must be afterwards, its access kept, and each refusal an outcome.
#include "bbs/update_list_rewrite.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"

namespace {

using bbs::UpdateListOutcome;
using bbs::UpdateListState;

// Changes a real MOX.SEC in a temporary directory and compares the bytes left on disk with the
// expected list. The directory is set through the global bbs::SystemDirectory, from which List and
// Temporary build their paths, so it must be set before either is used and is cleared afterwards.
// Adding works on the end of the list, while removing builds the list anew; tests of the latter
// also check that Mox.$$$ is gone. Refusals come back as outcomes, and the disk is then checked to
// be as it was.
class UpdateListFile : public ::testing::Test {
 protected:
  void SetUp() override { bbs::SystemDirectory = fixture::TempDirectory("bbs-update-list") + "/"; }
  void TearDown() override {
    std::filesystem::remove_all(bbs::SystemDirectory);
    bbs::SystemDirectory.clear();
  }
  std::string List() const { return bbs::SystemDirectory + "MOX.SEC"; }
  std::string Temporary() const { return bbs::SystemDirectory + "Mox.$$$"; }
  // The list's text, or nothing when there is none.
  std::optional<std::string> OnDisk() const {
    // Keeps a missing list apart from an empty one, which gives an empty string.
    if (!std::filesystem::exists(List())) return std::nullopt;
    return fixture::ReadText(List());
  }
};

TEST(UpdateListName, FitsOnALineWithoutLineOrTextEnds) {
  // Only CR, LF and byte 26 are refused, because a reader of the list would end the line or the
  // text there. An empty name, 255 characters and bytes above 127 all fit.
  const std::pair<std::string, bool> cases[] = {
      {"Dorian Vale", true},  {"", true},       {"A\rB", false},
      {"A\nB", false},        {"A\x1a", false}, {std::string(255, 'x'), true},
      {"\xe4\xf6 ext", true},
  };
  for (const auto& [name, fits] : cases) EXPECT_EQ(bbs::FitsOnALine(name), fits) << name;
}

TEST_F(UpdateListFile, ProbeTellsAMissingListFromOneThatCannotBeRead) {
  EXPECT_EQ(bbs::ProbeUpdateList(List()), UpdateListState::Missing);
  fixture::WriteFile(List(), "A\r\n");
  EXPECT_EQ(bbs::ProbeUpdateList(List()), UpdateListState::Readable);
  // The file has to go first, since a directory can't be created under a name in use.
  std::filesystem::remove(List());
  std::filesystem::create_directory(List());
  EXPECT_EQ(bbs::ProbeUpdateList(List()), UpdateListState::Unreadable);
}

TEST_F(UpdateListFile, AddAppendsTheNameInCapitalsAsOneLine) {
  struct Case {
    const char* What;
    std::optional<std::string> Before;
    std::string After;
  };
  // Writing starts at the end-of-file mark if there is one, else at the end of the file. With the
  // mark in front of 100 bytes, 101 bytes become the 13 of the new line, so the old rest must be
  // cut off. In "A\r\n\x1a" only one byte is replaced and the file grows.
  const Case cases[] = {
      {"no list: made anew", std::nullopt, "DORIAN VALE\r\n"},
      {"an empty list", "", "DORIAN VALE\r\n"},
      {"after the last line", "MARA QUILL\r\n", "MARA QUILL\r\nDORIAN VALE\r\n"},
      {"a last line without its end gets one", "MARA QUILL", "MARA QUILL\r\nDORIAN VALE\r\n"},
      {"a last line ended by CR alone", "MARA QUILL\r", "MARA QUILL\rDORIAN VALE\r\n"},
      {"over the end-of-file mark and what follows it", "MARA QUILL\r\n\x1aold junk",
       "MARA QUILL\r\nDORIAN VALE\r\n"},
      {"a mark before anything", "\x1a" + std::string(100, 'j'), "DORIAN VALE\r\n"},
      {"a mark with less behind it than the line", "A\r\n\x1a", "A\r\nDORIAN VALE\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts without a list; removing one that isn't there is no error.
    std::filesystem::remove(List());
    if (c.Before) fixture::WriteFile(List(), *c.Before);
    const bbs::UpdateListChange change = bbs::AddToUpdateList(List(), "Dorian Vale");
    EXPECT_EQ(change.Outcome, UpdateListOutcome::Done) << change.Failure.Reason;
    EXPECT_EQ(OnDisk(), c.After);
  }
}

TEST_F(UpdateListFile, RemoveWritesTheListAnewWithoutTheName) {
  struct Case {
    const char* What;
    std::string Before, After;
  };
  // Lines that stay are written with CR LF whatever ended them before: "A\n" becomes "A\r\n", and
  // a last "B" without an end gets one. Removing the only line leaves an empty file, not a missing
  // one.
  const Case cases[] = {
      {"one line of it", "A\r\nDORIAN VALE\r\nB\r\n", "A\r\nB\r\n"},
      {"every line of it, in any case", "dorian vale\r\nA\nDorian Vale\rB", "A\r\nB\r\n"},
      {"the only line", "DORIAN VALE\r\n", ""},
      {"nothing after the end-of-file mark stays",
       "DORIAN VALE\r\nA\r\n\x1a"
       "B\r\n",
       "A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fixture::WriteFile(List(), c.Before);
    // An unusual mode that a newly created file would hardly get by default, so a rewrite that
    // failed to carry the permissions over would show.
    ASSERT_EQ(chmod(List().c_str(), 0604), 0);
    const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(List(), "DORIAN VALE");
    EXPECT_EQ(change.Outcome, UpdateListOutcome::Done) << change.Failure.Reason;
    EXPECT_EQ(OnDisk(), c.After);
    EXPECT_FALSE(std::filesystem::exists(Temporary())) << "Mox.$$$ left behind";
    struct stat info {};
    ASSERT_EQ(stat(List().c_str(), &info), 0);
    // The mask takes away the file type bits and leaves the permission bits for the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0604u) << "the permissions are not kept";
  }
}

TEST_F(UpdateListFile, RemoveKeepsTheNameTheListWasFoundWith) {
  // The list is asked for as MOX.SEC but lies on disk in small letters. It must be found all the
  // same and rewritten under that name, with no second file in capitals beside it.
  fixture::WriteFile(bbs::SystemDirectory + "mox.sec", "A\r\nDORIAN VALE\r\n");
  EXPECT_EQ(bbs::RemoveFromUpdateList(List(), "DORIAN VALE").Outcome, UpdateListOutcome::Done);
  EXPECT_EQ(fixture::ReadText(bbs::SystemDirectory + "mox.sec"), "A\r\n");
  EXPECT_FALSE(std::filesystem::exists(List()));
}

TEST_F(UpdateListFile, AListThatChangedMeanwhileIsLeftAlone) {
  // Gone since it was looked at.
  EXPECT_EQ(bbs::RemoveFromUpdateList(List(), "DORIAN VALE").Outcome, UpdateListOutcome::Changed);
  // Removing from a list that has gone must not create one, not even an empty one.
  EXPECT_EQ(OnDisk(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(Temporary()));
}

TEST_F(UpdateListFile, AnotherKindOfFileInItsPlaceIsNotWritten) {
  std::filesystem::create_directory(List());
  EXPECT_EQ(bbs::AddToUpdateList(List(), "Dorian Vale").Outcome, UpdateListOutcome::NotWritable);
  EXPECT_EQ(bbs::RemoveFromUpdateList(List(), "DORIAN VALE").Outcome,
            UpdateListOutcome::NotWritable);
  // Both calls were refused, and neither replaced the directory nor left a temporary file.
  EXPECT_TRUE(std::filesystem::is_directory(List()));
  EXPECT_FALSE(std::filesystem::exists(Temporary()));
}

}  // namespace
