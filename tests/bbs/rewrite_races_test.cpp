// The rewrites while another program writes the same file at an exact moment:
// the fault library hands over to the test (playing the BBS or the user editor)
// at a chosen call of the rewrite, and the file must end as the other program
// made it or as the rewrite made it, never with old bytes written over new ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbs/caller_delete.hpp"
#include "bbs/state.hpp"
#include "bbs/update_list_rewrite.hpp"
#include "faults/fault_inject.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::CallerSpec;

using Act = std::function<void(int nth)>;

// Runs the act at every call `at` of the rewrite on a file whose path holds the
// text; the act must live until the fault library is reset.
void HandOver(const char* at, const char* path, Act& act) {
  tov_fault_hand_over(
      at, path, [](void* context, int nth) { (*static_cast<Act*>(context))(nth); }, &act);
}

void AppendText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

std::optional<std::string> TextOf(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  return fixture::ReadText(path);
}

class RewriteRace : public ::testing::Test {
 protected:
  void SetUp() override { bbs::SystemDirectory = fixture::TempDirectory("bbs-race") + "/"; }
  void TearDown() override {
    tov_fault_set("", "", 1);
    fs::remove_all(bbs::SystemDirectory);
    bbs::SystemDirectory.clear();
  }
  std::string At(const std::string& name) const { return bbs::SystemDirectory + name; }
};

constexpr std::size_t RecordSize = bbs::CallerRecordSize;

std::vector<CallerSpec> Named(const std::string& prefix, int count) {
  std::vector<CallerSpec> callers;
  for (int i = 0; i < count; ++i) {
    CallerSpec c;
    c.Name = prefix + static_cast<char>('A' + i);
    c.Speed = static_cast<std::uint16_t>(2400 + i);
    c.ReservedFill = static_cast<std::uint8_t>(10 + i);
    callers.push_back(c);
  }
  return callers;
}

// Six callers, A first in the file; the delete takes C (index 2), so D, E and F move.
const std::vector<CallerSpec> Six = Named("Caller ", 6);
constexpr std::size_t DeletedIndex = 2;

