// The event reader: every kind of line, the visit a line belongs to, dates as
// written and converted, the DOS line rule fed a piece at a time, damaged input,
// and the reading on of a growing, cut or replaced file against a whole reading.
#include "bbs/events.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bbs/dates.hpp"
#include "bbs/system_log.hpp"
#include "bbs/text_file.hpp"
#include "fixture/writer.hpp"

namespace {

const platform::DateTime Today{2027, 1, 4, 12, 0, 0};

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    Directory = fixture::TempDirectory("bbs-events") + "/";
    // The visit search of the viewer writes its dates with the month names.
    for (std::size_t m = 1; m <= 12; ++m) bbs::MonthNames[m] = bbs::MonthAbbreviations[m - 1];
  }
  void TearDown() override {
    std::filesystem::remove_all(Directory);
    bbs::MonthNames = {};
  }
  std::string Write(const std::string& name, const std::string& text) {
    fixture::WriteFile(Directory + name, text);
    return Directory + name;
  }
  void Append(const std::string& name, const std::string& text) {
    std::FILE* file = std::fopen((Directory + name).c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string Directory;
};

std::vector<bbs::Event> ReadWhole(bbs::EventSource source, const std::string& name) {
  bbs::EventReader reader = bbs::MakeEventReader(source, 1, name, Today);
  std::vector<bbs::Event> events;
  auto take = [&](const bbs::Event& e) { events.push_back(e); };
  EXPECT_FALSE(bbs::ReadOnEvents(reader, take));
  bbs::FinishEvents(reader, take);
  return events;
}

std::string Opening() {
  return std::string(60, '*');
}

struct KindCase {
  std::string Line;
  bbs::EventKind Kind;
  std::string Caller, Date, Time, Detail;  // Detail: speed, or file and size
};

// One log with a call of every kind, an event between calls, a call past
// midnight and damaged stamps: each line one event, in file order.
TEST_F(Events, EveryLineIsOneEventOfItsKindInTheVisitItBelongsTo) {
  using K = bbs::EventKind;
  const std::string star = Opening();
  const KindCase cases[] = {
      {star, K::Other, "", "", "", ""},
      {"14-Mar-94 09:15  Dorian Vale online at 14400 baud, node 1", K::Logon, "Dorian Vale",
       "1994-03-14", "09:15", "at 14400 baud"},
      {"14-Mar-94 09:21  Message #1039 entered in area 1 (General)", K::MessageEntered,
       "Dorian Vale", "1994-03-14", "09:21", ""},
      {"14-Mar-94 09:22  Message #1035 deleted in area 2", K::MessageDeleted, "Dorian Vale",
       "1994-03-14", "09:22", ""},
      {"14-Mar-94 09:25  Download: HLUTIL12.ZIP (112 KB)", K::Download, "Dorian Vale", "1994-03-14",
       "09:25", "HLUTIL12.ZIP 112 KB"},
      {"14-Mar-94 09:32  Upload: SEACHART.ARJ (45 KB)", K::Upload, "Dorian Vale", "1994-03-14",
       "09:32", "SEACHART.ARJ 45 KB"},
      {"14-Mar-94 09:33  Pvt upld: LOGBOOK.TXT for Mara Quill", K::PrivateUpload, "Dorian Vale",
       "1994-03-14", "09:33", "LOGBOOK.TXT "},
      {"14-Mar-94 09:36  Sysop paged", K::SysopPaged, "Dorian Vale", "1994-03-14", "09:36", ""},
      {"14-Mar-94 09:37  Read 23 messages in area 1", K::Other, "Dorian Vale", "1994-03-14",
       "09:37", ""},
      {"14-Mar-94 09:48  Dorian Vale offline", K::Logoff, "Dorian Vale", "1994-03-14", "09:48", ""},
      // The next opening line closes the block and still belongs to it.
      {star, K::Other, "Dorian Vale", "", "", ""},
      {"15-Mar-94 04:00  Event: nightly maintenance", K::Other, "", "1994-03-15", "04:00", ""},
      {star, K::Other, "", "", "", ""},
      // Past midnight: each line keeps the date it was written with.
      {"14-Mar-94 23:47  Rupert Pennyworth online at the local console", K::Logon,
       "Rupert Pennyworth", "1994-03-14", "23:47", "at the local console"},
      {"15-Mar-94 00:05  Download: SAILS.ZIP (140 KB)", K::Download, "Rupert Pennyworth",
       "1994-03-15", "00:05", "SAILS.ZIP 140 KB"},
      // Damaged stamps: the place and the text kept, no value guessed.
      {"31-Feb-94 00:10  Upload: MOORING.TXT (4 KB)", K::Upload, "Rupert Pennyworth", "", "00:10",
       "MOORING.TXT 4 KB"},
      {"15-Xyz-94 25:61  Sysop paged", K::SysopPaged, "Rupert Pennyworth", "", "", ""},
      {"\x01\xff\x80 junk", K::Other, "Rupert Pennyworth", "", "", ""},
      {"15-Mar-94 00:21  Rupert Pennyworth offline", K::Logoff, "Rupert Pennyworth", "1994-03-15",
       "00:21", ""},
  };
  std::vector<std::string> lines;
  for (const KindCase& c : cases) lines.push_back(c.Line);
  const auto events =
      ReadWhole(bbs::EventSource::SystemLog, Write("SYSTEM.LOG", fixture::DosText(lines)));
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const KindCase& c = cases[i];
    const bbs::Event& e = events[i];
    SCOPED_TRACE(testing::PrintToString(c.Line));
    EXPECT_EQ(e.Kind, c.Kind) << bbs::KindName(e.Kind);
    EXPECT_EQ(e.Caller, c.Caller);
    EXPECT_EQ(e.Date, c.Date);
    EXPECT_EQ(e.Time, c.Time);
    EXPECT_EQ(e.Line, c.Line);
    EXPECT_EQ(e.Node, 1);
    const std::string detail = c.Kind == K::Logon   ? e.Speed
                               : e.FileName.empty() ? ""
                                                    : e.FileName + " " + e.FileSize;
    EXPECT_EQ(detail, c.Detail);
    if (c.Line.size() >= 15 && c.Line[9] == ' ') {
      EXPECT_EQ(e.DateText, c.Line.substr(0, 9));
      EXPECT_EQ(e.TimeText, c.Line.substr(10, 5));
    } else {
      EXPECT_EQ(e.DateText, "");
    }
  }
  for (int k = 0; k < bbs::EventKindCount; ++k) {
    bbs::EventKind kind{};
    ASSERT_TRUE(bbs::KindOfName(bbs::KindName(static_cast<bbs::EventKind>(k)), kind));
    EXPECT_EQ(static_cast<int>(kind), k);
  }
}

