// A viewer whose list cannot get memory for a further line: it says so, gives
// its memory back and closes, and the program goes on. This file replaces the
// program's operator new so that one large allocation can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"
#include "viewer_fixture.hpp"
#include "viewers/viewers.hpp"

namespace {

// Allocations of at least this size are the reader's buffer and the list's blocks.
constexpr std::size_t LargeAllocation = 64 * 1024;
// The large allocation that fails (0: none); counted down by each one.
std::atomic<int> FailingLargeAllocation{0};

void* Allocate(std::size_t size) {
  if (size >= LargeAllocation && FailingLargeAllocation > 0 && --FailingLargeAllocation == 0)
    throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

using viewers_test::RunWithShots;
using viewers_test::Shot;

struct MemoryCase {
  const char* File;
  std::vector<std::string> Lines;
  std::function<void()> Viewer;
  int FailingAllocation;  // a large allocation made while the list is loaded
};

// The three viewers, each over a file of `lines` download lines (and, for the
// visit and the answers, the few lines that open the caller's part).
std::vector<MemoryCase> MemoryCases(int lines) {
  std::vector<std::string> visit = {std::string(60, '*'), "24-Dec-91 14:22  Night Owl online"};
  std::vector<std::string> answers = {"** Night Owl"};
  std::vector<std::string> errors;
  for (int i = 0; i < lines; ++i) {
    std::string line = "24-Dec-91 14:25  Download number " + std::to_string(i);
    visit.push_back(line);
    answers.push_back(line);
    errors.push_back(line);
  }
  // The visit and the answers: the first large allocation is the reader's
  // buffer, the next ones the list's growing text blocks, so the fourth comes
  // while the list is being loaded. The error log: the first is the block the
  // file is read into.
  return {
      {"SYSTEM.LOG", visit,
       [] { viewers::ViewSystemLog("12-24-91", "14:22", "14:50", "Night Owl"); }, 4},
      {"NEWUSER.ASW", answers, [] { viewers::ViewNewUserAnswers(1, "Night Owl"); }, 4},
      {"ERRORS.LOG", errors, [] { viewers::ViewErrorLog(); }, 1},
  };
}

// The one shot of a viewer that ran short: the message naming the file.
void ExpectNotEnoughMemory(const std::vector<Shot>& shots, const char* file) {
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].Text(12).find("Not enough memory to load all of " + std::string(file) + "."),
            std::string::npos)
      << shots[0].Dump();
}

class OutOfMemory : public viewers_test::ViewerTest {
 protected:
  void TearDown() override {
    FailingLargeAllocation = 0;
    ViewerTest::TearDown();
  }
};

TEST_F(OutOfMemory, TheViewerSaysSoAndClosesWithTheScreenRestored) {
  // Lines enough for several blocks of the list; each file's viewer finds them.
  const std::vector<MemoryCase> cases = MemoryCases(20000);
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.File);
    support::FreshConsole();
    WriteLines(c.File, c.Lines);
    const std::vector<std::string> before = support::Rows();
    FailingLargeAllocation = c.FailingAllocation;
    std::vector<Shot> shots = RunWithShots(c.Viewer, {{screen::KeyEnter}});
    ExpectNotEnoughMemory(shots, c.File);
    if (HasFatalFailure()) return;
    EXPECT_EQ(support::Rows(), before);
    EXPECT_EQ(FailingLargeAllocation, 0);
  }
}

// The same when memory is there to be had but the process may not take it (an
// address-space limit, its control group's limit, a machine short of memory):
// the list stops at the budget instead of the process being killed.
TEST_F(OutOfMemory, ALimitTooSmallForTheFileGivesTheSameMessage) {
  const std::vector<MemoryCase> cases = MemoryCases(40000);
  // 18 MiB left: after the reserve, room for some 900 KB of the list, less than
  // the 1.6 MB of lines.
  constexpr std::uint64_t Tight = 18 * 1024 * 1024;
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.File);
    support::FreshConsole();
    WriteLines(c.File, c.Lines);
    const std::vector<std::string> before = support::Rows();
    platform::test::SetMemoryAvailable(Tight);
    std::vector<Shot> shots = RunWithShots(c.Viewer, {{screen::KeyEnter}});
    ExpectNotEnoughMemory(shots, c.File);
    if (HasFatalFailure()) return;
    EXPECT_EQ(support::Rows(), before);

    // With room for it, the same file opens.
    platform::test::SetMemoryAvailable(64 * 1024 * 1024);
    shots = RunWithShots(c.Viewer, {{screen::KeyEsc}});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].Text(12).find("Not enough memory"), std::string::npos) << shots[0].Dump();
    EXPECT_EQ(support::Rows(), before);
  }
}

}  // namespace
