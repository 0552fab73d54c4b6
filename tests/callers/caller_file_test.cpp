// Loading SLCALLER.BBS into the table and deleting one caller from the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "bbs/state.hpp"
#include "callers/caller_fixture.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "support/in_child.hpp"

namespace {

using callers::CallerCount;
using callers::CallerTable;
using callers_test::CallerFileTest;
using callers_test::Lettered;
using fixture::Bytes;
using fixture::CallerFileBytes;
using fixture::CallerSpec;

bool RowHolds(int row, const std::string& text) {
  return support::Rows()[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
}

// The names in table order from the top row down.
std::vector<std::string> RowNames() {
  std::vector<std::string> names;
  for (int row = 1; row <= CallerCount; ++row)
    names.push_back(CallerTable[static_cast<std::size_t>(16 - row)].Name);
  return names;
}

// --- parsing ---------------------------------------------------------------

TEST(ParseCallerRecord, TakesEveryFieldAndKeepsTheRawBytes) {
  CallerSpec written{"Dorian Vale", 14400, "12-24-93", "23:50", "00:10", 7};
  Bytes bytes = fixture::CallerRecordBytes(written);
  callers::CallerRecord record = callers::ParseCallerRecord(bytes.data());
  EXPECT_EQ(record.Name, "Dorian Vale");
  EXPECT_EQ(record.Speed, 14400);
  EXPECT_EQ(record.Date, "12-24-93");
  EXPECT_EQ(record.LogOn, "23:50");
  EXPECT_EQ(record.LogOff, "00:10");
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.Raw.begin()));
}

TEST(ParseCallerRecord, CutsLengthBytesLargerThanTheirFields) {
  Bytes bytes = fixture::Record(callers::CallerRecordSize);
  fixture::PutRawString(bytes, 0, 200, std::string(35, 'n'));
  fixture::PutRawString(bytes, 65, 9, "01-02-94");
  fixture::PutRawString(bytes, 74, 255, "10:15");
  fixture::PutRawString(bytes, 80, 6, "11:45");
  callers::CallerRecord record = callers::ParseCallerRecord(bytes.data());
  EXPECT_EQ(record.Name, std::string(35, 'n'));
  EXPECT_EQ(record.Date, "01-02-94");
  EXPECT_EQ(record.LogOn, "10:15");
  EXPECT_EQ(record.LogOff, "11:45");
}

// --- loading ---------------------------------------------------------------

struct LoadCase {
  std::size_t Bytes;
  int Count;
  std::vector<std::string> TopDown;
};

class LoadSizes : public CallerFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSizes, LoadsTheWholeRecordsIntoTheLastSlots) {
  Bytes file = CallerFileBytes(Lettered(20));
  file.resize(GetParam().Bytes);
  Write(file);
  callers::LoadCallers();
  EXPECT_EQ(CallerCount, GetParam().Count) << GetParam().Bytes << " bytes";
  EXPECT_EQ(RowNames(), GetParam().TopDown) << GetParam().Bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LoadSizes,
    ::testing::Values(LoadCase{1, 0, {}}, LoadCase{85, 0, {}}, LoadCase{130, 1, {"Caller A"}},
                      LoadCase{172, 2, {"Caller B", "Caller A"}},
                      // More than 15 records: the last 15, the newest on top.
                      LoadCase{20 * 86,
                               15,
                               {"Caller T", "Caller S", "Caller R", "Caller Q", "Caller P",
                                "Caller O", "Caller N", "Caller M", "Caller L", "Caller K",
                                "Caller J", "Caller I", "Caller H", "Caller G", "Caller F"}}));

TEST_F(CallerFileTest, LoadLeavesTheListColourInHighIntensity) {
  Write(CallerFileBytes(Lettered(2)));
  screen::CurrentAttribute = 0x17;
  callers::LoadCallers();
  EXPECT_EQ(screen::CurrentAttribute, 0x0F);
}

// --- deleting ----------------------------------------------------------------

struct DeleteCase {
  int Callers;
  int Row;
  std::vector<int> Kept;  // indices into Lettered(), in file order
};