// The counts of each visit's events are the viewer's counts of that visit.
TEST_F(Events, TheCountsOfAVisitsEventsAreTheViewersCounts) {
  const std::vector<std::string> lines = {
      Opening(),
      "14-Mar-94 09:15  Dorian Vale online at 14400 baud, node 1",
      "14-Mar-94 09:21  Message #1 entered; Download: A.ZIP (1 KB)",
      "14-Mar-94 09:22  Upload and Pvt upld: B.TXT",
      "14-Mar-94 09:25  Sysop paged, Message deleted",
      "14-Mar-94 09:48  Dorian Vale offline",
      Opening(),
      "14-Mar-94 10:15  Clara Wexley online at 2400 baud, node 1",
      "14-Mar-94 10:20  Download: C.ZIP (2 KB)",
  };
  const std::string name = Write("SYSTEM.LOG", fixture::DosText(lines));
  std::vector<bbs::VisitCounts> visits;
  for (const bbs::Event& e : ReadWhole(bbs::EventSource::SystemLog, name)) {
    if (e.Kind == bbs::EventKind::Logon) visits.emplace_back();
    if (visits.empty()) continue;
    bbs::VisitCounts& c = visits.back();
    c.MessagesEntered += e.Counts.MessagesEntered;
    c.MessagesDeleted += e.Counts.MessagesDeleted;
    c.Downloads += e.Counts.Downloads;
    c.Uploads += e.Counts.Uploads;
    c.PrivateUploads += e.Counts.PrivateUploads;
    c.SysopPages += e.Counts.SysopPages;
  }
  const char* calls[][3] = {{"03-14-94", "09:15", "Dorian Vale"},
                            {"03-14-94", "10:15", "Clara Wexley"}};
  ASSERT_EQ(visits.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, name));
    std::string visitLine;
    ASSERT_TRUE(bbs::FindVisit(
        reader, bbs::KeysOfVisit(calls[i][0], calls[i][1], "11:00", calls[i][2]), visitLine));
    bbs::VisitCounts viewer;
    bbs::ReadVisitBlock(reader, visitLine, 255, viewer, [](std::string_view) {});
    const bbs::VisitCounts& mine = visits[i];
    EXPECT_EQ(mine.MessagesEntered, viewer.MessagesEntered) << i;
    EXPECT_EQ(mine.MessagesDeleted, viewer.MessagesDeleted) << i;
    EXPECT_EQ(mine.Downloads, viewer.Downloads) << i;
    EXPECT_EQ(mine.Uploads, viewer.Uploads) << i;
    EXPECT_EQ(mine.PrivateUploads, viewer.PrivateUploads) << i;
    EXPECT_EQ(mine.SysopPages, viewer.SysopPages) << i;
  }
  EXPECT_EQ(visits[0].Uploads, 2u);  // "Upload" and "Pvt upld" on one line
}

