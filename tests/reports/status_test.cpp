// The exit statuses and the one line on standard error of each kind of ending.
#include <functional>

#include "report_fixture.hpp"

namespace reports_test {
namespace {

// One way for a report to end without output. Damage, if given, is done to a freshly written
// fixture before the run, and Description goes into the trace, since many cases share the same
// arguments.
struct StatusCase {
  const char* Description;
  std::vector<std::string> Args;  // "{SYS}" stands for the system directory
  int Status;
  // The dots are for messages whose tail is not pinned down here, such as the parser's own words
  // after "--format:". A full text includes its closing line feed.
  std::string Err;  // "{SYS}" likewise; a case ending in "..." compares the start only
  std::function<void(const std::string& system)> Damage = {};
};

// Puts the directory in for each "{SYS}", whose five characters are the 5 in the replace. System
// ends in a slash, so "{SYS}NODE1/SYSTEM.LOG" needs none of its own. The search starts over from
// the front each time, so it ends only because the directory's own path does not contain "{SYS}".
std::string WithSystem(std::string text, const std::string& system) {
  for (std::size_t at; (at = text.find("{SYS}")) != std::string::npos;) text.replace(at, 5, system);
  return text;
}

TEST_F(ReportBbs, EachEndingHasItsStatusAndOneLine) {
  // The fixture has two whole user records, so the 50 bytes added behind them are the start of
  // record 3.
  const std::string usersPartial =
      "tov: run-time error 100: reading record 3 of {SYS}USERS.BBS: the file ends 50 bytes into "
      "it...";
  // The statuses fall into groups: 1 when something asked for is not there, 2 when the command
  // line is wrong, and 5 or 100 for a run-time error, where the status repeats the number in the
  // message. A mistake in a report's options names that report and its help, while an unknown
  // report points to tov --help.
  const StatusCase cases[] = {
      {"no such user", {"user", "NOBODY", "{SYS}"}, 1, "tov: no user NOBODY in USERS.BBS\n"},
      {"no call of the name",
       {"visit", "--caller", "NOBODY", "{SYS}"},
       1,
       "tov: no call of NOBODY on the list of node 1\n"},
      {"an empty caller name",
       {"visit", "--caller", "", "{SYS}"},
       1,
       "tov: no call without a name on the list of node 1\n"},
      {"no visit in the log",
       {"visit", "--row", "2", "{SYS}"},
       1,
       "tov: the visit of ADA LOVELACE (03-15-94 23:50) is not in {SYS}NODE1/SYSTEM.LOG\n"},
      {"no answers",
       {"answers", "NOBODY", "{SYS}"},
       1,
       "tov: no answers of NOBODY in {SYS}NEWUSER.ASW (layout 1)\n"},
      {"a directory in the place of ERRORS.LOG",
       {"errors", "--node", "2", "{SYS}"},
       5,
       "tov: run-time error 5: opening {SYS}NODE2/ERRORS.LOG: it is a directory, not a regular "
       "file\n",
       [](const std::string& system) {
         // Node 2 has no ERRORS.LOG in the fixture, so there is no file to take away first, unlike
         // the other cases that put a directory in a file's place.
         std::filesystem::create_directory(system + "NODE2/ERRORS.LOG");
       }},
      {"no SLCALLER.BBS",
       {"callers", "{SYS}"},
       1,
       "tov: SLCALLER.BBS not found: {SYS}NODE1/SLCALLER.BBS\n",
       [](const std::string& system) { std::filesystem::remove(system + "NODE1/SLCALLER.BBS"); }},
      {"no SLCALLER.BBS on any node",
       {"callers", "--all-nodes", "{SYS}"},
       1,
       "tov: SLCALLER.BBS not found on any node\n",
       [](const std::string& system) {
         // Both lists have to go: with one left, the report would pass over the missing one and
         // end with status 0.
         std::filesystem::remove(system + "NODE1/SLCALLER.BBS");
         std::filesystem::remove(system + "NODE2/SLCALLER.BBS");
       }},
      {"no whole caller record to visit",
       {"visit", "{SYS}"},
       1,
       "tov: no callers on node 1: {SYS}NODE1/SLCALLER.BBS\n",
       [](const std::string& system) {
         fixture::WriteFile(system + "NODE1/SLCALLER.BBS", std::string(40, 'x'));
       }},
      {"an empty SLCALLER.BBS to visit",
       {"visit", "{SYS}"},
       1,
       "tov: no callers on node 1: {SYS}NODE1/SLCALLER.BBS\n",
       [](const std::string& system) {
         fixture::WriteFile(system + "NODE1/SLCALLER.BBS", std::string());
       }},
      {"several users in other letter case",
       {"user", "mara quill", "{SYS}"},
       1,
       "tov: no user mara quill in USERS.BBS; in other letter case: \"MARA QUILL\", \"Mara "
       "Quill\"\n",
       [](const std::string& system) {
         // Three records match apart from letter case, but two of them carry the very same name,
         // and the message lists it once. With two spellings to choose from, no user is shown; the
         // golden case with a single one prints that user and a note.
         fixture::UserSpec upper, mixed, again;
         upper.UserName = again.UserName = "MARA QUILL";
         mixed.UserName = "Mara Quill";
         fixture::WriteFile(system + "USERS.BBS", fixture::UserFileBytes({upper, mixed, again}));
       }},
      {"a name the PC character set lacks a letter of",
       {"user", "IN\xC3\x88S", "{SYS}"},
       1,
       "tov: no user IN\xC3\x88S in USERS.BBS\n"},
      {"a directory in the place of TOV.CFG, all nodes",
       {"callers", "--all-nodes", "{SYS}"},
       5,
       "tov: run-time error 5: opening {SYS}TOV.CFG: it is a directory, not a regular file\n",
       [](const std::string& system) {
         // The file must go first, because a directory cannot be made under a name that is taken.
         std::filesystem::remove(system + "TOV.CFG");
         std::filesystem::create_directory(system + "TOV.CFG");
       }},
      {"a directory in the place of TOV.CFG, the user's new-user level",
       {"user", "BOB", "{SYS}"},
       5,
       "tov: run-time error 5: opening {SYS}TOV.CFG: it is a directory, not a regular file\n",
       [](const std::string& system) {
         // USERS.BBS has no user named just BOB, yet the ending is the run-time error on TOV.CFG
         // and not "no user".
         std::filesystem::remove(system + "TOV.CFG");
         std::filesystem::create_directory(system + "TOV.CFG");
       }},
      {"an empty USERS.BBS",
       {"user", "BOB", "{SYS}"},
       1,
       "tov: USERS.BBS is empty: {SYS}USERS.BBS\n",
       [](const std::string& system) { fixture::WriteFile(system + "USERS.BBS", std::string()); }},
      {"a directory in the place of MOX.SEC",
       {"update-list", "{SYS}"},
       5,
       "tov: run-time error 5: opening {SYS}MOX.SEC: it is a directory, not a regular file\n",
       [](const std::string& system) {
         std::filesystem::remove(system + "MOX.SEC");
         std::filesystem::create_directory(system + "MOX.SEC");
       }},
      {"a node's list in --all-nodes that cannot be opened",
       {"callers", "--all-nodes", "{SYS}"},
       5,
       "tov: run-time error 5: opening {SYS}NODE2/SLCALLER.BBS: it is a directory, not a regular "
       "file\n",
       [](const std::string& system) {
         // Node 1 still has its list, but a list that is there and cannot be opened ends the whole
         // report, where a missing one is passed over. Nothing of node 1 is printed either.
         std::filesystem::remove(system + "NODE2/SLCALLER.BBS");
         std::filesystem::create_directory(system + "NODE2/SLCALLER.BBS");
       }},
      {"no system directory",
       {"callers", "/nonexistent/tov"},
       1,
       "tov: Tarnwick directory does NOT exist: /nonexistent/tov\n"},
      {"a DOS drive no variable maps",
       {"callers", "Q:\\BBS"},
       1,
       "tov: Tarnwick directory does NOT exist: Q:/BBS (drive Q: is not mapped: set "
       "TOV_DRIVE_Q)\n"},
      {"a node on a DOS drive no variable maps",
       {"errors", "--node", "2", "{SYS}"},
       1,
       "tov: the directory of node 2 does NOT exist: Q:/NODE2 (drive Q: is not mapped: set "
       "TOV_DRIVE_Q)\n",
       [](const std::string& system) {
         // Only node 2 moves to the unmapped drive. The message shows the path with its backslash
         // turned into a slash.
         fixture::WriteFile(system + "TOV.CFG", fixture::DosText({system + "NODE1", "Q:\\NODE2"}));
       }},
      {"a mistyped report",
       {"caller", "{SYS}"},
       2,
       "tov: no report \"caller\" (the closest is \"callers\"); see tov --help\n"},
      {"a report in other letter case",
       {"Errors", "{SYS}"},
       2,
       "tov: no report \"Errors\" (the closest is \"errors\"); see tov --help\n"},
      {"two letters swapped",
       {"uesr", "NAME", "{SYS}"},
       2,
       "tov: no report \"uesr\" (the closest is \"user\"); see tov --help\n"},
      {"an underscore for the dash",
       {"update_list", "{SYS}"},
       2,
       "tov: no report \"update_list\" (the closest is \"update-list\"); see tov --help\n"},
      {"unknown option",
       {"callers", "--bogus", "{SYS}"},
       2,
       "tov callers: The following argument was not expected: --bogus; see tov callers --help\n"},
      {"node TOV.CFG lacks",
       {"callers", "--node", "3", "{SYS}"},
       2,
       "tov callers: node 3: TOV.CFG has no such line; see tov callers --help\n"},
      {"node 0",
       {"errors", "--node", "0", "{SYS}"},
       2,
       "tov errors: node 0: nodes count from 1; see tov errors --help\n"},
      {"one node without TOV.CFG",
       {"callers", "--node", "2", "{SYS}"},
       2,
       "tov callers: node 2: without TOV.CFG there is only node 1; see tov callers --help\n",
       [](const std::string& system) { std::filesystem::remove(system + "TOV.CFG"); }},
      {"row outside the list",
       {"visit", "--row", "4", "{SYS}"},
       2,
       "tov visit: --row 4: the list of node 1 has rows 1 to 3; see tov visit --help\n"},
      {"unknown format", {"errors", "--format", "xml", "{SYS}"}, 2, "tov errors: --format: ..."},
      {"node and all nodes",
       {"callers", "--all-nodes", "--node", "1", "{SYS}"},
       2,
       "tov callers: --node excludes --all-nodes; see tov callers --help\n"},
      {"cp437 beside json",
       {"update-list", "--cp437", "--format", "json", "{SYS}"},
       2,
       "tov update-list: --cp437 is for text only; see tov update-list --help\n"},
      {"layout 3", {"answers", "BOB", "--layout", "3", "{SYS}"}, 2, "tov answers: --layout: ..."},
      {"a partial user record",
       {"user", "NOBODY", "{SYS}"},
       100,
       usersPartial,
       [](const std::string& system) {
         // NOBODY matches neither whole record, so the search goes on to the cut one and ends with
         // 100, not with the 1 of an unknown user.
         fixture::AppendFile(system + "USERS.BBS", fixture::Bytes(50, 0));
       }},
      {"a short CONFIG.BBS",
       {"user", "BOB", "{SYS}"},
       100,
       "tov: run-time error 100: reading {SYS}NODE1/CONFIG.BBS...",
       [](const std::string& system) {
         fixture::WriteFile(system + "NODE1/CONFIG.BBS", fixture::ConfigBytes(10, "S", "B", 100));
       }},
  };
  // Two cases expect drive Q: to be unmapped, and a value from the surrounding environment would
  // change their messages.
  unsetenv("TOV_DRIVE_Q");
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.Description);
    // Each case from the whole fixture: a damage may leave a directory behind.
    std::filesystem::remove_all(System);
    // The cases run in one fixture object, so the node directories have to be back before WriteBbs
    // puts files into them.
    std::filesystem::create_directories(NodeOne);
    std::filesystem::create_directories(NodeTwo);
    WriteBbs();
    if (c.Damage) c.Damage(System);
    std::vector<std::string> args;
    // The placeholder is put in at run time, as the temporary directory is new for each test;
    // arguments without it pass through unchanged.
    for (const std::string& arg : c.Args) args.push_back(WithSystem(arg, System));
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, c.Status);
    // None of these endings may leave part of a report on standard output, where a script could
    // take it for a whole one.
    EXPECT_EQ(result.Out, "");
    const std::string wanted = WithSystem(c.Err, System);
    // The three dots are cut off and the rest compared with the start of the message.
    if (wanted.ends_with("...")) {
      EXPECT_TRUE(result.Err.starts_with(wanted.substr(0, wanted.size() - 3))) << result.Err;
      // The start alone would not show a message that spills over, so the line feeds are counted:
      // exactly one.
      EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
    } else {
      EXPECT_EQ(result.Err, wanted);
    }
  }
}

