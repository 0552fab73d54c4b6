// Symbolic links planted in the BBS's directories: a write never goes through
// one, to a file outside or to a missing one, and the refusal is its own outcome
// so that the screens can say why. Reading through a link stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bbs/caller_delete.hpp"
#include "bbs/error_log_delete.hpp"
#include "bbs/state.hpp"
#include "bbs/update_list.hpp"
#include "bbs/update_list_rewrite.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

class RewriteThroughALink : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("bbs-links") + "/";
    fs::create_directory(Root + "bbs");
    fs::create_directory(Root + "outside");
    bbs::SystemDirectory = Root + "bbs/";
  }
  void TearDown() override {
    fs::remove_all(Root);
    bbs::SystemDirectory.clear();
  }
  std::string Root;
};

std::vector<fixture::CallerSpec> ThreeCallers() {
  std::vector<fixture::CallerSpec> callers(3);
  for (int i = 0; i < 3; ++i)
    callers[static_cast<std::size_t>(i)].Name = "Caller " + std::to_string(i);
  return callers;
}

std::string Outcome(bbs::CallerDeleteOutcome outcome) {
  return outcome == bbs::CallerDeleteOutcome::Link ? "link" : "other";
}
std::string Outcome(bbs::UpdateListOutcome outcome) {
  return outcome == bbs::UpdateListOutcome::Link ? "link" : "other";
}

std::string DeleteFirstCaller(const std::string& name) {
  const bbs::LastCallers loaded = bbs::ReadLastCallers(name);
  if (loaded.Failure || loaded.Records.empty())
    return Outcome(bbs::DeleteLoadedCaller(name, bbs::LastCallers{}, 0).Outcome);
  return Outcome(bbs::DeleteLoadedCaller(name, loaded, 0).Outcome);
}

TEST_F(RewriteThroughALink, NoWriteGoesThroughALinkToAnotherFileOrAMissingOne) {
  struct Case {
    const char* What;
    const char* Name;                    // the link in the BBS's directory
    std::optional<std::string> Outside;  // the file it points to, or none
    std::function<std::string(const std::string& name)> Write;
  };
  const std::string callers = [] {
    fixture::Bytes bytes = fixture::CallerFileBytes(ThreeCallers());
    return std::string(bytes.begin(), bytes.end());
  }();
  const Case cases[] = {
      {"a caller delete, to another file", "SLCALLER.BBS", callers, DeleteFirstCaller},
      {"a caller delete, to a missing file", "SLCALLER.BBS", std::nullopt, DeleteFirstCaller},
      {"an addition, to another file", "MOX.SEC", "ALICE\r\n",
       [](const std::string& name) {
         return Outcome(bbs::AddToUpdateList(name, "Night Owl").Outcome);
       }},
      {"an addition, to a missing file", "MOX.SEC", std::nullopt,
       [](const std::string& name) {
         return Outcome(bbs::AddToUpdateList(name, "Night Owl").Outcome);
       }},
      {"a removal, to another file", "MOX.SEC", "ALICE\r\nNIGHT OWL\r\n",
       [](const std::string& name) {
         // Read through the link, as the screens look for the name first.
         EXPECT_TRUE(bbs::FindOnList(name, "NIGHT OWL").Found);
         return Outcome(bbs::RemoveFromUpdateList(name, "NIGHT OWL").Outcome);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string link = bbs::SystemDirectory + c.Name;
    const std::string target = Root + "outside/target";
    fs::remove(link);
    fs::remove(target);
    if (c.Outside) fixture::WriteFile(target, *c.Outside);
    fs::create_symlink(target, link);
    EXPECT_EQ(c.Write(link), "link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    if (c.Outside) {
      EXPECT_EQ(fixture::ReadText(target), *c.Outside) << "written through the link";
    } else {
      EXPECT_FALSE(fs::exists(target)) << "made through the link";
    }
    EXPECT_FALSE(fs::exists(bbs::SystemDirectory + "Mox.$$$"));
  }
}

// A Mox.$$$ that is a link is in the way like any Mox.$$$ there already: the
// removal fails before anything is written, through the link or beside it.
TEST_F(RewriteThroughALink, AMoxTemporaryThatIsALinkIsNeverWrittenThrough) {
  const std::string list = bbs::SystemDirectory + "MOX.SEC";
  const std::string target = Root + "outside/target";
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "to a missing file" : "to another file");
    fs::remove(target);
    fs::remove(bbs::SystemDirectory + "Mox.$$$");
    fixture::WriteFile(list, "ALICE\r\nNIGHT OWL\r\n");
    if (!dangling) fixture::WriteFile(target, "someone else's\r\n");
    fs::create_symlink(target, bbs::SystemDirectory + "Mox.$$$");
    const bbs::UpdateListChange change = bbs::RemoveFromUpdateList(list, "NIGHT OWL");
    EXPECT_EQ(change.Outcome, bbs::UpdateListOutcome::Failed);
    EXPECT_EQ(change.Failure.Code, 5);
    EXPECT_EQ(change.Failure.Operation, "opening");
    EXPECT_EQ(change.Failure.Reason, "it is a symbolic link");
    EXPECT_EQ(fixture::ReadText(list), "ALICE\r\nNIGHT OWL\r\n");
    EXPECT_TRUE(fs::is_symlink(bbs::SystemDirectory + "Mox.$$$"));
    if (dangling) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(fixture::ReadText(target), "someone else's\r\n");
    }
  }
}

// Deleting ERRORS.LOG that is a link removes the link itself and never the file
// it points to; a link to nothing counts as no log and stays.
TEST_F(RewriteThroughALink, AnErrorLogThatIsALinkIsDeletedAsTheLinkAlone) {
  const std::string log = bbs::SystemDirectory + "ERRORS.LOG";
  const std::string target = Root + "outside/target";
  fixture::WriteFile(target, "Date    : 12-24-91 14:22\r\n");
  fs::create_symlink(target, log);
  EXPECT_EQ(bbs::DeleteErrorLog(log).Outcome, bbs::ErrorLogDelete::Deleted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
  EXPECT_EQ(fixture::ReadText(target), "Date    : 12-24-91 14:22\r\n");

  fs::create_symlink(Root + "outside/missing", log);
  EXPECT_EQ(bbs::DeleteErrorLog(log).Outcome, bbs::ErrorLogDelete::Gone);
  EXPECT_TRUE(fs::is_symlink(log));
  EXPECT_FALSE(fs::exists(Root + "outside/missing"));
}

}  // namespace