struct LineCase {
  std::string Text;
  std::vector<std::string> Lines;
};

// The cutter gives the lines the block reader gives, however the bytes are
// split: CR LF, lone CR, lone LF, byte 26, a CR LF split between two pieces;
// and so does the text reader of a file, whatever its block size.
TEST(EventLines, TheCutterGivesTheBlockReadersLinesAtEverySplit) {
  const LineCase cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r\rthree", {"one", "two", "", "three"}},
      {"ab\ncd\nef", {"ab", "cd", "ef"}},
      {"ab\r\ncd\nef\r", {"ab", "cd", "ef"}},
      {"one\r\n\x1atwo\r\n", {"one"}},
      {"abc\x1a more", {"abc"}},
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const LineCase& c : cases) {
    for (std::size_t piece = 1; piece <= c.Text.size() + 1; ++piece) {
      SCOPED_TRACE(testing::PrintToString(c.Text) + " in pieces of " + std::to_string(piece));
      bbs::LineCutter cutter;
      std::vector<std::string> lines;
      auto take = [&](std::string_view line) { lines.emplace_back(line); };
      for (std::size_t at = 0; at < c.Text.size(); at += piece)
        bbs::FeedLines(cutter, std::string_view(c.Text).substr(at, piece), take);
      bbs::EndOfLines(cutter, take);
      EXPECT_EQ(lines, c.Lines);
    }
  }
  const std::string directory = fixture::TempDirectory("bbs-lines");
  const std::string name = directory + "/TEXT.TXT";
  for (const LineCase& c : cases) {
    fixture::WriteFile(name, c.Text);
    for (std::size_t block = 1; block <= c.Text.size() + 1; ++block) {
      SCOPED_TRACE(testing::PrintToString(c.Text) + " in blocks of " + std::to_string(block));
      bbs::TextReader reader;
      ASSERT_TRUE(bbs::OpenText(reader, name, block));
      std::vector<std::string> lines;
      for (std::string_view line; bbs::NextLine(reader, line, 255);) lines.emplace_back(line);
      bbs::CloseText(reader);
      EXPECT_EQ(lines, c.Lines);
    }
  }
  std::filesystem::remove_all(directory);
}

// A line of a megabyte is one event of its first characters, and costs no
// more than they do; the lines around it are whole.
TEST_F(Events, ALineOfAMegabyteIsOneEventOfItsFirstCharacters) {
  const std::string huge = "14-Mar-94 09:21  Download: " + std::string(1024 * 1024, 'x');
  const auto events = ReadWhole(
      bbs::EventSource::SystemLog,
      Write("SYSTEM.LOG", fixture::DosText({"first", huge, "14-Mar-94 09:22  Sysop paged"})));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Line, "first");
  EXPECT_EQ(events[1].Line, huge.substr(0, bbs::EventLineLength));
  EXPECT_EQ(events[1].Kind, bbs::EventKind::Download);
  EXPECT_EQ(events[2].Kind, bbs::EventKind::SysopPaged);
}

