// The reports of the real binary as cron runs them: no terminal, no standard
// input, an almost empty environment; and a directory named like a report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

// The README's cron line, with its two paths given: it rebuilds the page's data
// and only then puts it in place, so the web server never reads half a file.
std::string CronLine(const std::string& bbs, const std::string& page) {
  return "tov callers --all-nodes --format json " + bbs + " > " + page + ".new && mv " + page +
         ".new " + page;
}

// Runs a command line as cron does: its own session without a terminal,
// standard input from /dev/null, PATH as cron sets it (tov's folder in front).
int RunAsCron(const std::string& command, std::string& errors, const std::string& errorFile) {
  const std::string path = "PATH=" + fs::path(TOV_BINARY).parent_path().string() + ":/usr/bin:/bin";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, STDIN_FILENO);
    dup2(error, STDERR_FILENO);
    char* env[] = {const_cast<char*>(path.c_str()), const_cast<char*>("SHELL=/bin/sh"),
                   const_cast<char*>("HOME=/"), nullptr};
    execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), env);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  errors = fixture::ReadText(errorFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReportsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("reports-e2e");
    ASSERT_EQ(e2e::WriteDemo(Root), 0);
    Bbs = Root + "/BBS";
  }
  void TearDown() override { fs::remove_all(Root); }
  std::string Root, Bbs;
};

