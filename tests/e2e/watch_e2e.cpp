// tov watch as a sysop runs it: a logon the BBS appends reaches the command as
// JSON on its standard input and as TOV_EVENT_* variables; a name full of
// shell syntax is only data; a command past its timeout has its process group
// ended; a failing one is told and watching goes on; a burst beyond the queue
// is dropped and counted; a stop waits for the command running and ends with
// status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

const std::string Stars(40, '*');

class WatchE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("watch-e2e");
    ASSERT_EQ(e2e::WriteDemo(Root), 0);
    Log = Root + "/BBS/NODE1/SYSTEM.LOG";
    Runs = Root + "/runs";
    fs::create_directories(Runs);
    // Records each run's standard input and its TOV_EVENT_ variables, one
    // pair of files a run, named by its process number.
    Record = Root + "/record";
    fixture::WriteFile(Record,
                       "#!/bin/sh\n"
                       "cat > '" +
                           Runs +
                           "/'$$.json\n"
                           "env | grep '^TOV_EVENT_' | LC_ALL=C sort > '" +
                           Runs + "/'$$.env\n");
    fs::permissions(Record, fs::perms::owner_all);
  }
  void TearDown() override {
    e2e::EndChild(Child);
    if (Errors >= 0) close(Errors);
    fs::remove_all(Root);
  }

  // Starts tov watch with these options (the BBS's directory added), its
  // standard error on a pipe, and waits until it follows the BBS.
  void Start(const std::vector<std::string>& options) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      if (StdoutClosed)
        close(STDOUT_FILENO);
      else
        dup2(nothing, STDOUT_FILENO);
      dup2(ends[1], STDERR_FILENO);
      close(ends[0]);
      setenv("TOV_EVENT_NAME", "stale", 1);  // the event's own replaces it
      std::vector<std::string> all = {"tov", "watch"};
      all.insert(all.end(), options.begin(), options.end());
      all.push_back(Root + "/BBS");
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(TOV_BINARY, argv.data());
      _exit(127);
    }
    close(ends[1]);
    Errors = ends[0];
    ASSERT_TRUE(ErrorsSay("tov watch: watching")) << Said;
  }

  // Reads standard error until it holds the text; false after 20 s.
  bool ErrorsSay(const std::string& text) {
    return e2e::ReadUntil(
        Errors, Said,
        [&text](const std::string& got) { return got.find(text) != std::string::npos; }, 20000);
  }

  void Append(const std::string& text) {
    std::ofstream(Log, std::ios::binary | std::ios::app) << text;
  }

  // A logon line of a new visit.
  static std::string Logon(const std::string& name, const std::string& time = "00:10") {
    return Stars + "\r\n05-Jan-27 " + time + "  " + name + " online at 2400 baud\r\n";
  }

  // The runs recorded so far: each one's standard input and variables.
  std::vector<std::pair<std::string, std::string>> Recorded() {
    std::vector<std::pair<std::string, std::string>> runs;
    for (const auto& entry : fs::directory_iterator(Runs)) {
      if (entry.path().extension() != ".env") continue;
      fs::path json = entry.path();
      json.replace_extension(".json");
      runs.emplace_back(fixture::ReadText(json.string()), fixture::ReadText(entry.path().string()));
    }
    return runs;
  }

  // Waits until `count` runs are recorded whole; false after 20 s.
  bool RunsRecorded(std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
      std::size_t whole = 0;
      for (const auto& entry : fs::directory_iterator(Runs))
        if (entry.path().extension() == ".env" && fs::file_size(entry.path()) > 0) ++whole;
      if (whole >= count) return true;
      usleep(10000);
    }
    return false;
  }

  // Waits for tov's end; its exit status, -1 for a signal, -2 when it did not end in 20 s.
  int ExitStatus() { return e2e::WaitChildExit(Child, 20000); }

  std::string Root, Log, Runs, Record, Said;
  pid_t Child = -1;
  int Errors = -1;
  bool StdoutClosed = false;
};

