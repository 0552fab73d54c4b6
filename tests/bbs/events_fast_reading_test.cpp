// The quick readings of SYSTEM.LOG give what the whole reading gives: the
// counters worked out in one pass, the brief events of the counting reports and
// the reading for one caller's visits, which skips the lines between the places
// its name is.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bbs/events.hpp"
#include "bbs/system_log.hpp"
#include "fixture/writer.hpp"

namespace {

const platform::DateTime Today{2027, 1, 4, 12, 0, 0};
constexpr const char* Wanted = "Wanted Caller";

std::string Counts(const bbs::VisitCounts& c) {
  return std::to_string(c.MessagesEntered) + "/" + std::to_string(c.MessagesDeleted) + "/" +
         std::to_string(c.Downloads) + "/" + std::to_string(c.Uploads) + "/" +
         std::to_string(c.PrivateUploads) + "/" + std::to_string(c.SysopPages);
}

// Everything an event says, as one text to compare.
std::string Said(const bbs::Event& e) {
  return std::string(bbs::KindName(e.Kind)) + "|" + e.DateText + "|" + e.TimeText + "|" + e.Date +
         "|" + e.Time + "|" + e.Caller + "|" + e.Line + "|" + e.Speed + "|" + e.FileName + "|" +
         e.FileSize + "|" + Counts(e.Counts);
}

// What the counting reports read of an event.
std::string BriefSaid(const bbs::Event& e) {
  return std::string(bbs::KindName(e.Kind)) + "|" + e.Date + "|" + e.Time + "|" + e.Caller + "|" +
         Counts(e.Counts);
}

std::vector<bbs::Event> Read(const std::string& file, bool brief, const std::string& onlyCaller) {
  bbs::EventReader reader = bbs::MakeEventReader(bbs::EventSource::SystemLog, 1, file, Today);
  reader.Brief = brief;
  reader.OnlyCaller = onlyCaller;
  std::vector<bbs::Event> events;
  auto take = [&](const bbs::Event& e) { events.push_back(e); };
  EXPECT_FALSE(bbs::ReadOnEvents(reader, take));
  bbs::FinishEvents(reader, take);
  return events;
}

// The events of the caller's visits, as the history gathers them: a visit line
// of theirs and the events of the caller that follow it.
std::vector<std::string> VisitsOf(const std::vector<bbs::Event>& events, const std::string& name) {
  std::vector<std::string> said;
  bool inVisit = false;
  for (const bbs::Event& e : events) {
    if (e.Kind == bbs::EventKind::Logon) inVisit = e.Caller == name;
    inVisit = inVisit && e.Caller == name;
    if (inVisit) said.push_back(Said(e));
  }
  return said;
}

// A log of every shape of line the block rule and the counters look at, with
// all three line ends, over several blocks of the reader.
std::string ShapedLog(unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> shapes = {
      std::string(50, '*'),
      std::string(50, '*'),
      "14-Mar-94 09:15  Wanted Caller online at 14400 baud, node 1",
      "14-Mar-94 09:15  Wanted Caller   online at 2400 baud, node 1",
      "14-Mar-94 09:16  Not Wanted Caller online at 2400 baud, node 1",
      "14-Mar-94 09:17  Clara Wexley online at 9600 baud, node 1",
      "14-Mar-94 09:18  Wanted Caller offline",
      "14-Mar-94 09:18  Clara Wexley offline",
      "14-Mar-94 09:19  Message #12 entered in area 1",
      "14-Mar-94 09:19  Message #13 deleted",
      "14-Mar-94 09:20  Download: HLUTIL12.ZIP (112 KB)",
      "14-Mar-94 09:21  Upload and Pvt upld: B.TXT (3 KB)",
      "14-Mar-94 09:22  Sysop paged by Wanted Caller",
      "15-Mar-94 00:01  Read 7 messages in area 1",
      "Wanted Caller online without a stamp",
      "14-Mar-94 09:23  " + std::string(300, 'x') + " Wanted Caller online",
      "",
  };
  const char* ends[] = {"\r\n", "\r", "\n"};
  std::string log;
  while (log.size() < 3 * 128 * 1024 + 5000) {
    log += shapes[random() % shapes.size()];
    log += ends[random() % 3];
  }
  return log;
}

class FastReading : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-fast-reading") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Write(const std::string& text) {
    fixture::WriteFile(Directory + "SYSTEM.LOG", text);
    return Directory + "SYSTEM.LOG";
  }
  std::string Directory;
};