class DeleteRows : public CallerFileTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteRows, RewritesTheFileFromTheTableAndCutsOneRecord) {
  const DeleteCase& c = GetParam();
  std::vector<CallerSpec> all = Lettered(c.Callers);
  Show(all);
  callers::SelectedRow = c.Row;
  callers::NameOffset = 6;
  screen::ClockRedraw = false;
  platform::test::PushKey(screen::KeyDel);
  callers::DeleteCaller();

  std::vector<CallerSpec> kept;
  for (int i : c.Kept) kept.push_back(all[static_cast<std::size_t>(i)]);
  // Byte for byte, so the reserved bytes of every moved record are checked too.
  EXPECT_EQ(OnDisk(), CallerFileBytes(kept)) << c.Callers << " callers, row " << c.Row;
  EXPECT_EQ(CallerCount, std::min<int>(static_cast<int>(kept.size()), 15));
  EXPECT_EQ(callers::SelectedRow, 1);
  EXPECT_EQ(callers::NameOffset, 1);
  EXPECT_TRUE(screen::ClockRedraw);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeleteRows,
    ::testing::Values(
        // The worked example: A B C D E, row 2 is D; E moves into its place.
        DeleteCase{5, 2, {0, 1, 2, 4}}, DeleteCase{5, 1, {0, 1, 2, 3}},  // top row: only truncated
        DeleteCase{5, 5, {1, 2, 3, 4}},  // bottom row: every other record moves
        DeleteCase{1, 1, {}},            // the only caller: an empty file
        // 20 records, the last 15 shown: the five older ones are never touched.
        DeleteCase{20, 15, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        DeleteCase{20, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        DeleteCase{20, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19}}));

TEST_F(CallerFileTest, DeleteRedrawsTheListWithTheBarOnTheTopRow) {
  Show(Lettered(5));
  callers::SelectedRow = 3;
  platform::test::PushKey(screen::KeyDel);
  callers::DeleteCaller();
  EXPECT_TRUE(support::RowsAre(6, {"  Caller E", "  Caller D", "  Caller B", "  Caller A"}, 5));
  EXPECT_TRUE(support::AttrsAre(6, 5, 23, 0x4F));
  EXPECT_TRUE(support::AttrsAre(8, 5, 23, 0x0F));
  EXPECT_TRUE(support::RowsAre(10, {std::string(72, ' ')}, 5));
}

TEST_F(CallerFileTest, TrailingBytesGoWithTheDelete) {
  Bytes file = CallerFileBytes(Lettered(2));
  file.resize(2 * 86 + 44, 0xEE);
  Write(file);
  callers::LoadCallers();
  callers::DrawCallerScreen();
  callers::SelectedRow = 1;
  platform::test::PushKey(screen::KeyDel);
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), CallerFileBytes({Lettered(2)[0]}));
}

TEST_F(CallerFileTest, EveryKeyButDelCancelsWithoutTouchingTheFile) {
  for (int key : {int(screen::KeyEsc), int(screen::KeyEnter), int('d'), int(screen::KeyAltD),
                  int(screen::ScrollLockChanged)}) {
    Show(Lettered(4));
    callers::SelectedRow = 2;
    callers::DrawBar(2);
    callers::NameOffset = 3;
    Bytes before = OnDisk();
    std::string screenBefore = platform::test::ScreenText();
    if (key == screen::ScrollLockChanged)
      platform::test::PushScrollLock(!screen::ScrollLockState);
    else
      platform::test::PushKey(key);
    callers::DeleteCaller();
    EXPECT_EQ(OnDisk(), before) << "key " << key;
    EXPECT_EQ(platform::test::ScreenText(), screenBefore) << "key " << key;
    EXPECT_EQ(callers::SelectedRow, 2) << "key " << key;
    EXPECT_EQ(callers::NameOffset, 3) << "key " << key;
  }
}

TEST_F(CallerFileTest, ShowsTheConfirmationBox) {
  Show(Lettered(3));
  // No key for the box: it is caught while it waits.
  EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
  EXPECT_TRUE(RowHolds(12, "Press <del> to delete current person from last callers file."))
      << platform::test::ScreenText();
}

// --- the file changed since it was loaded -------------------------------------