Bytes Records(const std::vector<int>& which, const std::vector<CallerSpec>& from = Six) {
  std::vector<CallerSpec> callers;
  for (int i : which) callers.push_back(from[static_cast<std::size_t>(i)]);
  return fixture::CallerFileBytes(callers);
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The calls the delete makes on SLCALLER.BBS, in order: its look before the moves
// is followed by the moves themselves, its look before the cut by the cut, with
// no seek (or anything else the library sees) between them, so that a write of
// the BBS can only land in the one gap between two system calls.
TEST_F(RewriteRace, EachLookOfTheDeleteStandsRightBeforeTheCallItAllows) {
  fixture::WriteFile(At("SLCALLER.BBS"), Records({0, 1, 2, 3, 4, 5}));
  const bbs::LastCallers loaded = bbs::ReadLastCallers(At("SLCALLER.BBS"));
  ASSERT_FALSE(loaded.Failure);
  std::vector<std::string> calls;
  Act onRead = [&](int) { calls.push_back("read"); };
  Act onWrite = [&](int) { calls.push_back("write"); };
  Act onSeek = [&](int) { calls.push_back("seek"); };
  Act onTruncate = [&](int) { calls.push_back("truncate"); };
  HandOver("read", "SLCALLER", onRead);
  HandOver("write", "SLCALLER", onWrite);
  HandOver("seek", "SLCALLER", onSeek);
  HandOver("truncate", "SLCALLER", onTruncate);
  const bbs::CallerDelete result = bbs::DeleteLoadedCaller(At("SLCALLER.BBS"), loaded, 1);
  tov_fault_set("", "", 1);
  EXPECT_EQ(result.Outcome, bbs::CallerDeleteOutcome::Deleted);
  EXPECT_EQ(calls, (std::vector<std::string>{"read", "write", "read", "truncate"}));
  EXPECT_EQ(fixture::ReadFile(At("SLCALLER.BBS")), Records({0, 2, 3, 4, 5}));
}

// A delete that finds the file changed at its look before the cut puts the
// loaded records back only over its own bytes in a file that still reaches as
// far as before: a file the BBS cut shorter is never grown back, nor given old
// records over its own.
TEST_F(RewriteRace, ThePutBackNeverRestoresOverAFileThatShrank) {
  struct Case {
    const char* What;
    const char* At;  // the delete's call at which the BBS acts
    int Nth;
    std::function<void(const std::string& file)> Bbs;
    Bytes After;
  };
  CallerSpec late;
  late.Name = "Late Caller";
  late.ReservedFill = 200;
  CallerSpec changedLast = Six[5];
  changedLast.LogOff = "23:59";
  const Case cases[] = {
      // The moves left A B D E F F; the BBS cuts the last record off.
      {"cut by one record before the cut's look", "read", 2,
       [](const std::string& file) { fs::resize_file(file, 5 * RecordSize); },
       Records({0, 1, 3, 4, 5})},
      {"cut to two records before the cut's look", "read", 2,
       [](const std::string& file) { fs::resize_file(file, 2 * RecordSize); }, Records({0, 1})},
      // Not shrunk: the loaded records go back, what the BBS wrote behind them stays.
      {"a caller appended after the moves", "write", 1,
       [&](const std::string& file) {
         fixture::AppendFile(file, fixture::CallerRecordBytes(late));
       },
       Concat(Records({0, 1, 2, 3, 4, 5}), fixture::CallerRecordBytes(late))},
      {"the last record written anew before the cut's look", "read", 2,
       [&](const std::string& file) {
         Bytes bytes = fixture::ReadFile(file);
         Bytes record = fixture::CallerRecordBytes(changedLast);
         std::copy(record.begin(), record.end(), bytes.end() - static_cast<long>(RecordSize));
         fixture::WriteFile(file, bytes);
       },
       Concat(Records({0, 1, 2, 3, 4}), fixture::CallerRecordBytes(changedLast))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = At("SLCALLER.BBS");
    fixture::WriteFile(file, Records({0, 1, 2, 3, 4, 5}));
    const bbs::LastCallers loaded = bbs::ReadLastCallers(file);
    ASSERT_FALSE(loaded.Failure);
    Act bbsWrites = [&](int nth) {
      if (nth == c.Nth) c.Bbs(file);
    };
    HandOver(c.At, "SLCALLER", bbsWrites);
    const bbs::CallerDelete result = bbs::DeleteLoadedCaller(file, loaded, DeletedIndex);
    tov_fault_set("", "", 1);
    EXPECT_EQ(result.Outcome, bbs::CallerDeleteOutcome::Changed) << result.Failure.Reason;
    EXPECT_EQ(fixture::ReadFile(file), c.After);
  }
}

// The user editor (or the BBS) appends a name while a removal copies the list:
// the removal sees the list changed right before its rename, copies it again,
// and the appended name is kept. MOX.SEC is there and whole at every write of
// the new list and right before the rename.
TEST_F(RewriteRace, ANameAppendedDuringARemovalIsKeptAndTheListIsNeverMissing) {
  const std::string list = At("MOX.SEC");
  const std::string before = "A\r\nDORIAN VALE\r\nB\r\n";
  fixture::WriteFile(list, before);
  std::vector<std::optional<std::string>> atWrites, atRenames;
  Act append = [&](int nth) {
    atWrites.push_back(TextOf(list));
    if (nth == 1) AppendText(list, "LATE NAME\r\n");
  };
  Act look = [&](int) { atRenames.push_back(TextOf(list)); };
  HandOver("write", "Mox.$$$", append);
  HandOver("rename", "MOX.SEC", look);
  const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(list, "DORIAN VALE");
  tov_fault_set("", "", 1);
  EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Done) << change.Failure.Reason;
  EXPECT_EQ(TextOf(list), "A\r\nB\r\nLATE NAME\r\n");
  EXPECT_FALSE(fs::exists(At("Mox.$$$")));
  ASSERT_EQ(atWrites.size(), 2u) << "one copy, and one more after the change";
  EXPECT_EQ(atWrites[0], before);
  EXPECT_EQ(atWrites[1], before + "LATE NAME\r\n");
  EXPECT_EQ(atRenames, (std::vector<std::optional<std::string>>{before + "LATE NAME\r\n"}));
}

// A name appended after the last look, right before the rename, lands in the old
// list: it is carried over to the new one.
TEST_F(RewriteRace, ANameAppendedRightBeforeTheRenameIsCarriedOver) {
  const std::string list = At("MOX.SEC");
  fixture::WriteFile(list, "A\r\nDORIAN VALE\r\nB\r\n");
  int copies = 0;
  Act count = [&](int) { ++copies; };
  Act append = [&](int) { AppendText(list, "LATE NAME\r\n"); };
  HandOver("write", "Mox.$$$", count);
  HandOver("rename", "MOX.SEC", append);
  const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(list, "DORIAN VALE");
  tov_fault_set("", "", 1);
  EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Done) << change.Failure.Reason;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(TextOf(list), "A\r\nB\r\nLATE NAME\r\n");
  EXPECT_FALSE(fs::exists(At("Mox.$$$")));
}

// A list that changes under every copy is left as it is, with every name
// appended to it, and no Mox.$$$.
TEST_F(RewriteRace, AListThatChangesUnderEveryCopyIsLeftAsItIs) {
  const std::string list = At("MOX.SEC");
  fixture::WriteFile(list, "A\r\nDORIAN VALE\r\n");
  std::string expected = "A\r\nDORIAN VALE\r\n";
  Act append = [&](int nth) {
    const std::string name = "NAME " + std::to_string(nth) + "\r\n";
    AppendText(list, name);
    expected += name;
  };
  HandOver("write", "Mox.$$$", append);
  const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(list, "DORIAN VALE");
  tov_fault_set("", "", 1);
  EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Changed);
  EXPECT_EQ(TextOf(list), expected);
  EXPECT_GT(expected.size(), 40u) << "it was copied again";
  EXPECT_FALSE(fs::exists(At("Mox.$$$")));
}

// A list cut shorter between the look for its end and its sizing: the sizes do
// not fit, nothing is written.
TEST_F(RewriteRace, AnAdditionToAListCutWhileItIsMeasuredIsLeftAlone) {
  const std::string list = At("MOX.SEC");
  fixture::WriteFile(list, "ALICE\r\nBOB\r\n");
  Act cut = [&](int nth) {
    if (nth == 2) fs::resize_file(list, 7);
  };
  HandOver("read", "MOX.SEC", cut);
  const bbs::UpdateListChange change = bbs::AddToUpdateList(list, "Night Owl");
  tov_fault_set("", "", 1);
  EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Changed);
  EXPECT_EQ(TextOf(list), "ALICE\r\n");
}

}  // namespace
