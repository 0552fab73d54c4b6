// The user base records and the lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "bbs/state.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "support/in_child.hpp"
#include "user_base.hpp"

namespace {

using users_test::Numbered;
using users_test::User;
using users_test::UserBaseTest;
namespace fs = std::filesystem;

// The fixture encodes a record and ParseUserRecord decodes it, so a field taken from its
// neighbour's offset comes out wrong. 258 is 0x0102 and 513 is 0x0201, so swapped bytes turn one
// into the other; 60000, 65535 and 40000 would be negative in a signed 16-bit read.
TEST(UserRecords, FieldsAreTakenFromTheirOffsets) {
  fixture::UserSpec written = User("Night Owl", 513);
  written.Settings = 0x5A;
  written.Flags = {0x81, 0x02, 0x40, 0xFF};
  written.MessagesPosted = 1001;
  written.HighestRead = 60000;
  written.SecurityLevel = 65535;
  written.TimesOnLine = 258;
  written.Uploads = 3;
  written.Downloads = 4;
  written.UploadKb = 512;
  written.DownloadKb = 40000;
  written.TodayKb = -300;
  written.ScreenLength = -2;
  written.Age = 200;
  fixture::Bytes bytes = fixture::UserRecordBytes(written);
  // The parser gets a bare pointer and no length, so the buffer must hold a whole record before it
  // is called.
  ASSERT_EQ(bytes.size(), users::UserRecordSize);

  users::UserRecord user = users::ParseUserRecord(bytes.data());
  EXPECT_EQ(user.UserName, "Night Owl");
  EXPECT_EQ(user.Domicile, "Harbour Town");
  EXPECT_EQ(user.Password, "hoot5");
  EXPECT_EQ(user.DataNumber, "555-0101");
  EXPECT_EQ(user.VoiceNumber, "555-0199 ext 12");
  EXPECT_EQ(user.UserSettings, 0x5A);
  EXPECT_EQ(user.UserFlags, (std::array<std::uint8_t, 4>{0x81, 0x02, 0x40, 0xFF}));
  EXPECT_EQ(user.MessagesPosted, 1001);
  EXPECT_EQ(user.HighestRead, 60000);
  EXPECT_EQ(user.SecurityLevel, 65535);
  EXPECT_EQ(user.TimesOnLine, 258);
  EXPECT_EQ(user.Uploads, 3);
  EXPECT_EQ(user.Downloads, 4);
  EXPECT_EQ(user.UploadKb, 512);
  EXPECT_EQ(user.DownloadKb, 40000);
  EXPECT_EQ(user.TodayKb, -300);
  EXPECT_EQ(user.ScreenLength, -2);
  EXPECT_EQ(user.Age, 200);
  EXPECT_EQ(user.ExtIndex, 513);

  fixture::UserExtSpec extSpec{"12-31-69", 0x8F, 65000, "Nederlands", 0x33};
  fixture::Bytes extBytes = fixture::UserExtRecordBytes(extSpec);
  ASSERT_EQ(extBytes.size(), users::UserExtRecordSize);
  users::UserExtRecord ext = users::ParseUserExtRecord(extBytes.data());
  EXPECT_EQ(ext.Birthday, "12-31-69");
  EXPECT_EQ(ext.ExtSettings, 0x8F);
  EXPECT_EQ(ext.Bank, 65000);
  EXPECT_EQ(ext.Language, "Nederlands");
}

// A text has a length byte in front and fixed room behind it: the name has its length at 0 and its
// text at 1 to 35. A stored length above that room must be cut, or the text would run into the
// next field.
TEST(UserRecords, LengthBytesLargerThanTheirFieldAreCutToIt) {
  fixture::Bytes bytes = fixture::UserRecordBytes(User(""));
  // A letter by position makes a text that starts one byte off differ from the expected one. The
  // length bytes are put in afterwards because this loop overwrites them.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  fixture::PutU8(bytes, 0, 200);
  fixture::PutU8(bytes, 36, 26);
  fixture::PutU8(bytes, 62, 255);
  fixture::PutU8(bytes, 78, 13);
  fixture::PutU8(bytes, 91, 255);  // would run far past the 158-byte record
  users::UserRecord user = users::ParseUserRecord(bytes.data());
  auto text = [&](std::size_t from, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + from), n);
  };
  EXPECT_EQ(user.UserName, text(1, 35));
  EXPECT_EQ(user.Domicile, text(37, 25));
  EXPECT_EQ(user.Password, text(63, 15));
  EXPECT_EQ(user.DataNumber, text(79, 12));
  EXPECT_EQ(user.VoiceNumber, text(92, 27)) << "ends at byte 118, before the settings";

  // The 8-byte birthday gets the length 99 and must still come back as 8 characters. The language
  // has room for the largest value a length byte can hold, so nothing is cut there.
  fixture::Bytes ext = fixture::UserExtRecordBytes({"01-01-70", 0, 0, std::string(255, 'L')});
  fixture::PutU8(ext, 36, 99);
  EXPECT_EQ(users::ParseUserExtRecord(ext.data()).Birthday, "01-01-70");
  EXPECT_EQ(users::ParseUserExtRecord(ext.data()).Language, std::string(255, 'L'))
      << "a length of 255 ends inside the record";
}