TEST_F(CallerFileTest, RefusesWhenTheBbsAppendedACaller) {
  std::vector<CallerSpec> callers = Lettered(5);
  Show(callers);
  callers::SelectedRow = 2;
  CallerSpec newcomer{"Fresh Arrival", 9600, "03-20-94", "12:00", "12:05", 99};
  fixture::AppendFile(FileName(), fixture::CallerRecordBytes(newcomer));
  Bytes changed = OnDisk();

  platform::test::PushKey(screen::KeyDel);
  EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
  EXPECT_TRUE(RowHolds(12, "SLCALLER.BBS has changed meanwhile: list reloaded, nothing deleted."))
      << platform::test::ScreenText();
  EXPECT_EQ(OnDisk(), changed);

  // Dismissed: the reloaded list, newest caller on top with the bar.
  Show(callers);
  fixture::AppendFile(FileName(), fixture::CallerRecordBytes(newcomer));
  callers::SelectedRow = 2;
  platform::test::PushKeys({screen::KeyDel, screen::KeyEnter});
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), changed);
  EXPECT_EQ(CallerCount, 6);
  EXPECT_EQ(callers::SelectedRow, 1);
  EXPECT_TRUE(support::RowsAre(6, {"  Fresh Arrival", "  Caller E"}, 5));
  EXPECT_TRUE(support::AttrsAre(6, 5, 23, 0x4F));
}

TEST_F(CallerFileTest, RefusesWhenAMovedRecordDiffers) {
  std::vector<CallerSpec> callers = Lettered(5);
  Show(callers);
  // Same size, but the BBS rotated its list: every record is another one now.
  std::vector<CallerSpec> rotated(callers.begin() + 1, callers.end());
  rotated.push_back({"Fresh Arrival", 9600, "03-20-94", "12:00", "12:05", 99});
  Write(CallerFileBytes(rotated));
  callers::SelectedRow = 3;
  platform::test::PushKeys({screen::KeyDel, screen::KeyEnter});
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), CallerFileBytes(rotated));
  EXPECT_EQ(RowNames().front(), "Fresh Arrival");
}

// What the BBS may have done to the file between the load and the Del, each as the
// file's new contents made from the records that were loaded.
struct ChangeCase {
  const char* What;
  int Records;  // loaded, in file order
  int Row;      // the row deleted
  std::function<Bytes(const std::vector<CallerSpec>&)> Change;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) {
  return out << c.What;
}

const CallerSpec Newcomer{"Fresh Arrival", 9600, "03-20-94", "12:00", "12:05", 99};

class ChangedFile : public CallerFileTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedFile, IsReloadedAndNothingIsDeleted) {
  const ChangeCase& c = GetParam();
  std::vector<CallerSpec> callers = Lettered(c.Records);
  Show(callers);
  callers::SelectedRow = c.Row;
  Bytes changed = c.Change(callers);
  Write(changed);
  platform::test::PushKeys({screen::KeyDel, screen::KeyEnter});
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), changed) << c.What;
  // The table now shows the file as it is, the newest record on top with the bar.
  std::size_t whole = changed.size() / 86;
  EXPECT_EQ(CallerCount, static_cast<int>(std::min<std::size_t>(whole, 15))) << c.What;
  EXPECT_EQ(callers::SelectedRow, 1) << c.What;
  if (whole > 0) {
    callers::CallerRecord top = callers::ParseCallerRecord(changed.data() + (whole - 1) * 86);
    EXPECT_EQ(RowNames().front(), top.Name) << c.What;
    EXPECT_TRUE(support::AttrsAre(6, 5, 23, 0x4F)) << c.What;
  }
  EXPECT_EQ(platform::test::KeysLeft(), 0u) << c.What;  // the message box took the Enter
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFile,
    ::testing::Values(ChangeCase{"a caller appended", 5, 3,
                                 [](const std::vector<CallerSpec>& c) {
                                   auto all = c;
                                   all.push_back(Newcomer);
                                   return CallerFileBytes(all);
                                 }},
                      ChangeCase{"half a record appended", 5, 1,
                                 [](const std::vector<CallerSpec>& c) {
                                   Bytes file = CallerFileBytes(c);
                                   Bytes half = fixture::CallerRecordBytes(Newcomer);
                                   file.insert(file.end(), half.begin(), half.begin() + 40);
                                   return file;
                                 }},
                      ChangeCase{"the newest record cut off", 5, 2,
                                 [](const std::vector<CallerSpec>& c) {
                                   return CallerFileBytes({c.begin(), c.end() - 1});
                                 }},
                      ChangeCase{"emptied", 3, 1,
                                 [](const std::vector<CallerSpec>&) { return Bytes{}; }},
                      ChangeCase{"a moved record rewritten in place", 5, 4,
                                 [](const std::vector<CallerSpec>& c) {
                                   auto all = c;
                                   all[3].LogOff =
                                       "11:59";  // row 2, which the delete of row 4 moves
                                   return CallerFileBytes(all);
                                 }},
                      ChangeCase{"the selected record itself rewritten", 5, 4,
                                 [](const std::vector<CallerSpec>& c) {
                                   auto all = c;
                                   all[1].Name = "Someone Else";  // row 4
                                   return CallerFileBytes(all);
                                 }},
                      ChangeCase{"a caller appended to a file of more than 15", 18, 15,
                                 [](const std::vector<CallerSpec>& c) {
                                   auto all = c;
                                   all.push_back(Newcomer);
                                   return CallerFileBytes(all);
                                 }}));

