// Reading record files while the BBS rewrites them: a read that meets the file
// cut under it (between its sizing and its reading), empty or gone is made again
// after a pause, and what the file holds after the pauses is taken as it is; a
// read that comes short of a file whose size did not change stays a read error.
// The fault library cuts the file at the exact read; the pause is the test's
// own, which plays the BBS writing the file again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbs/callers.hpp"
#include "bbs/config.hpp"
#include "bbs/reread.hpp"
#include "bbs/users.hpp"
#include "faults/fault_inject.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"
#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

// The cut the fault library makes just before the read, and the pauses.
std::string CutFile;
std::uintmax_t CutSize = 0;
void CutNow() {
  fs::resize_file(CutFile, CutSize);
}
std::function<void()> AtFirstPause;
int Pauses = 0;
void PauseOfTheTest(int) {
  if (++Pauses == 1 && AtFirstPause) AtFirstPause();
}

std::vector<fixture::CallerSpec> Callers(const std::vector<std::string>& names) {
  std::vector<fixture::CallerSpec> callers;
  for (const std::string& name : names) {
    fixture::CallerSpec caller;
    caller.Name = name;
    callers.push_back(caller);
  }
  return callers;
}

fixture::Bytes Users(const std::vector<std::string>& names) {
  std::vector<fixture::UserSpec> users;
  for (const std::string& name : names) {
    fixture::UserSpec user;
    user.UserName = name;
    users.push_back(user);
  }
  return fixture::UserFileBytes(users);
}

fixture::Bytes Exts() {
  fixture::UserExtSpec second;
  second.Bank = 77;
  return fixture::UserExtFileBytes({fixture::UserExtSpec{}, second});
}

std::string Summary(const bbs::FileFailure& failure) {
  return "failed " + std::to_string(failure.Code) + " " + failure.Operation + ": " + failure.Reason;
}

// What each reader gives, in a few words.
std::string ReadCallers(const std::string& file) {
  const bbs::LastCallers read = bbs::ReadLastCallers(file);
  if (read.Failure) return Summary(read.Failure);
  std::string names;
  for (const bbs::CallerRecord& caller : read.Records)
    names += (names.empty() ? "" : ",") + caller.Name;
  return names.empty() ? "no callers" : names;
}
std::string ReadUsers(const std::string& file) {
  const bbs::UserLookup lookup = bbs::FindUserRecord(file, "Night Owl");
  if (lookup.Empty) return "empty";
  if (lookup.Failure) return Summary(lookup.Failure);
  return lookup.Found ? "record " + std::to_string(lookup.RecordNumber) : "not found";
}
std::string ReadExt(const std::string& file) {
  const bbs::UserExtLookup lookup = bbs::ReadUserExtRecord(file, 1);
  if (lookup.Failure) return Summary(lookup.Failure);
  return lookup.Loaded ? "bank " + std::to_string(lookup.Record.Bank) : "no record";
}
std::string ReadConfig(const std::string& file) {
  const bbs::ConfigRead read = bbs::ReadConfigFile(file);
  if (read.Empty) return "empty";
  if (read.Failure) return Summary(read.Failure);
  return "sysop " + read.Config.SysopName;
}

const fixture::Bytes FiveCallers = fixture::CallerFileBytes(Callers({"A", "B", "C", "D", "E"}));
const fixture::Bytes NewCallers = fixture::CallerFileBytes(Callers({"X", "Y", "Z"}));
const fixture::Bytes UserBase = Users({"Day Owl", "Night Owl", "Early Bird"});
const fixture::Bytes ExtBase = Exts();
const fixture::Bytes Config = fixture::ConfigBytes(5, "Mara", "Harbour Lights");

struct Case {
  const char* What;
  const char* File;
  std::function<std::string(const std::string&)> Read;
  std::optional<fixture::Bytes> Before;   // nothing: no file
  std::optional<std::uintmax_t> CutTo;    // the size the BBS cuts the file to before read 1
  std::optional<fixture::Bytes> Written;  // what the BBS has written by the first pause
  std::string Result;
  int Pauses;
};

class RewrittenReads : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fixture::TempDirectory("bbs-rewritten");
    platform::InstallReadAgainPause(PauseOfTheTest);
  }
  void TearDown() override {
    tov_fault_set("", "", 1);
    AtFirstPause = nullptr;
    fs::remove_all(Dir);
  }
  std::string Dir;
};