// The search goes from the front and stops at the first exact match. Records count from 1, so
// base[1] is record 2 and wins over its namesake in base[4], record 5; the domicile tells the two
// apart.
TEST_F(UserBaseTest, TheFirstRecordWithExactlyTheNameIsFound) {
  std::vector<fixture::UserSpec> base = Numbered(6);
  base[1] = User("Night Owl");
  base[1].Domicile = "First";
  base[4] = User("Night Owl");
  base[4].Domicile = "Second";
  base[2] = User("Mixed Case");
  base[3] = User(std::string(35, 'L'));
  WriteUsers(base);

  ASSERT_TRUE(users::FindUser("Night Owl"));
  EXPECT_EQ(users::CurrentUser.Domicile, "First");
  EXPECT_EQ(users::UserRecordNumber, 2);
  EXPECT_EQ(users::LoadedUserName, "Night Owl");

  struct Miss {
    const char* Why;
    std::string Name;
  };
  // A name must match in case, blanks and length. The 36 letters must not be cut to the 35 a
  // record can hold, or they would match base[3].
  for (const Miss& miss : {Miss{"capitals", "MIXED CASE"}, Miss{"trailing blank", "Mixed Case "},
                           Miss{"leading blank", " Mixed Case"}, Miss{"prefix", "Mixed"},
                           Miss{"longer than 35", std::string(36, 'L')}}) {
    EXPECT_FALSE(users::FindUser(miss.Name)) << miss.Why;
    EXPECT_EQ(users::LoadedUserName, "") << miss.Why;
  }
  EXPECT_TRUE(users::FindUser(std::string(35, 'L')));
  EXPECT_EQ(users::UserRecordNumber, 4);
}

// Names in every position relative to the read blocks, the last record included.
TEST_F(UserBaseTest, NamesAreFoundWhereverTheyLieInTheFile) {
  // Two full blocks and a short third one of 5 records, so the end of the file does not fall on a
  // block boundary.
  const int block = static_cast<int>(users::UsersBlockRecords);
  const int count = 2 * block + 5;
  std::vector<fixture::UserSpec> base = Numbered(count);
  WriteUsers(base);
  for (int at : {1, block - 1, block, block + 1, 2 * block, 2 * block + 1, count}) {
    ASSERT_TRUE(users::FindUser("Filler " + std::to_string(at))) << at;
    EXPECT_EQ(users::UserRecordNumber, at);
    EXPECT_EQ(users::CurrentUser.UserName, "Filler " + std::to_string(at));
  }
}