TEST_F(CallerFileTest, AChangeBeforeTheMovedRecordsDoesNotStopTheDelete) {
  std::vector<CallerSpec> callers = Lettered(5);
  Show(callers);
  // The BBS rewrote the oldest record (not one that the delete moves).
  std::vector<CallerSpec> touched = callers;
  touched[0].LogOff = "11:59";
  Write(CallerFileBytes(touched));
  callers::SelectedRow = 2;
  platform::test::PushKey(screen::KeyDel);
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), CallerFileBytes({touched[0], callers[1], callers[2], callers[4]}));
}

// --- a file that cannot be rewritten now ---------------------------------------

// The test runs as root, who may write any file: the delete runs as nobody.
using AsNobody = support::EffectiveNobody;

class ReadOnlyFile : public CallerFileTest {
 protected:
  // The list of four callers with the bar on row 2 and the name scrolled, the
  // file then made read-only where nobody may look at it.
  void SetUpReadOnly() {
    Show(Lettered(4));
    callers::SelectedRow = 2;
    callers::NameOffset = 3;
    callers::DrawBar(2);
    ASSERT_EQ(chmod(bbs::NodeDirectory.c_str(), 0755), 0);
    ASSERT_EQ(chmod(FileName().c_str(), 0444), 0);
  }
};

TEST_F(ReadOnlyFile, GetsAMessageAndNothingChanges) {
  ASSERT_NO_FATAL_FAILURE(SetUpReadOnly());
  Bytes before = OnDisk();
  std::string screenBefore = platform::test::ScreenText();
  // Dismissed: no run-time error, and the list as it was, with the bar and the
  // scrolled name.
  platform::test::PushKeys({screen::KeyDel, screen::KeyEnter});
  int exitCode = 0;
  {
    AsNobody nobody;
    if (!nobody.Ok()) GTEST_SKIP() << "cannot act as nobody here";
    exitCode = support::ExitCodeOf([] { callers::DeleteCaller(); });
  }
  EXPECT_EQ(exitCode, -1) << "a run-time error";
  EXPECT_EQ(OnDisk(), before);
  EXPECT_EQ(platform::test::ScreenText(), screenBefore);
  EXPECT_EQ(callers::SelectedRow, 2);
  EXPECT_EQ(callers::NameOffset, 3);
  EXPECT_EQ(CallerCount, 4);

  // While it shows: the path and the reason.
  platform::test::PushKey(screen::KeyDel);
  {
    AsNobody nobody;
    EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
  }
  EXPECT_TRUE(RowHolds(12, "│ " + FileName() + " cannot be written! │"))
      << platform::test::ScreenText();
}

TEST_F(ReadOnlyFile, ALongPathLosesItsStartInTheMessage) {
  // Nested directories make the path far longer than the widest box.
  std::string deep = bbs::NodeDirectory;
  ASSERT_EQ(chmod(deep.c_str(), 0755), 0);
  for (int i = 0; i < 4; ++i) {
    deep += "a-rather-long-directory-name-" + std::to_string(i) + "/";
    std::filesystem::create_directory(deep);
    ASSERT_EQ(chmod(deep.c_str(), 0755), 0);
  }
  bbs::NodeDirectory = deep;
  ASSERT_NO_FATAL_FAILURE(SetUpReadOnly());
  platform::test::PushKey(screen::KeyDel);
  {
    AsNobody nobody;
    if (!nobody.Ok()) GTEST_SKIP() << "cannot act as nobody here";
    EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
  }
  // The widest box: 73 characters, the last 70 of the text after "...".
  std::string text = FileName() + " cannot be written!";
  EXPECT_EQ(support::Text(12, 2, 78), "│ ..." + text.substr(text.size() - 70) + " │");
}