// The value of a variable in `env` output, or "(unset)".
std::string Variable(const std::string& env, const std::string& name) {
  std::istringstream lines(env);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  return "(unset)";
}

TEST_F(WatchE2e, ALogonReachesTheCommandAsJsonAndVariables) {
  Start({"--on", "logon", "--exec", Record});
  Append(Logon("Ada Lovelace") + "05-Jan-27 00:11  Sysop paged\r\n");
  ASSERT_TRUE(RunsRecorded(1)) << Said;
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0) << Said;
  const auto runs = Recorded();
  ASSERT_EQ(runs.size(), 1u) << "only the logon was asked for";
  const auto [json, env] = runs[0];
  ASSERT_TRUE(json.ends_with("}\n")) << json;
  const auto event = nlohmann::json::parse(json);
  EXPECT_EQ(event["kind"], "logon");
  EXPECT_EQ(event["caller"], "Ada Lovelace");
  EXPECT_EQ(event["node"], 1);
  EXPECT_EQ(event["speed_text"], "at 2400 baud");
  const std::pair<const char*, const char*> variables[] = {
      {"TOV_EVENT_KIND", "logon"},         {"TOV_EVENT_NODE", "1"},
      {"TOV_EVENT_NAME", "Ada Lovelace"},  {"TOV_EVENT_DATE", "2027-01-05"},
      {"TOV_EVENT_TIME", "00:10"},         {"TOV_EVENT_DATE_TEXT", "05-Jan-27"},
      {"TOV_EVENT_SPEED", "at 2400 baud"}, {"TOV_EVENT_FILE", ""},
  };
  for (const auto& [name, value] : variables) EXPECT_EQ(Variable(env, name), value) << name;
  // The very line tov events --format jsonl prints for it.
  const std::string command = std::string(TOV_BINARY) + " events --format jsonl --kind logon '" +
                              Root + "/BBS' | tail -n 1";
  std::FILE* events = popen(command.c_str(), "r");
  ASSERT_NE(events, nullptr);
  std::string printed;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, events)) > 0;)
    printed.append(buffer, n);
  EXPECT_EQ(pclose(events), 0);
  EXPECT_EQ(json, printed);
}

// Shell syntax and control bytes in a name, and a name broken by a line end,
// come to the command as data: nothing in them is run.
TEST_F(WatchE2e, ANameFullOfShellSyntaxIsDeliveredAsDataAndRunsNothing) {
  const std::string pwned = Root + "/pwned";
  const std::string name = "X$(touch " + pwned + "1);`touch " + pwned + "2`; touch " + pwned +
                           "3 \x1b[2J\x07\t|touch " + pwned + "4";
  Start({"--on", "logon,other", "--exec", Record});
  Append(Logon(name) + "05-Jan-27 00:12  Y$(touch " + pwned + "5)\n;touch " + pwned +
         "6 online at 2400 baud\r\n");
  ASSERT_TRUE(RunsRecorded(3)) << Said;  // the logon and the two halves of the broken line
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0) << Said;
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(fs::exists(pwned + std::to_string(i))) << i;
  // The controls as the PC's glyphs: ESC an arrow, BEL a bullet, TAB a circle.
  const std::string shown = "X$(touch " + pwned + "1);`touch " + pwned + "2`; touch " + pwned +
                            "3 \u2190[2J\u2022\u25cb|touch " + pwned + "4";
  bool logonSeen = false;
  for (const auto& [json, env] : Recorded()) {
    const auto event = nlohmann::json::parse(json);
    for (char c : env) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\n') << env;
    if (event["kind"] != "logon") continue;
    logonSeen = true;
    EXPECT_EQ(event["caller"], shown);
    EXPECT_EQ(Variable(env, "TOV_EVENT_NAME"), shown);
  }
  EXPECT_TRUE(logonSeen);
}