// A half-written last line is held back until the BBS writes the rest; then
// it is one whole event.
TEST_F(Events, AHalfWrittenLineWaitsUntilItIsWhole) {
  const std::string name = Write("SYSTEM.LOG", "14-Mar-94 09:21  Sysop paged\r\n14-Mar-94 09:2");
  bbs::EventReader reader = bbs::MakeEventReader(bbs::EventSource::SystemLog, 1, name, Today);
  std::vector<std::string> lines;
  auto take = [&](const bbs::Event& e) { lines.push_back(e.Line); };
  EXPECT_FALSE(bbs::ReadOnEvents(reader, take));
  EXPECT_EQ(lines, std::vector<std::string>{"14-Mar-94 09:21  Sysop paged"});
  Append("SYSTEM.LOG", "2  Upload: A.ZIP (1 KB)\r");
  EXPECT_FALSE(bbs::ReadOnEvents(reader, take));
  Append("SYSTEM.LOG", "\n14-Mar-94 09:23  Sysop paged\r\n");
  EXPECT_FALSE(bbs::ReadOnEvents(reader, take));
  bbs::FinishEvents(reader, take);
  EXPECT_EQ(lines, (std::vector<std::string>{"14-Mar-94 09:21  Sysop paged",
                                             "14-Mar-94 09:22  Upload: A.ZIP (1 KB)",
                                             "14-Mar-94 09:23  Sysop paged"}));
  EXPECT_EQ(reader.Offset, static_cast<std::int64_t>(std::filesystem::file_size(name)));
}

// ERRORS.LOG entries are error events, one per "V" line as the viewer counts;
// NEWUSER.ASW blocks are new users once per name.
TEST_F(Events, ErrorEntriesAndNewUsersAreEventsOfTheirOwn) {
  const auto errors = ReadWhole(
      bbs::EventSource::ErrorLog,
      Write("ERRORS.LOG",
            fixture::DosText({"Date    : 03-02-94 02:14:07", "Version : Tarnwick 2.10, node 1",
                              "Error   : Carrier lost", "Module  : TRANSFER", "",
                              "Date    : 13-45-94 10:00:00", "Version : Tarnwick 2.10",
                              "Error   : Modem did not answer", "Version : Tarnwick 2.10",
                              "Date    : 03-11-94 23:02", "no version: not an error",
                              "Date    : 01-05-94", "Version : Tarnwick 2.10"})));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3].Date, "1994-01-05") << "a date line without its time";
  EXPECT_EQ(errors[3].DateText, "01-05-94");
  EXPECT_EQ(errors[3].TimeText, "");
  EXPECT_EQ(errors[3].Time, "");
  EXPECT_EQ(errors[0].Date, "1994-03-02");
  EXPECT_EQ(errors[0].Time, "02:14:07");
  EXPECT_EQ(errors[0].Message, "Carrier lost");
  EXPECT_EQ(errors[0].Module, "TRANSFER");
  EXPECT_EQ(errors[1].DateText, "13-45-94");
  EXPECT_EQ(errors[1].Date, "");
  EXPECT_EQ(errors[1].Message, "Modem did not answer");
  EXPECT_EQ(errors[2].Message, "");
  for (const bbs::Event& e : errors) EXPECT_EQ(e.Kind, bbs::EventKind::Error);

  const auto users =
      ReadWhole(bbs::EventSource::NewUsers,
                Write("NEWUSER.ASW",
                      fixture::DosText({"** Juniper Ashdown        answered 16-Mar-94 11:47",
                                        "   Q? A.", "** Odette Lamarque answered 31-Feb-94 20:51",
                                        "   Q? B.", "** Answers kept from the old board follow",
                                        "** Ines Marlowe answered 28-Jan-94",
                                        "** Juniper Ashdown        answered 17-Mar-94 10:00"})));
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[2].Date, "1994-01-28");
  EXPECT_EQ(users[2].Time, "");
  EXPECT_EQ(users[0].Caller, "Juniper Ashdown");
  EXPECT_EQ(users[0].Date, "1994-03-16");
  EXPECT_EQ(users[0].Time, "11:47");
  EXPECT_EQ(users[1].Caller, "Odette Lamarque");
  EXPECT_EQ(users[1].DateText, "31-Feb-94");
  EXPECT_EQ(users[1].Date, "");
  EXPECT_EQ(users[1].Time, "20:51");
  EXPECT_EQ(users[1].Node, 0);
}