// --- another program holds a lock on the file -----------------------------------

TEST_F(CallerFileTest, AFileLockedByAnotherProgramIsLeftAloneAndReloaded) {
  std::vector<CallerSpec> callers = Lettered(5);
  Show(callers);
  callers::SelectedRow = 3;
  Bytes before = OnDisk();
  // The BBS's lock on the record it is writing, from its own open of the file.
  int bbs = ::open(FileName().c_str(), O_RDWR);
  ASSERT_GE(bbs, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 4 * 86;
  lock.l_len = 86;
  ASSERT_EQ(fcntl(bbs, F_OFD_SETLK, &lock), 0);
  platform::test::PushKey(screen::KeyDel);
  EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
  EXPECT_TRUE(RowHolds(12, "SLCALLER.BBS is locked by another program: nothing deleted."))
      << platform::test::ScreenText();
  EXPECT_EQ(OnDisk(), before);
  EXPECT_EQ(callers::SelectedRow, 1);

  // Once the BBS lets go, the delete goes through.
  ::close(bbs);
  callers::SelectedRow = 3;
  platform::test::PushKey(screen::KeyDel);
  callers::DeleteCaller();
  EXPECT_EQ(OnDisk(), CallerFileBytes({callers[0], callers[1], callers[3], callers[4]}));
}

// A SLCALLER.BBS that is a symbolic link is shown (reading follows links) but
// never written through, to a file elsewhere or to none: a message says it is a
// link, and the list, the bar and the file it points to stay as they were.
TEST_F(CallerFileTest, AFileThatIsASymbolicLinkIsNeverWrittenThrough) {
  const std::string elsewhere = bbs::NodeDirectory + "elsewhere.bbs";
  const Bytes file = CallerFileBytes(Lettered(4));
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "to nothing" : "to a file elsewhere");
    Show(Lettered(4));
    std::filesystem::rename(FileName(), elsewhere);
    std::filesystem::create_symlink(elsewhere, FileName());
    if (dangling) std::filesystem::remove(elsewhere);
    callers::SelectedRow = 2;
    platform::test::PushKey(screen::KeyDel);
    EXPECT_THROW(callers::DeleteCaller(), platform::test::ScriptExhausted);
    EXPECT_TRUE(RowHolds(12, "│ " + FileName() + " is a symbolic link: nothing deleted. │"))
        << platform::test::ScreenText();
    EXPECT_EQ(callers::SelectedRow, 2);
    EXPECT_EQ(std::filesystem::read_symlink(FileName()), elsewhere);
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "made through the link";
    } else {
      EXPECT_EQ(fixture::ReadFile(elsewhere), file) << "written through the link";
    }
    std::filesystem::remove(FileName());
    std::filesystem::remove(elsewhere);
  }
}

// A file that has gone since it was loaded has changed too: the delete is
// refused, and the reload tells the file missing as the node's opening does,
// with no run-time error; the list is then empty, which ends the pass.
TEST_F(CallerFileTest, AFileThatVanishedIsRefusedAndToldAsNotFound) {
  Show(Lettered(3));
  std::filesystem::remove(FileName());
  std::vector<std::string> messages;  // the screen at each wait for a key
  platform::test::OnIdle([&] {
    messages.push_back(platform::test::ScreenText());
    platform::test::PushKey(' ');
  });
  platform::test::PushKey(screen::KeyDel);
  EXPECT_EQ(support::ExitCodeOf([] { callers::DeleteCaller(); }), -1);
  platform::test::OnIdle(nullptr);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("SLCALLER.BBS has changed meanwhile: list reloaded, nothing deleted."),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[1].find(FileName() + " not found!"), std::string::npos) << messages[1];
  EXPECT_EQ(callers::CallerCount, 0);
  EXPECT_FALSE(std::filesystem::exists(FileName())) << "nothing written";
}

}  // namespace
