// Deleting ERRORS.LOG as the core does it: looked at before, looked at again and
// deleted, each refusal an outcome.
#include "bbs/error_log_delete.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixture/writer.hpp"

namespace {

using bbs::ErrorLogDelete;

// Every case runs in a fresh directory through the same order: arrange, look, delete, delete
// again.
TEST(ErrorLogDelete, LooksFirstAndDeletesOnlyWhatIsThere) {
  struct Case {
    const char* What;
    std::function<void(const std::string& directory)> Arrange;
    // May hold a subdirectory, as in NODE9/ERRORS.LOG, so a case can leave out the parent as well
    // as the file.
    std::string Name;  // in the directory
    ErrorLogDelete Checked, Deleted;
    bool ThereAfter;
  };
  const auto log = [](const std::string& directory) {
    fixture::WriteFile(directory + "ERRORS.LOG", "Date    : 12-24-91 14:22\r\nV: Disk error\r\n");
  };
  // An empty log is still Deletable, while a missing file, a missing directory and a plain file in
  // the directory's place all give Gone.
  const Case cases[] = {
      {"a log", log, "ERRORS.LOG", ErrorLogDelete::Deletable, ErrorLogDelete::Deleted, false},
      {"an empty log",
       [](const std::string& directory) { fixture::WriteFile(directory + "ERRORS.LOG", ""); },
       "ERRORS.LOG", ErrorLogDelete::Deletable, ErrorLogDelete::Deleted, false},
      {"no log", [](const std::string&) {}, "ERRORS.LOG", ErrorLogDelete::Gone,
       ErrorLogDelete::Gone, false},
      {"a node directory that is gone", [](const std::string&) {}, "NODE9/ERRORS.LOG",
       ErrorLogDelete::Gone, ErrorLogDelete::Gone, false},
      {"a file where the node directory should be",
       [](const std::string& directory) { fixture::WriteFile(directory + "NODE9", "x"); },
       "NODE9/ERRORS.LOG", ErrorLogDelete::Gone, ErrorLogDelete::Gone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The trailing slash matters, since Arrange and the name below append to this text directly.
    const std::string directory = fixture::TempDirectory("bbs-error-log") + "/";
    c.Arrange(directory);
    const std::string name = directory + c.Name;
    // Taken after Arrange and before the look, so the comparison catches a look that deletes or
    // creates the file. With NODE9 a plain file, exists gives false rather than throwing.
    const bool there = std::filesystem::exists(name);
    EXPECT_EQ(bbs::CheckErrorLogDelete(name), c.Checked);
    EXPECT_EQ(std::filesystem::exists(name), there) << "the look changed something";
    EXPECT_EQ(bbs::DeleteErrorLog(name).Outcome, c.Deleted);
    EXPECT_EQ(std::filesystem::exists(name), c.ThereAfter);
    // Once deleted it is gone: a second delete is refused, not a failure.
    EXPECT_EQ(bbs::DeleteErrorLog(name).Outcome, ErrorLogDelete::Gone);
    // Reached even when a check above fails, because EXPECT, unlike ASSERT, carries on.
    std::filesystem::remove_all(directory);
  }
}

}  // namespace