// A user base larger than a 16-bit count: the record number still counts on.
TEST_F(UserBaseTest, RecordNumbersPastThirtyTwoThousandStayPositive) {
  // The name stands in the last record, so the whole base is searched. A signed 16-bit counter
  // would wrap to 40000 - 65536 = -25536.
  std::vector<fixture::UserSpec> base(40000, User("Filler"));
  base.back() = User("Night Owl");
  WriteUsers(base);
  ASSERT_TRUE(users::FindUser("Night Owl"));
  EXPECT_EQ(users::UserRecordNumber, 40000);
}

// A miss leaves CurrentUser and UserRecordNumber on the last record read, here number 5, a user
// nobody asked for. LoadedUserName and ExtRecordLoaded are what tell whether the records in memory
// belong to a user that was found.
TEST_F(UserBaseTest, AFailedLookupEmptiesTheMemoryAndLeavesTheLastRecordRead) {
  std::vector<fixture::UserSpec> base = Numbered(5);
  base[1] = User("Night Owl", 0);
  WriteUsers(base);
  WriteExts({{"06-15-70", 0, 77, "English"}});
  ASSERT_TRUE(users::FindUser("Night Owl"));
  ASSERT_TRUE(users::ExtRecordLoaded);

  EXPECT_FALSE(users::FindUser("Nobody"));
  EXPECT_EQ(users::LoadedUserName, "");
  EXPECT_FALSE(users::ExtRecordLoaded);
  EXPECT_EQ(users::UserRecordNumber, 5);
  EXPECT_EQ(users::CurrentUser.UserName, "Filler 5");
  EXPECT_EQ(users::CurrentUserExt.Bank, 77) << "the extended record is not touched";
}

// ExtIndex counts from 0, and the record it names must lie wholly in the file: (index + 1) * 684
// bytes may not exceed the size. Index 1 needs 1368, more than 1000; index 2 needs 2052 and gets
// it from 3 * 684. Where nothing is loaded the user is still found.
TEST_F(UserBaseTest, TheExtendedRecordLoadsOnlyForAnIndexOfAWholeRecord) {
  struct Case {
    std::int16_t ExtIndex;
    std::size_t ExtFileSize;            // bytes of SUSERS.BBS
    std::optional<std::uint16_t> Bank;  // the record loaded, by its bank value
  };
  const Case cases[] = {
      {0, 684, 100},
      {1, 684, std::nullopt},
      {-1, 3 * 684, std::nullopt},
      {-32768, 3 * 684, std::nullopt},
      {2, 3 * 684, 102},
      {3, 3 * 684, std::nullopt},
      {0, 1000, 100},
      {1, 1000, std::nullopt},  // 1,000 bytes hold one record
  };
  for (const Case& c : cases) {
    fixture::Bytes exts = fixture::UserExtFileBytes(
        {{"01-01-70", 0, 100, "A"}, {"01-01-70", 0, 101, "B"}, {"01-01-70", 0, 102, "C"}});
    // The three records take 2052 bytes, so this cuts the file to the size of the case and can
    // leave the second record in part.
    exts.resize(c.ExtFileSize, 0x55);
    fixture::WriteFile(ExtFile(), exts);
    bbs::ExtUserBasePresent = true;
    WriteUsers({User("Night Owl", c.ExtIndex)});
    // A lookup that loads no extended record leaves CurrentUserExt as it was, so the bank of the
    // case before would stand where 0 is expected.
    users::CurrentUserExt = {};

    SCOPED_TRACE(testing::Message()
                 << "ExtIndex " << c.ExtIndex << ", " << c.ExtFileSize << " bytes");
    ASSERT_TRUE(users::FindUser("Night Owl"));
    EXPECT_EQ(users::ExtRecordLoaded, c.Bank.has_value());
    EXPECT_EQ(users::CurrentUserExt.Bank, c.Bank.value_or(0));
  }
}