// A reading begun within the log, at every offset, after a byte 26 in the
// middle of it: no event comes of a byte after the 26, and none at all of a
// reading begun past it; FindTextEnd tells where the text ends.
TEST_F(Events, AReadingBegunWithinTheLogReadsNothingAfterAByte26) {
  const std::string before =
      fixture::DosText({Opening(), "14-Mar-94 08:00  ADA online at 2400 baud",
                        "14-Mar-94 08:05  Download: A.ZIP (1 KB)", "14-Mar-94 08:09  ADA offline"});
  const std::string after =
      fixture::DosText({Opening(), "15-Mar-94 09:00  ZED online at 2400 baud",
                        "15-Mar-94 09:05  Download: Z.ZIP (1 KB)", "15-Mar-94 09:09  ZED offline"});
  const std::string name = Write("SYSTEM.LOG", before + "\x1a" + after);
  const auto mark = static_cast<std::int64_t>(before.size());
  const auto size = static_cast<std::int64_t>(before.size() + 1 + after.size());
  std::int64_t end = -1;
  EXPECT_FALSE(bbs::FindTextEnd(name, size, end));
  EXPECT_EQ(end, mark);
  for (std::int64_t offset = 1; offset < size; ++offset) {
    SCOPED_TRACE(offset);
    bbs::EventReader reader = bbs::MakeEventReader(bbs::EventSource::SystemLog, 1, name, Today);
    bbs::StartEventsAt(reader, offset);
    std::vector<std::string> lines;
    EXPECT_FALSE(bbs::ReadOnEvents(reader, [&](const bbs::Event& e) { lines.push_back(e.Line); }));
    for (const std::string& line : lines) EXPECT_EQ(line.find("ZED"), std::string::npos) << line;
    if (offset >= mark) {
      EXPECT_TRUE(lines.empty());
    }
  }
  const std::string plain = Write("PLAIN.LOG", before);
  EXPECT_FALSE(bbs::FindTextEnd(plain, mark, end));
  EXPECT_EQ(end, mark);
}

std::string Describe(const bbs::Event& e) {
  return std::string(bbs::KindName(e.Kind)) + "|" + e.Caller + "|" + e.Date + "|" + e.Time + "|" +
         e.Line + "|" + e.Message + "|" + e.Module;
}

// Random appends in random pieces, cuts and replacements, looked at after
// each as a follower looks (a smaller size or another inode starts again):
// what the reading on gives is what a whole reading of the final bytes gives.
TEST_F(Events, ReadingOnGivesWhatAWholeReadingGives) {
  const std::vector<std::string> words = {Opening(),
                                          "14-Mar-94 09:15  Dorian Vale online at 14400 baud",
                                          "Download: A.ZIP (1 KB)",
                                          "Date    : 03-02-94 02:14:07",
                                          "Version : x",
                                          "Error   : lost",
                                          "Module  : M",
                                          "14-Mar-94 09:48  Dorian Vale offline",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "\r\n",
                                          "",
                                          "\x1a"};
  for (bbs::EventSource source : {bbs::EventSource::SystemLog, bbs::EventSource::ErrorLog}) {
    std::mt19937 random(20270104);
    for (int round = 0; round < 40; ++round) {
      std::string bytes;
      const std::string name = Write("LOG.TXT", "");
      bbs::EventReader reader = bbs::MakeEventReader(source, 1, name, Today);
      std::vector<std::string> seen;
      auto take = [&](const bbs::Event& e) { seen.push_back(Describe(e)); };
      for (int step = 0; step < 60; ++step) {
        const auto what = random() % 20;
        bool replaced = false;
        if (what == 0 && !bytes.empty()) {
          bytes.resize(random() % bytes.size());
          std::filesystem::resize_file(name, bytes.size());
        } else if (what == 1) {
          bytes = words[random() % words.size()] + "\r\n";
          Write("NEW.TXT", bytes);
          std::filesystem::rename(Directory + "NEW.TXT", name);
          replaced = true;  // a follower sees it by the file's identity
        } else {
          std::string piece = words[random() % (words.size() - (random() % 8 ? 1 : 0))];
          if (random() % 3 == 0) piece = piece.substr(0, random() % (piece.size() + 1));
          bytes += piece;
          Append("LOG.TXT", piece);
        }
        if (replaced || static_cast<std::int64_t>(bytes.size()) < reader.Offset) {
          bbs::RestartEvents(reader);
          seen.clear();
        }
        ASSERT_FALSE(bbs::ReadOnEvents(reader, take));
      }
      bbs::FinishEvents(reader, take);
      std::vector<std::string> whole;
      for (const bbs::Event& e : ReadWhole(source, name)) whole.push_back(Describe(e));
      ASSERT_EQ(seen, whole) << "round " << round << " of " << testing::PrintToString(bytes);
    }
  }
}

}  // namespace
