// The state of the inspected BBS and the paths of its data files.
#include "bbs/state.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

struct PathCase {
  const char* Directory;
  const char* Name;
  const char* Expected;
};

// The directories are native already (start-up and node selection make them so);
// the name is joined to them and a DOS separator in it becomes a native one.
TEST(DataFilePaths, SystemAndNodeFilesJoinTheirDirectory) {
  const PathCase cases[] = {
      {"/srv/bbs/", "USERS.BBS", "/srv/bbs/USERS.BBS"},
      {"", "TOV.CFG", "TOV.CFG"},
      {"relative/", "SUSERS.BBS", "relative/SUSERS.BBS"},
      {"/srv/bbs/", "SUB\\MOX.SEC", "/srv/bbs/SUB/MOX.SEC"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.Directory) + " + " + c.Name);
    bbs::ResetBbs();
    bbs::SystemDirectory = c.Directory;
    bbs::NodeDirectory = "/elsewhere/";
    EXPECT_EQ(bbs::SystemFile(c.Name), c.Expected);
    bbs::NodeDirectory = c.Directory;
    bbs::SystemDirectory = "/elsewhere/";
    EXPECT_EQ(bbs::NodeFile(c.Name), c.Expected);
  }
}

TEST(DataFilePaths, AMappedDriveLetterLeadsToItsDirectory) {
  ::setenv("TOV_DRIVE_Q", "/mnt/q", 1);
  bbs::ResetBbs();
  bbs::NodeDirectory = "Q:\\NODE2\\";
  EXPECT_EQ(bbs::NodeFile("SLCALLER.BBS"), "/mnt/q/NODE2/SLCALLER.BBS");
  ::unsetenv("TOV_DRIVE_Q");
}

TEST(BbsState, ResetEmptiesEveryField) {
  bbs::SystemDirectory = "/srv/bbs/";
  bbs::NodeDirectory = "/srv/bbs/node2/";
  bbs::MultiNode = bbs::UserBasePresent = bbs::ExtUserBasePresent = true;
  bbs::NewUserLevel = 10;
  bbs::SysopName = "Mara Quill";
  bbs::BbsName = "Harbour Lights BBS";
  bbs::ResetBbs();
  EXPECT_EQ(bbs::SystemDirectory, "");
  EXPECT_EQ(bbs::NodeDirectory, "");
  EXPECT_FALSE(bbs::MultiNode);
  EXPECT_FALSE(bbs::UserBasePresent);
  EXPECT_FALSE(bbs::ExtUserBasePresent);
  EXPECT_EQ(bbs::NewUserLevel, 0);
  EXPECT_EQ(bbs::SysopName, "");
  EXPECT_EQ(bbs::BbsName, "");
}

}  // namespace