TEST_F(RewrittenReads, AReadThatMeetsARewriteIsMadeAgainAndTheFileThenTakenAsItIs) {
  const Case cases[] = {
      {"SLCALLER.BBS cut to nothing between sizing and reading, written again", "SLCALLER.BBS",
       ReadCallers, FiveCallers, 0, NewCallers, "X,Y,Z", 1},
      {"SLCALLER.BBS cut to two records between sizing and reading", "SLCALLER.BBS", ReadCallers,
       FiveCallers, 2 * 86, std::nullopt, "A,B", 1},
      {"SLCALLER.BBS cut and not written again: taken as empty", "SLCALLER.BBS", ReadCallers,
       FiveCallers, 0, std::nullopt, "no callers", bbs::RereadTries},
      {"SLCALLER.BBS found empty, written at the pause", "SLCALLER.BBS", ReadCallers,
       fixture::Bytes{}, std::nullopt, NewCallers, "X,Y,Z", 1},
      {"SLCALLER.BBS gone, there again at the pause", "SLCALLER.BBS", ReadCallers, std::nullopt,
       std::nullopt, NewCallers, "X,Y,Z", 1},
      {"SLCALLER.BBS gone and not back: the failed open", "SLCALLER.BBS", ReadCallers, std::nullopt,
       std::nullopt, std::nullopt, "failed 2 opening: file not found", bbs::RereadTries},
      {"SLCALLER.BBS of five whole records: read once", "SLCALLER.BBS", ReadCallers, FiveCallers,
       std::nullopt, std::nullopt, "A,B,C,D,E", 0},
      {"USERS.BBS cut between sizing and the block read, written again", "USERS.BBS", ReadUsers,
       UserBase, 0, UserBase, "record 2", 1},
      {"USERS.BBS cut to a piece of a record, not written again", "USERS.BBS", ReadUsers, UserBase,
       100, std::nullopt,
       "failed 100 reading record 1 of: the file ends 100 bytes into it (a record is 158 bytes)",
       bbs::RereadTries},
      {"USERS.BBS cut and not written again: an empty user base", "USERS.BBS", ReadUsers, UserBase,
       0, std::nullopt, "empty", bbs::RereadTries},
      {"SUSERS.BBS cut before the record is read, written again", "SUSERS.BBS", ReadExt, ExtBase, 0,
       ExtBase, "bank 77", 1},
      {"SUSERS.BBS cut and not written again: no record", "SUSERS.BBS", ReadExt, ExtBase, 0,
       std::nullopt, "no record", bbs::RereadTries},
      {"CONFIG.BBS cut before its read, written again", "CONFIG.BBS", ReadConfig, Config, 0, Config,
       "sysop Mara", 1},
      {"CONFIG.BBS gone and not back: the failed open", "CONFIG.BBS", ReadConfig, std::nullopt,
       std::nullopt, std::nullopt, "failed 2 opening: file not found", bbs::RereadTries},
      {"CONFIG.BBS cut short and left so: the designed read error", "CONFIG.BBS", ReadConfig,
       Config, 1000, std::nullopt, "failed 100 reading: the file ends too early", bbs::RereadTries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = Dir + "/" + c.File;
    fs::remove(file);
    if (c.Before) fixture::WriteFile(file, *c.Before);
    CutFile = file;
    if (c.CutTo) {
      CutSize = *c.CutTo;
      tov_fault_before_read(c.File, 1, CutNow);
    } else {
      tov_fault_set("", "", 1);
    }
    Pauses = 0;
    AtFirstPause = nullptr;
    if (c.Written) AtFirstPause = [&] { fixture::WriteFile(file, *c.Written); };
    EXPECT_EQ(c.Read(file), c.Result);
    EXPECT_EQ(Pauses, c.Pauses);
  }
}

// The fault library's short read leaves the file as long as it was: a failing
// disk, which no pause mends.
TEST_F(RewrittenReads, AShortReadOfAFileThatKeptItsSizeIsAReadError) {
  const Case cases[] = {
      {"SLCALLER.BBS", "SLCALLER.BBS", ReadCallers, FiveCallers, {}, {}, "", 0},
      {"USERS.BBS", "USERS.BBS", ReadUsers, UserBase, {}, {}, "", 0},
      {"SUSERS.BBS", "SUSERS.BBS", ReadExt, ExtBase, {}, {}, "", 0},
      {"CONFIG.BBS", "CONFIG.BBS", ReadConfig, Config, {}, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = Dir + "/" + c.File;
    fixture::WriteFile(file, *c.Before);
    tov_fault_set("shortread", c.File, 1);
    Pauses = 0;
    const std::string result = c.Read(file);
    EXPECT_EQ(result.rfind("failed 100 reading", 0), 0u) << result;
    EXPECT_NE(result.find("ends"), std::string::npos) << result;
    EXPECT_EQ(Pauses, 0);
  }
}

// A loop of symbolic links leads to no file: not found, as a file that has gone.
TEST_F(RewrittenReads, ALoopOfSymbolicLinksIsAFileThatIsNotThere) {
  const std::string file = Dir + "/SLCALLER.BBS";
  fs::create_symlink(file, file);
  Pauses = 0;
  const bbs::LastCallers read = bbs::ReadLastCallers(file);
  EXPECT_EQ(read.Failure.Code, 2);
  EXPECT_TRUE(bbs::FileGone(read.Failure));
  EXPECT_EQ(Pauses, bbs::RereadTries) << "looked at again, as a file in the middle of a rewrite";
}

}  // namespace