// The file is there and index 0 is valid, so the flag alone decides.
TEST_F(UserBaseTest, NoExtendedRecordIsReadWithoutAnExtendedUserBase) {
  WriteUsers({User("Night Owl", 0)});
  fixture::WriteFile(ExtFile(), fixture::UserExtFileBytes({{"01-01-70", 0, 100, "A"}}));
  bbs::ExtUserBasePresent = false;
  ASSERT_TRUE(users::FindUser("Night Owl"));
  EXPECT_FALSE(users::ExtRecordLoaded);
}

// Day Owl is record 2, and the search ends there without needing the 100 bytes behind it. Nobody
// is in no whole record, so the search runs into the rest and must end in a read error, not in a
// plain miss.
TEST_F(UserBaseTest, ThePartialRecordAtTheEndIsAReadErrorOnlyWhenTheSearchReachesIt) {
  fixture::Bytes bytes = fixture::UserFileBytes({User("Night Owl"), User("Day Owl")});
  bytes.resize(bytes.size() + 100, 0);
  fixture::WriteFile(UsersFile(), bytes);
  EXPECT_TRUE(users::FindUser("Day Owl"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(support::ExitCodeOf([] { users::FindUser("Nobody"); }), platform::DiskReadError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("reading record 3 of " + UsersFile() +
                                                        ": the file ends 100 bytes into it"),
            std::string::npos)
      << "the error line says which record and where the file ends";

  fixture::WriteFile(UsersFile(), fixture::Bytes(100, 0));
  EXPECT_EQ(support::ExitCodeOf([] { users::FindUser(""); }), platform::DiskReadError)
      << "a partial record is no record, not even of an empty name";
}

// USERS.BBS or SUSERS.BBS gone (or what is no file in its place, or USERS.BBS
// emptied) since the node was opened: as when it is missing at the opening, its
// flag goes and no run-time error ends the program. The user in memory stays.
TEST_F(UserBaseTest, AUserBaseGoneSinceTheNodeWasOpenedIsTakenAsMissing) {
  struct Case {
    const char* What;
    bool Ext;  // the extended user base goes, not USERS.BBS
    std::function<void(const std::string& file)> Take;
  };
  const Case cases[] = {
      {"USERS.BBS deleted", false, [](const std::string& f) { fs::remove(f); }},
      {"USERS.BBS emptied", false,
       [](const std::string& f) { fixture::WriteFile(f, fixture::Bytes{}); }},
      {"a directory in the place of USERS.BBS", false,
       [](const std::string& f) { fs::remove(f), fs::create_directory(f); }},
      {"a FIFO in the place of USERS.BBS", false,
       [](const std::string& f) { fs::remove(f), mkfifo(f.c_str(), 0600); }},
      {"USERS.BBS a loop of symbolic links", false,
       [](const std::string& f) { fs::remove(f), fs::create_symlink(f, f); }},
      {"SUSERS.BBS deleted", true, [](const std::string& f) { fs::remove(f); }},
      {"a directory in the place of SUSERS.BBS", true,
       [](const std::string& f) { fs::remove(f), fs::create_directory(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The case before may have left a directory, a FIFO or a link under these names. remove_all
    // takes any of them and accepts a missing file.
    fs::remove_all(UsersFile());
    fs::remove_all(ExtFile());
    WriteUsers({User("Day Owl", 0), User("Night Owl", 0)});
    WriteExts({{"06-15-70", 0, 77, "English"}});
    bbs::UserBasePresent = bbs::ExtUserBasePresent = true;
    ASSERT_TRUE(users::FindUser("Day Owl"));
    c.Take(c.Ext ? ExtFile() : UsersFile());
    bool found = false;
    // ExitCodeOf runs the lookup in this process, as `found` is set from inside it; -1 stands for
    // a lookup that returned without ending the program.
    EXPECT_EQ(support::ExitCodeOf([&] { found = users::FindUser("Night Owl"); }), -1);
    // With just the extended file gone the user is still found. With USERS.BBS gone the lookup
    // fails but Day Owl stays loaded, unlike after a search that went through the file and found
    // nobody.
    EXPECT_EQ(found, c.Ext);
    EXPECT_EQ(bbs::UserBasePresent, c.Ext);
    if (c.Ext) {
      EXPECT_FALSE(bbs::ExtUserBasePresent);
      EXPECT_FALSE(users::ExtRecordLoaded);
    }
    EXPECT_EQ(users::LoadedUserName, c.Ext ? "Night Owl" : "Day Owl");
  }
}

// The BBS rewrites USERS.BBS (cut to nothing, then written again) just as Enter
// reads it: the lookup reads the file again after a pause and finds the user.
TEST_F(UserBaseTest, AUserBaseFoundCutIsReadAgainOnceTheBbsHasWrittenIt) {
  WriteUsers({User("Day Owl", 0), User("Night Owl", 0)});
  const fixture::Bytes whole = fixture::ReadFile(UsersFile());
  bbs::UserBasePresent = true;
  // Two states of a file being rewritten: 0 bytes looks like an empty user base, and 100 bytes
  // ends inside the first 158-byte record.
  for (std::size_t cut : {std::size_t{0}, std::size_t{100}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
    fs::resize_file(UsersFile(), cut);
    const int before = platform::test::Pauses();
    // The file is made whole during the pause inside the lookup, so the second read sees both
    // records. The hook is taken off afterwards because it refers to locals of this test.
    platform::test::OnPause([&] { fixture::WriteFile(UsersFile(), whole); });
    bool found = false;
    EXPECT_EQ(support::ExitCodeOf([&] { found = users::FindUser("Night Owl"); }), -1);
    platform::test::OnPause(nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(users::UserRecordNumber, 2);
    EXPECT_TRUE(bbs::UserBasePresent);
    EXPECT_EQ(platform::test::Pauses() - before, 1);
  }
}

TEST_F(UserBaseTest, TheUserBaseIsNeverWritten) {
  WriteUsers({User("Night Owl", 0)});
  WriteExts({{"06-15-70", 0, 77, "English"}});
  fixture::Bytes users = fixture::ReadFile(UsersFile());
  fixture::Bytes exts = fixture::ReadFile(ExtFile());
  PutCaller(1, "Night Owl");
  // This goes the full way: the name from list row 1, the lookup, the extended record, and the age
  // from the birthday 06-15-70. Equal bytes in both files then show that the new age is not stored
  // back.
  users::ShowUserRecord(1);
  ASSERT_FALSE(users::UserNotFound);
  EXPECT_EQ(users::CurrentUser.Age, 21) << "the age is worked out in memory";
  EXPECT_EQ(fixture::ReadFile(UsersFile()), users);
  EXPECT_EQ(fixture::ReadFile(ExtFile()), exts);
}

// A user base that the sysop's account may read but not write (a backup,
// another owner's file, a read-only mount) is looked up like any other.
TEST_F(UserBaseTest, AUserBaseThatCanOnlyBeReadIsLookedUp) {
  WriteUsers({User("Day Owl", 1), User("Night Owl", 0)});
  WriteExts({{"06-15-70", 0, 77, "English"}});
  chmod(Directory.c_str(), 0555);
  chmod(UsersFile().c_str(), 0444);
  chmod(ExtFile().c_str(), 0444);
  // The child's result tells which check failed: 1 the lookup, 2 the extended record, 3 the record
  // number.
  support::ChildResult result = support::InChild(
      [] {
        if (!users::FindUser("Night Owl")) return 1;
        if (!users::ExtRecordLoaded || users::CurrentUserExt.Bank != 77) return 2;
        return users::UserRecordNumber == 2 ? 0 : 3;
      },
      true);
  // Removing files needs write permission on their directory, so it is given back before TearDown
  // deletes the tree.
  chmod(Directory.c_str(), 0700);
  EXPECT_TRUE(support::ReturnedZero(result));
}

}  // namespace
