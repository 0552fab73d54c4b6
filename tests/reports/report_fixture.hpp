// A small two-node BBS written by the fixture writer, and the reports run on it
// in the test process with their output and error lines caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"
#include "reports/reports.hpp"

namespace reports_test {

// The day the two-digit years are read against.
inline const platform::DateTime Today{2026, 6, 1, 12, 0, 0};

// What one report left behind. Status starts at -1 and is replaced by the value RunReportCommand
// returns.
struct RunResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Takes over the file: it is closed here, and a file from std::tmpfile is deleted by that, so the
// caller must not touch it again. The rewind goes back to the first byte and is also what C asks
// for between writing a stream and reading it. The length comes from fread, so NUL bytes are kept.
inline std::string ReadBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Runs `tov ARGS...` as the command line gives it to a report.
inline RunResult RunTov(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"tov"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of words, so words must not grow or change after this
  // loop and has to outlive the call.
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null that argv has in a real main; it is not counted, since argc is taken from
  // words.
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  RunResult result;
  result.Status =
      reports::RunReportCommand(static_cast<int>(words.size()), argv.data(), out, err, Today);
  result.Out = ReadBack(out);
  result.Err = ReadBack(err);
  return result;
}

// Every file under the directory with its bytes and its time of last change.
inline std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> Tree(
    const std::string& root) {
  // Keyed by path, so two trees compare equal whatever order the directory iterator gives the
  // entries in. Directories are not recorded, so an empty one that appears goes unseen.
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      tree[entry.path().string()] = {fixture::ReadText(entry.path().string()),
                                     entry.last_write_time()};
  return tree;
}

// The opening line of a call in SYSTEM.LOG.
inline std::string Stars() {
  // As it opens each call, it also ends the one before, which is why the golden visit of BOB
  // closes with forty stars.
  return std::string(40, '*');
}

// GoogleTest makes a new object for each test, so each gets its own Root. Tests that loop over
// cases rebuild System inside that Root and call WriteBbs again.
class ReportBbs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A TARN from the shell that started the tests would give a directory to a report run without
    // one.
    unsetenv("TARN");
    Root = fixture::TempDirectory("reports");
    // The closing slash matters: tests and helpers append file names straight to System, NodeOne
    // and NodeTwo.
    System = Root + "/SYS/";
    NodeOne = System + "NODE1/";
    NodeTwo = System + "NODE2/";
    std::filesystem::create_directories(NodeOne);
    std::filesystem::create_directories(NodeTwo);
    WriteBbs();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a TARN set by one test would reach the
    // next.
    unsetenv("TARN");
    std::filesystem::remove_all(Root);
  }

  void WriteBbs() {
    // One line for each node, and the line's place is the node's number: node 3 is refused because
    // there are two lines.
    fixture::WriteFile(System + "TOV.CFG", fixture::DosText({NodeOne, NodeTwo}));
    fixture::WriteFile(NodeOne + "SLCALLER.BBS",
                       fixture::CallerFileBytes({
                           {"MARA QUILL", 0, "03-14-94", "08:00", "08:20"},
                           {"ADA LOVELACE", 2400, "03-15-94", "23:50", "00:10"},
                           {"BOB, \"THE\" BUILDER", 14400, "03-15-94", "10:00", "10:30"},
                       }));
    fixture::WriteFile(NodeOne + "CONFIG.BBS", fixture::ConfigBytes(10, "Sysop", "Test BBS"));
    // ADA LOVELACE has a call in SLCALLER.BBS but no lines here, which the case "no visit in the
    // log" relies on.
    fixture::WriteFile(NodeOne + "SYSTEM.LOG",
                       fixture::DosText({
                           Stars(),
                           "14-Mar-94 08:00  MARA QUILL online at the local console",
                           "14-Mar-94 08:20  MARA QUILL offline",
                           Stars(),
                           "15-Mar-94 10:00  BOB, \"THE\" BUILDER online at 14400 baud",
                           "15-Mar-94 10:05  Message #12 entered in area 1",
                           "15-Mar-94 10:09  Download: TIDES.ZIP",
                           "15-Mar-94 10:30  BOB, \"THE\" BUILDER offline",
                           Stars(),
                       }));
    fixture::WriteFile(NodeOne + "ERRORS.LOG", fixture::DosText({
                                                   "Date    : 03-02-94 02:14:07",
                                                   "Version : Tarnwick 2.10, node 1",
                                                   "Error   : Carrier lost",
                                                   "Date    : 03-11-94 23:02:31",
                                                   "Version : Tarnwick 2.10, node 1",
                                                   "Error   : Modem did not answer",
                                               }));
    fixture::WriteFile(NodeTwo + "SLCALLER.BBS",
                       fixture::CallerFileBytes({{"CLARA", 9600, "03-15-94", "09:00", "09:30"}}));

    fixture::UserSpec mara;
    mara.UserName = "MARA QUILL";
    mara.Domicile = "Port Ellery";
    mara.Password = "SECRET";
    mara.DataNumber = "555-0612";
    mara.VoiceNumber = "555-0812";
    mara.Settings = 0x05;
    // One byte for each of the groups A to D, with flag 1 in the lowest bit: 0x01 prints as A1 and
    // 0x80 as B8.
    mara.Flags = {0x01, 0x80, 0, 0};
    mara.SecurityLevel = 255;
    mara.TimesOnLine = 12;
    mara.Uploads = 1;
    mara.UploadKb = 20;
    mara.ExtIndex = 0;
    fixture::UserSpec bob;
    bob.UserName = "BOB, \"THE\" BUILDER";
    bob.SecurityLevel = 10;
    bob.Age = 40;
    fixture::WriteFile(System + "USERS.BBS", fixture::UserFileBytes({mara, bob}));
    fixture::UserExtSpec maraExt;
    // The age is worked out from this: on 1 June 2026 the birthday of 9 July is still to come, so
    // 2026 - 1958 - 1 gives the 67 of the golden output.
    maraExt.Birthday = "07-09-58";
    maraExt.ExtSettings = 0x89;  // mail check, female, full screen viewer
    maraExt.Bank = 500;
    fixture::WriteFile(System + "SUSERS.BBS", fixture::UserExtFileBytes({maraExt}));

    // Two layouts in one file. Headings of layout 2 do not end an answer of layout 1, so ADA
    // LOVELACE's runs on to the last line.
    fixture::WriteFile(System + "NEWUSER.ASW", fixture::DosText({
                                                   "** BOB, \"THE\" BUILDER answered 15-Mar-94",
                                                   "   Computer?  A 386",
                                                   "** ADA LOVELACE answered 15-Mar-94",
                                                   "   Computer?  The Engine",
                                                   "User name : MARA QUILL",
                                                   "  Q1 I built it.",
                                                   "User name : ODETTE LAMARQUE",
                                                   "  Q1 Not yet.",
                                               }));
    fixture::WriteFile(System + "MOX.SEC", fixture::DosText({"MARA QUILL", "BOB"}));
  }

  std::string Root, System, NodeOne, NodeTwo;
};

// The rows of a CSV text as python3's csv module reads them.
inline std::vector<std::vector<std::string>> CsvReadBack(const std::string& csv,
                                                         const std::string& dir) {
  const std::string file = dir + "/read-back.csv";
  fixture::WriteFile(file, csv);
  const std::string command =
      "python3 -c 'import csv, json, sys; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\", "
      "errors=\"strict\")))))' " +
      file;
  std::FILE* pipe = popen(command.c_str(), "r");
  // No rows at all when the shell cannot be started, which a caller comparing rows will see as a
  // difference.
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // The strict decoding makes python3 fail on bytes that are not UTF-8. Nothing is printed then,
  // and the parse below throws on the empty text.
  EXPECT_EQ(pclose(pipe), 0) << "python3 could not read the CSV";
  return nlohmann::json::parse(text).get<std::vector<std::vector<std::string>>>();
}

}  // namespace reports_test