// A counter's word at every place of lines of every length (the one pass looks
// at 16 bytes a step), and words one letter short: the counts CountLine gives.
TEST(FastCounts, EveryCounterWordAtEveryPlaceCountsAsCountLineCounts) {
  const std::vector<std::string> words = {
      "Message entered", "Message deleted", "Download", "Upload",  "Pvt upld",   "Sysop paged",
      "Messag entered",  "Downloa",         "Uploa",    "Pvt upl", "Sysop page", "MDUPS"};
  for (const std::string& word : words)
    for (std::size_t before = 0; before <= 40; ++before)
      for (std::size_t after : {0u, 1u, 7u, 16u, 17u}) {
        const std::string line = std::string(before, 'e') + word + std::string(after, 'y');
        bbs::VisitState visit;
        bbs::VisitCounts expected;
        bbs::CountLine(expected, line);
        EXPECT_EQ(Counts(bbs::SystemLogEvent(visit, 1, line, Today).Counts), Counts(expected))
            << line;
      }
}

// The caller's visits read for them alone are their visits in the whole
// reading, event for event, wherever the blocks fall.
TEST_F(FastReading, ACallersReadingGivesTheVisitsTheWholeReadingGives) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const std::string file = Write(ShapedLog(seed));
    const std::vector<std::string> whole = VisitsOf(Read(file, false, ""), Wanted);
    EXPECT_GT(whole.size(), 100u) << seed;
    EXPECT_EQ(VisitsOf(Read(file, false, Wanted), Wanted), whole) << seed;
  }
}

// A block that ends in the middle of the caller's visit line, or between the CR
// and the LF before it, or after the opening line above it.
TEST_F(FastReading, AVisitLineAtABlocksEndIsFound) {
  const std::string visit = "14-Mar-94 09:15  Wanted Caller online at 14400 baud, node 1\r\n";
  const std::string rest = "14-Mar-94 09:20  Download: A.ZIP (1 KB)\r\n14-Mar-94 09:21  " +
                           std::string(Wanted) + " offline\r\n";
  const std::string opening = std::string(50, '*') + "\r\n";
  constexpr std::size_t Block = 128 * 1024;
  // Where the block ends: bytes of the visit line before it (negative: of the
  // opening line above it).
  for (long into : {-52L, -51L, -2L, -1L, 0L, 1L, 20L, 25L, 70L}) {
    SCOPED_TRACE(into);
    std::string log;
    const long visitAt = static_cast<long>(Block) - into;  // where the visit line begins
    const std::size_t fill = static_cast<std::size_t>(visitAt) - opening.size();
    // Filler lines of another caller, then the opening line and the visit.
    while (log.size() + 40 < fill) log += "14-Mar-94 09:00  Read 7 messages here\r\n";
    log += std::string(fill - log.size() - 2, '.') + "\r\n";
    log += opening + visit + rest;
    ASSERT_EQ(log.find(visit), static_cast<std::size_t>(visitAt));
    const std::string file = Write(log);
    const std::vector<std::string> whole = VisitsOf(Read(file, false, ""), Wanted);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(VisitsOf(Read(file, false, Wanted), Wanted), whole);
  }
}

// The brief events are the events of the whole reading that are no Other,
// with what the counting reports read of them.
TEST_F(FastReading, TheBriefEventsAreTheCountedEventsOfTheWholeReading) {
  const std::string file = Write(ShapedLog(5));
  std::vector<std::string> whole, brief;
  for (const bbs::Event& e : Read(file, false, ""))
    if (e.Kind != bbs::EventKind::Other) whole.push_back(BriefSaid(e));
  for (const bbs::Event& e : Read(file, true, "")) brief.push_back(BriefSaid(e));
  EXPECT_GT(whole.size(), 1000u);
  EXPECT_EQ(brief, whole);
}

}  // namespace
