// tov events --follow as a sysop pipes it into another program: lines the BBS
// appends come out whole as JSON Lines, a half-written line only once it is
// whole; a log rewritten in place is read again; SIGTERM, and a reader that
// closes the pipe, end it with status 0, also while the backlog is written and
// when nothing is printed; any other write failure is run-time error 101.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

class FollowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("follow-e2e");
    ASSERT_EQ(e2e::WriteDemo(Root), 0);
    Log = Root + "/BBS/NODE1/SYSTEM.LOG";
  }
  void TearDown() override {
    e2e::EndChild(Child);
    if (Output >= 0) close(Output);
    fs::remove_all(Root);
  }

  // Starts the follower with its standard output on a pipe we read; its
  // arguments after "events --follow", the BBS's directory last.
  void Start(const std::vector<std::string>& args = {"--format", "jsonl", "--since",
                                                     "2000-01-01"}) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      Exec(args);
    }
    close(pipeEnds[1]);
    Output = pipeEnds[0];
  }

  [[noreturn]] void Exec(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"tov", "events", "--follow"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(Root + "/BBS");
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(TOV_BINARY, argv.data());
    _exit(127);
  }

  // The rest of the follower's output up to its end.
  std::string Rest() {
    std::string text = Pending;
    Pending.clear();
    char buffer[65536];
    for (ssize_t got; (got = read(Output, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  void Append(const std::string& text, const char* mode = "ab") {
    std::FILE* file = std::fopen(Log.c_str(), mode);
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // The next whole line of the follower's output, waiting at most 10 s.
  std::string NextLine() {
    const auto whole = [](const std::string& got) { return got.find('\n') != std::string::npos; };
    if (!e2e::ReadUntil(Output, Pending, whole, 10000))
      return "(no line within 10 s, or the output ended)";
    const std::size_t end = Pending.find('\n');
    std::string line = Pending.substr(0, end);
    Pending.erase(0, end + 1);
    return line;
  }

  // Waits for the follower's end; its exit status, or -1 when a signal ended it.
  int ExitStatus() { return e2e::WaitChildExit(Child, 10000); }

  std::string Root, Log, Pending;
  pid_t Child = -1;
  int Output = -1;
};

TEST_F(FollowE2e, AppendedLinesComeOutWholeAndSigtermEndsWithStatusZero) {
  Start();
  Append("05-Jan-27 00:10  Sysop paged\r\n05-Jan-27 00:1");
  const auto first = nlohmann::json::parse(NextLine());
  EXPECT_EQ(first["kind"], "sysop_paged");
  EXPECT_EQ(first["caller"], "Juniper Ashdown");  // the visit still open at the log's end
  Append("1  Download: LATE.ZIP (9 KB)\r\n");
  const auto second = nlohmann::json::parse(NextLine());
  EXPECT_EQ(second["kind"], "download");
  EXPECT_EQ(second["line"], "05-Jan-27 00:11  Download: LATE.ZIP (9 KB)");
  EXPECT_EQ(second["file"], "LATE.ZIP");
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(FollowE2e, AReaderThatClosesThePipeEndsItWithStatusZero) {
  Start();
  Append("05-Jan-27 00:10  Sysop paged\r\n");
  EXPECT_EQ(nlohmann::json::parse(NextLine())["kind"], "sysop_paged");
  close(Output);
  Output = -1;
  Append("05-Jan-27 00:11  Sysop paged\r\n");
  EXPECT_EQ(ExitStatus(), 0);
}

// A log cut and written again past its old end on the same inode: read again
// from its start, each event whole and with its own caller.
TEST_F(FollowE2e, ALogRewrittenInPlaceIsReadAgainFromItsStart) {
  const std::string stars(60, '*');
  Append(stars + "\r\n05-Jan-27 00:01  Ann online at 2400 baud, node 1\r\n", "wb");
  Start();
  EXPECT_EQ(nlohmann::json::parse(NextLine())["caller"], "Ann");
  Append(stars +
             "\r\n05-Jan-27 00:09  Bartholomew online at 2400 baud, node 1\r\n"
             "05-Jan-27 00:10  Upload: NEW.ZIP (3 KB)\r\n05-Jan-27 00:11  Bartholomew offline\r\n",
         "r+b");
  const char* expected[][3] = {
      {"logon", "Bartholomew", "05-Jan-27 00:09  Bartholomew online at 2400 baud, node 1"},
      {"upload", "Bartholomew", "05-Jan-27 00:10  Upload: NEW.ZIP (3 KB)"},
      {"logoff", "Bartholomew", "05-Jan-27 00:11  Bartholomew offline"}};
  for (const auto& [kind, caller, line] : expected) {
    const std::string text = NextLine();
    SCOPED_TRACE(text);
    const auto event = nlohmann::json::parse(text, nullptr, false);
    EXPECT_EQ(event.value("kind", ""), kind);
    EXPECT_EQ(event.value("caller", ""), caller);
    EXPECT_EQ(event.value("line", ""), line);
  }
}

// The backlog is in date order though the demo writes NEWUSER.ASW newest first.
TEST_F(FollowE2e, TheBacklogIsInDateOrder) {
  Start({"--format", "jsonl"});
  Append("05-Jan-27 00:10  Sysop paged\r\n");  // the first event after the backlog
  std::string last;
  int newUsers = 0;
  for (;;) {
    const std::string text = NextLine();
    const auto event = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(event.is_object()) << text;
    if (event["kind"] == "sysop_paged" && event["date"] == "2027-01-05") break;
    if (event["date"].is_null()) continue;
    newUsers += event["kind"] == "new_user";
    const std::string moment = event["date"].get<std::string>() + " " +
                               (event["time"].is_null() ? "" : event["time"].get<std::string>());
    EXPECT_LE(last, moment) << text;
    last = moment;
  }
  EXPECT_GT(newUsers, 1);
}

// A stop signal or a closed pipe while a long backlog is still being written:
// status 0, and after a signal the JSON document closed.
TEST_F(FollowE2e, AStopWhileTheBacklogIsWrittenEndsWithStatusZero) {
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "05-Jan-27 00:10  Sysop paged\r\n";
  Append(many);  // far more than a pipe holds: the follower waits to write it
  for (const int stop : {SIGTERM, SIGINT, SIGHUP, 0}) {
    SCOPED_TRACE(stop);
    Start({"--format", "json"});
    const std::string first = NextLine();
    ASSERT_EQ(first, "{\"events\":[");
    if (stop == 0) {
      close(Output);
      Output = -1;
      EXPECT_EQ(ExitStatus(), 0);
      continue;
    }
    kill(Child, stop);
    const std::string rest = Rest();
    close(Output);
    Output = -1;
    EXPECT_EQ(ExitStatus(), 0);
    const auto document = nlohmann::json::parse(first + rest, nullptr, false);
    ASSERT_TRUE(document.is_object())
        << rest.substr(rest.size() - std::min<std::size_t>(200, rest.size()));
    EXPECT_FALSE(document["events"].empty());
  }
}

// A reader that closes the pipe is seen when nothing is printed (as `| head -0`).
TEST_F(FollowE2e, AClosedPipeEndsAFollowerWithNothingToPrint) {
  Start({"--since", "2100-01-01"});
  close(Output);
  Output = -1;
  EXPECT_EQ(ExitStatus(), 0);
}

// A directory with no BBS in it is told at once, with the line and status of
// the reports without --follow, never followed until a signal ends it.
TEST_F(FollowE2e, ADirectoryWithNoBbsEndsAtOnceAsWithoutFollow) {
  const std::string bbs = Root + "/BBS";
  fs::remove_all(bbs);
  fs::create_directory(bbs);
  const struct {
    std::vector<std::string> Args;
    std::string Said;
  } cases[] = {
      {{"--format", "jsonl"}, "tov: SYSTEM.LOG not found: " + bbs + "/SYSTEM.LOG\n"},
      {{"--all-nodes"}, "tov: no SYSTEM.LOG on any node\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    int errorEnds[2];
    ASSERT_EQ(pipe(errorEnds), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
      dup2(errorEnds[1], STDERR_FILENO);
      close(errorEnds[0]);
      close(errorEnds[1]);
      Exec(c.Args);
    }
    close(errorEnds[1]);
    Output = errorEnds[0];
    EXPECT_EQ(ExitStatus(), 1);  // -2: still following after 10 s
    if (Child > 0) kill(Child, SIGKILL);
    EXPECT_EQ(Rest(), c.Said);
    close(Output);
    Output = -1;
  }
}

// A node whose directory is not there at the start is followed once it comes.
TEST_F(FollowE2e, ANodeDirectoryMissingAtTheStartIsFollowedWhenItComes) {
  const std::string node = Root + "/BBS/NODE2";
  fs::rename(node, Root + "/NODE2.AWAY");
  Start({"--all-nodes", "--format", "jsonl", "--since", "2000-01-01"});
  Append("05-Jan-27 00:09  Sysop paged\r\n");  // on node 1: seen, the follower is past its start
  EXPECT_EQ(nlohmann::json::parse(NextLine())["node"], 1);
  fs::create_directory(node);
  Log = node + "/SYSTEM.LOG";
  Append("05-Jan-27 00:10  Sysop paged\r\n");
  const auto event = nlohmann::json::parse(NextLine(), nullptr, false);
  EXPECT_EQ(event.value("node", 0), 2);
  EXPECT_EQ(event.value("kind", ""), "sysop_paged");
}

// A standard output that refuses the report for another reason than a closed
// pipe: run-time error 101 with its line, as without --follow.
TEST_F(FollowE2e, AnOutputThatFailsOtherwiseEndsWithError101) {
  const struct {
    bool Full;
    const char* Reason;
  } cases[] = {{true, "No space left on device"}, {false, "Bad file descriptor"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    int errorEnds[2];
    ASSERT_EQ(pipe(errorEnds), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      if (c.Full)
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
      else
        close(STDOUT_FILENO);
      dup2(errorEnds[1], STDERR_FILENO);
      close(errorEnds[0]);
      close(errorEnds[1]);
      Exec({"--format", "jsonl"});
    }
    close(errorEnds[1]);
    Output = errorEnds[0];
    const std::string errors = Rest();
    close(Output);
    Output = -1;
    EXPECT_EQ(ExitStatus(), 101);
    EXPECT_EQ(errors,
              std::string("tov: run-time error 101: writing standard output: ") + c.Reason + "\n");
  }
}

}  // namespace