TEST_F(WatchE2e, ACommandPastItsTimeoutHasItsProcessGroupEnded) {
  const std::string pidFile = Root + "/sleeper";
  Start({"--on", "logon", "--timeout", "1", "--exec",
         "sleep 300 & echo $! > '" + pidFile + "'; wait"});
  Append(Logon("Ada Lovelace"));
  EXPECT_TRUE(ErrorsSay("tov watch: logon: the command ran past 1 s: its process group was ended"))
      << Said;
  const std::string sleeper = fixture::ReadText(pidFile);
  ASSERT_FALSE(sleeper.empty());
  // The sleep in the background is gone too (or a zombie waiting for its reaper).
  const std::string stat =
      fixture::ReadText("/proc/" + std::to_string(std::stoi(sleeper)) + "/stat");
  const std::size_t close = stat.rfind(')');
  EXPECT_TRUE(stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z"))
      << stat;
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0) << Said;
}

TEST_F(WatchE2e, AFailingCommandIsToldWithItsStatusAndWatchingGoesOn) {
  Start({"--on", "logon", "--exec", "exit 7"});
  Append(Logon("Ada Lovelace"));
  ASSERT_TRUE(ErrorsSay("tov watch: logon: the command failed with exit status 7")) << Said;
  Said.clear();
  Append(Logon("Mara Quill", "00:20"));
  EXPECT_TRUE(ErrorsSay("tov watch: logon: the command failed with exit status 7")) << Said;
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0) << Said;
}

// One runs, two wait, the rest of a burst is dropped and counted; a stop waits
// for the one running and runs none of those waiting.
TEST_F(WatchE2e, ABurstBeyondTheQueueIsDroppedAndAStopWaitsForTheCommandRunning) {
  const std::string release = Root + "/release";
  Start({"--on", "logon", "--queue", "2", "--exec",
         Record + "; while [ ! -e '" + release + "' ]; do sleep 0.05; done; touch '" + Root +
             "/finished'"});
  Append(Logon("Caller 1"));
  ASSERT_TRUE(RunsRecorded(1)) << Said;  // running, and holding its lane
  std::string burst;
  for (int i = 2; i <= 6; ++i) burst += Logon("Caller " + std::to_string(i));
  Append(burst);
  ASSERT_TRUE(ErrorsSay("tov watch: logon: 2 commands wait already: event dropped (3 dropped)"))
      << Said;
  EXPECT_EQ(Said.find("(4 dropped)"), std::string::npos) << Said;
  kill(Child, SIGTERM);
  ASSERT_TRUE(ErrorsSay("tov watch: stopping")) << Said;
  fixture::WriteFile(release, "");
  EXPECT_EQ(ExitStatus(), 0) << Said;
  EXPECT_TRUE(fs::exists(Root + "/finished")) << "the running command was not waited for";
  EXPECT_TRUE(ErrorsSay("tov watch: stopped: 2 waiting commands were not run")) << Said;
  EXPECT_EQ(Recorded().size(), 1u);
}

// tov watch prints nothing on standard output: started with it closed, it
// goes on, and its commands get /dev/null there, not a file tov opened.
TEST_F(WatchE2e, AClosedStandardOutputIsNoReasonToStop) {
  StdoutClosed = true;
  Start({"--on", "logon", "--exec",
         "'" + Record + "'; out=$(readlink /proc/$$/fd/1); echo \"$out\" > '" + Root + "/stdout'"});
  Append(Logon("Ada Lovelace"));
  ASSERT_TRUE(RunsRecorded(1)) << Said;
  for (int i = 0; i < 2000 && !fs::exists(Root + "/stdout"); ++i) usleep(10000);
  kill(Child, SIGTERM);
  EXPECT_EQ(ExitStatus(), 0) << Said;
  EXPECT_EQ(fixture::ReadText(Root + "/stdout"), "/dev/null\n");
  EXPECT_EQ(Said.find("run-time error"), std::string::npos) << Said;
}

TEST_F(WatchE2e, SigintAndSighupEndItWithStatusZero) {
  for (int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Said.clear();
    Start({"--exec", "true"});
    kill(Child, sig);
    EXPECT_EQ(ExitStatus(), 0) << Said;
    close(Errors);
    Errors = -1;
  }
}

}  // namespace