// A report names its BBS on its own command line: the directory given wins over
// TARN, which serves only without one.
TEST_F(ReportBbs, TheDirectoryGivenWinsOverTarn) {
  // A directory that does not exist, so a report that followed TARN here would end with status 1
  // instead of printing the list.
  setenv("TARN", "/nonexistent/tov", 1);
  RunResult result = RunTov({"update-list", System});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "MARA QUILL\nBOB\n");
  // The other way round: now TARN is good and the argument is not, and the report must fail rather
  // than fall back to TARN.
  setenv("TARN", System.c_str(), 1);
  result = RunTov({"update-list", "/nonexistent/tov"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "tov: Tarnwick directory does NOT exist: /nonexistent/tov\n");
  // With no directory on the command line the same TARN serves, which also shows that the run
  // before failed over its argument.
  result = RunTov({"update-list"});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "MARA QUILL\nBOB\n");
}

// Asking for help is no error: status 0, with the text on standard output. Only fragments are
// looked for, so the wording around them can change without breaking the test.
TEST_F(ReportBbs, HelpPrintsTheReportsOptions) {
  const RunResult result = RunTov({"visit", "--help"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find("Usage: tov visit"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("--caller"), std::string::npos) << result.Out;
  // The overall usage is asked for directly, without a run, and has to show the directory as
  // optional.
  EXPECT_NE(reports::ReportsUsage().find("tov update-list [DIR]"), std::string::npos);
}

}  // namespace
}  // namespace reports_test