TEST_F(ReportsE2e, TheCronLineRebuildsTheLastCallersPage) {
  const std::string page = Root + "/www/last-callers.json";
  fs::create_directories(Root + "/www");
  std::string errors;
  ASSERT_EQ(RunAsCron(CronLine(Bbs, page), errors, Root + "/cron.err"), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(fs::exists(page + ".new"));
  const nlohmann::json document = nlohmann::json::parse(fixture::ReadText(page));
  const nlohmann::json& callers = document["callers"];
  ASSERT_EQ(callers.size(), 19u);  // the demo's 15 callers of node 1 and 4 of node 2
  int fromNodeTwo = 0;
  for (std::size_t i = 0; i < callers.size(); ++i) {
    fromNodeTwo += callers[i]["node"] == 2 ? 1 : 0;
    if (i > 0) {
      EXPECT_GE(callers[i - 1]["date"].get<std::string>(), callers[i]["date"].get<std::string>());
    }
  }
  EXPECT_EQ(fromNodeTwo, 4);

  // Run again, the page is replaced whole.
  ASSERT_EQ(RunAsCron(CronLine(Bbs, page), errors, Root + "/cron.err"), 0) << errors;
  EXPECT_EQ(nlohmann::json::parse(fixture::ReadText(page)), document);
}

TEST_F(ReportsE2e, ABulletinInThePcBytesAndAMissingFileFromCron) {
  std::string errors;
  const std::string bulletin = Root + "/BULLETIN.ASC";
  ASSERT_EQ(RunAsCron("tov callers --cp437 " + Bbs + " > " + bulletin, errors, Root + "/e"), 0)
      << errors;
  const std::string text = fixture::ReadText(bulletin);
  EXPECT_NE(text.find("Juniper Ashdown"), std::string::npos) << text;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line end without CR at " << at;
  // Node 2 has no ERRORS.LOG: no errors, so the daily mail says so and no more.
  const std::string summary = Root + "/summary.txt";
  EXPECT_EQ(
      RunAsCron("tov errors --summary --node 2 " + Bbs + " > " + summary, errors, Root + "/e"), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(fixture::ReadText(summary), "Errors: 0\nFirst date: \nLast date: \n");
}

// A report's name mistyped never starts the screens on a directory of that name:
// without a terminal that would end in an error about the terminal.
TEST_F(ReportsE2e, AMistypedReportNamesTheClosestOne) {
  std::string errors;
  const std::string out = Root + "/out.txt";
  EXPECT_EQ(RunAsCron("tov caller " + Bbs + " > " + out, errors, Root + "/e"), 2);
  EXPECT_EQ(errors, "tov: no report \"caller\" (the closest is \"callers\"); see tov --help\n");
  EXPECT_EQ(fixture::ReadText(out), "");
}

// A read that fails in the middle of a long ERRORS.LOG: the JSON written so far
// is closed with the failure and still parses, the error line is the screens'
// run-time error, the status its DOS code.
TEST_F(ReportsE2e, AReadFailingMidwayLeavesWholeJsonAndTheErrorLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("Error   : entry " + std::to_string(i));
  fixture::WriteFile(Bbs + "/NODE1/ERRORS.LOG", fixture::DosText(lines));
  const std::string output = Root + "/errors.json";
  std::string errors;
  // Preloaded into tov alone: a sanitizer build's library cannot load into the shell.
  const std::string faults = std::string("LD_PRELOAD=") + TOV_FAULT_LIBRARY +
                             " ASAN_OPTIONS=verify_asan_link_order=0 TOV_FAULT_OP=read"
                             " TOV_FAULT_PATH=ERRORS.LOG TOV_FAULT_NTH=2 ";
  const int status =
      RunAsCron(faults + "tov errors --format json " + Bbs + " > " + output, errors, Root + "/e");
  EXPECT_EQ(status, 100) << errors;
  EXPECT_EQ(errors.rfind("tov: run-time error 100: reading " + Bbs + "/NODE1/ERRORS.LOG: ", 0), 0u)
      << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  const nlohmann::json document = nlohmann::json::parse(fixture::ReadText(output));
  EXPECT_GT(document["lines"].size(), 0u);
  EXPECT_LT(document["lines"].size(), lines.size());
  EXPECT_EQ(document["failure"]["code"], 100);
}

// A BBS of a thousand nodes: TOV.CFG is read once for all of them, so a
// failure set on its third read (after its one block and the end) is never met (read from the top
// for each node, the report met it at the first node it opened), and every node's call is there.
TEST_F(ReportsE2e, ATovCfgOfAThousandNodesIsReadOnce) {
  constexpr int Nodes = 1000;
  std::vector<std::string> lines;
  for (int node = 1; node <= Nodes; ++node) {
    const std::string directory = Bbs + "/N" + std::to_string(node);
    fs::create_directories(directory);
    lines.push_back(directory);
    fixture::WriteFile(
        directory + "/SYSTEM.LOG",
        fixture::DosText({"******************************************",
                          "14-Mar-94 10:0" + std::to_string(node % 10) + "  Caller " +
                              std::to_string(node) + " online at 2400 baud"}));
  }
  fixture::WriteFile(Bbs + "/TOV.CFG", fixture::DosText(lines));
  fs::remove(Bbs + "/NEWUSER.ASW");
  const std::string faults = std::string("LD_PRELOAD=") + TOV_FAULT_LIBRARY +
                             " ASAN_OPTIONS=verify_asan_link_order=0 TOV_FAULT_OP=read"
                             " TOV_FAULT_PATH=TOV.CFG TOV_FAULT_NTH=3 ";
  const std::string output = Root + "/events.jsonl";
  std::string errors;
  ASSERT_EQ(RunAsCron(faults + "tov events --all-nodes --kind logon --format jsonl " + Bbs + " > " +
                          output,
                      errors, Root + "/e"),
            0)
      << errors;
  std::vector<int> seen(Nodes + 1, 0);
  std::istringstream events(fixture::ReadText(output));
  for (std::string line; std::getline(events, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    const int node = event["node"];
    ASSERT_TRUE(node >= 1 && node <= Nodes) << line;
    EXPECT_EQ(event["caller"], "Caller " + std::to_string(node)) << line;
    ++seen[static_cast<std::size_t>(node)];
  }
  for (int node = 1; node <= Nodes; ++node)
    EXPECT_EQ(seen[static_cast<std::size_t>(node)], 1) << node;
}

// The BBS cuts USERS.BBS between the report's sizing of it and its read (the
// fault library hands over to the writer at that read): the report reads the
// file again a moment later and prints the user (it once ended with run-time
// error 100, "the file ends too early").
TEST_F(ReportsE2e, AUserBaseCutUnderTheReadIsReadAgain) {
  std::vector<fixture::UserSpec> users(3);
  users[0].UserName = "Day Owl";
  users[1].UserName = "Night Owl";
  users[2].UserName = "Early Bird";
  const std::string file = Bbs + "/USERS.BBS";
  fixture::WriteFile(file, fixture::UserFileBytes(users));
  const std::string signal = Root + "/handover";
  std::string errors;
  const std::string faults = std::string("LD_PRELOAD=") + TOV_FAULT_LIBRARY +
                             " ASAN_OPTIONS=verify_asan_link_order=0 TOV_FAULT_OP=pause"
                             " TOV_FAULT_AT=read TOV_FAULT_NTH=1 TOV_FAULT_PATH=/USERS.BBS"
                             " TOV_FAULT_SIGNAL=" +
                             signal + " ";
  // The writer waits for the fault library's signal, cuts the file to its first
  // two records and signals back.
  const std::string writer = std::string(TOV_BBS_WRITER) + " shrink " + file + " " +
                             std::to_string(2 * fixture::UserRecordSize) + " " + signal;
  const int status = RunAsCron(writer + " & " + faults + "tov user 'Night Owl' " + Bbs + " > " +
                                   Root + "/user.txt; status=$?; wait; exit $status",
                               errors, Root + "/e");
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_NE(fixture::ReadText(Root + "/user.txt").find("Night Owl"), std::string::npos);
  EXPECT_EQ(fs::file_size(file), 2 * fixture::UserRecordSize) << "the writer cut the file";
}

TEST_F(ReportsE2e, HelpListsTheScreensOptionsAndTheReports) {
  std::string errors;
  const std::string help = Root + "/help.txt";
  ASSERT_EQ(RunAsCron("tov --help > " + help, errors, Root + "/e"), 0) << errors;
  const std::string text = fixture::ReadText(help);
  EXPECT_EQ(text.rfind("Usage: tov [--] [SYSTEMDIR]", 0), 0u) << text;
  for (const char* report : {"tov callers", "tov user NAME", "tov visit", "tov answers NAME",
                             "tov errors", "tov update-list"})
    EXPECT_NE(text.find(report), std::string::npos) << report;
}

// Whatever tov prints without a terminal, a standard output that takes nothing
// is a write error, never a success: the help texts and the version too.
TEST_F(ReportsE2e, AFullStandardOutputIsAWriteErrorWithItsLine) {
  const std::string commands[] = {
      "tov --help",
      "tov --version",
      "tov callers --help",
      "tov callers " + Bbs,
      "tov errors --format json " + Bbs,
      "tov events --format jsonl " + Bbs,
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::string errors;
    EXPECT_EQ(RunAsCron(command + " > /dev/full", errors, Root + "/e"), 101);
    EXPECT_EQ(errors,
              "tov: run-time error 101: writing standard output: No space left on device\n");
  }
}

TEST_F(ReportsE2e, ADirectoryNamedLikeAReportIsReachedAsDotSlash) {
  fs::create_directory_symlink(Bbs, Root + "/callers");
  // The first word "callers" is the report: the current directory is its BBS.
  std::string errors;
  EXPECT_EQ(RunAsCron("cd " + Root + " && tov callers", errors, Root + "/e"), 1);
  EXPECT_EQ(errors,
            "tov: SLCALLER.BBS not found: " + fs::canonical(Root).string() + "/SLCALLER.BBS\n");
  // ./callers is a directory: the screens start on it.
  e2e::Options options = e2e::DemoOptions(Root, "./callers");
  e2e::TovRun run(options);
  EXPECT_TRUE(e2e::WaitForText(run.Session, "Enter the number of the node:")) << run.Screen();
}

}  // namespace
