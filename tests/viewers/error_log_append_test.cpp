// Reading on from where the last reading of ERRORS.LOG ended gives what a whole
// reading of the same bytes gives, whatever pieces the BBS appends in; where it
// cannot be sure to, it asks for the whole reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "viewers/error_log_text.hpp"

namespace {

using namespace viewers;

// A followed text and a fresh whole reading of the file agree line for line,
// in the summary and in the window's numbers.
void ExpectSameAsWholeReading(const std::string& name, const ErrorLogText& followed,
                              const std::string& what) {
  ErrorLogText whole;
  ASSERT_FALSE(ReadErrorLogText(name, whole)) << what;
  const LineList& a = *followed.List;
  const LineList& b = *whole.List;
  ASSERT_EQ(a.Count, b.Count) << what;
  for (LinePosition i = 1; i <= a.Count; ++i)
    ASSERT_EQ(TextOf(a, i), TextOf(b, i)) << what << " line " << i;
  EXPECT_EQ(LastText(a), "") << what;  // the trailing line stays last
  EXPECT_EQ(followed.Summary.ErrorCount, whole.Summary.ErrorCount) << what;
  EXPECT_EQ(followed.Summary.FirstDate, whole.Summary.FirstDate) << what;
  EXPECT_EQ(followed.Summary.LastDate, whole.Summary.LastDate) << what;
  const LineWindow& x = followed.Window;
  const LineWindow& y = whole.Window;
  EXPECT_EQ(x.NodeCount, y.NodeCount) << what;
  EXPECT_EQ(x.LineLimit, y.LineLimit) << what;
  EXPECT_EQ(x.LongestLine, y.LongestLine) << what;
  EXPECT_EQ(x.RightBound, y.RightBound) << what;
}

// What the viewer does at a change: read on, or read whole again.
AppendRead Follow(const std::string& name, ErrorLogText& text) {
  const platform::FileStamp now = platform::StampOf(name);
  const AppendRead read = ReadAppendedText(name, now, text);
  if (read == AppendRead::ReadWhole) {
    ErrorLogText fresh;
    EXPECT_FALSE(ReadErrorLogText(name, fresh));
    text = std::move(fresh);
  }
  return read;
}

class ErrorLogAppend : public ::testing::Test {
 public:
  std::string Directory = fixture::TempDirectory("error-log-append");
  std::string Name = Directory + "/ERRORS.LOG";
  void TearDown() override { std::filesystem::remove_all(Directory); }
  void Append(const std::string& bytes) const {
    fixture::AppendFile(Name, fixture::Bytes(bytes.begin(), bytes.end()));
  }
};

// Random pieces of a log (error and date lines, lines over 255 characters, CR
// LF, LF and CR ends, now and then a byte 26) appended split at random places,
// inside CR LF too; after each the followed text is the whole reading's.
TEST_F(ErrorLogAppend, AnySequenceOfAppendsGivesWhatAWholeReadingGives) {
  const std::vector<std::string> parts = {"V  Carrier lost",
                                          "Date    : 03-20-94 01:02:03 node 1",
                                          "Date    : 04-01-95 ",
                                          "V  Disk full",
                                          "plain line",
                                          std::string(300, 'L'),
                                          std::string(255, 'M'),
                                          "Date    :",
                                          "",
                                          "\r\n",
                                          "\n",
                                          "\r",
                                          "\r\n",
                                          "\n\r"};
  int incremental = 0, whole = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const bool withEnd = seed % 10 == 0;  // some runs have a byte 26 now and then
    std::string log;
    // The file begins with a few whole lines, or nothing.
    for (int i = 0; i < static_cast<int>(seed % 4); ++i) log += parts[seed % 5] + "\r\n";
    fixture::WriteFile(Name, log);
    ErrorLogText text;
    ASSERT_FALSE(ReadErrorLogText(Name, text));
    for (int round = 0; round < 40; ++round) {
      std::string stream;
      const int count = static_cast<int>(random() % 6);
      for (int i = 0; i < count; ++i) stream += parts[random() % parts.size()];
      if (withEnd && random() % 15 == 0) stream.insert(random() % (stream.size() + 1), "\x1A");
      // Written in up to three pieces, followed after each.
      std::size_t at = 0;
      for (int piece = 0; piece < 3 && at <= stream.size(); ++piece) {
        const std::size_t size =
            piece == 2 ? stream.size() - at : random() % (stream.size() - at + 1);
        Append(stream.substr(at, size));
        at += size;
        const std::string what = "seed " + std::to_string(seed) + " round " +
                                 std::to_string(round) + " piece " + std::to_string(piece);
        (Follow(Name, text) == AppendRead::Done ? incremental : whole)++;
        ExpectSameAsWholeReading(Name, text, what);
        if (HasFatalFailure()) return;
      }
    }
  }
  // Most changes were read on; a byte 26 or a half line at a whole reading's
  // end made some read whole.
  EXPECT_GT(incremental, 4 * whole);
  EXPECT_GT(whole, 0);
}

// The cases that are read whole again, and those read on.
TEST_F(ErrorLogAppend, WhatIsNotOnlyAnAppendIsReadWholeAgain) {
  struct Case {
    const char* What;
    std::string Before;  // the file when it was read
    std::function<void(ErrorLogAppend&)> Change;
    AppendRead Want;
  };
  const std::string lines = "V  one\r\nDate    : 03-20-94 01:02:03\r\nV  two\r\n";
  const std::vector<Case> cases = {
      {"lines appended", lines, [](ErrorLogAppend& t) { t.Append("V  three\r\n"); },
       AppendRead::Done},
      {"a half line appended", lines, [](ErrorLogAppend& t) { t.Append("V  thr"); },
       AppendRead::Done},
      {"an LF after a CR at the end", "V  one\r", [](ErrorLogAppend& t) { t.Append("\nV  x\r\n"); },
       AppendRead::Done},
      {"nothing appended", lines, [](ErrorLogAppend& t) { t.Append(""); }, AppendRead::Done},
      {"a half line at the old end", "V  one\r\nV  tw",
       [](ErrorLogAppend& t) { t.Append("o\r\n"); }, AppendRead::ReadWhole},
      {"a byte 26 appended", lines, [](ErrorLogAppend& t) { t.Append("V  x\r\n\x1AV  y\r\n"); },
       AppendRead::ReadWhole},
      {"a byte 26 in the old text", lines + "\x1A", [](ErrorLogAppend& t) { t.Append("V  y\r\n"); },
       AppendRead::ReadWhole},
      {"cut shorter", lines,
       [&](ErrorLogAppend& t) { fixture::WriteFile(t.Name, std::string("V  one\r\n")); },
       AppendRead::ReadWhole},
      {"the bytes before the end changed", lines,
       [&](ErrorLogAppend& t) {
         fixture::WriteFile(t.Name, "V  one\r\nV  TWO\r\nV  two\r\nV  3\r\n");
       },
       AppendRead::ReadWhole},
      {"another file in its place", lines,
       [&](ErrorLogAppend& t) {
         fixture::WriteFile(t.Directory + "/NEW.LOG", lines + "V  three\r\n");
         std::filesystem::rename(t.Directory + "/NEW.LOG", t.Name);
       },
       AppendRead::ReadWhole},
  };
  for (const Case& c : cases) {
    fixture::WriteFile(Name, c.Before);
    ErrorLogText text;
    ASSERT_FALSE(ReadErrorLogText(Name, text)) << c.What;
    c.Change(*this);
    EXPECT_EQ(Follow(Name, text), c.Want) << c.What;
    ExpectSameAsWholeReading(Name, text, c.What);
  }
}

}  // namespace
