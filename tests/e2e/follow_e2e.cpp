// tov events --follow as a sysop pipes it into another program: lines the BBS
// appends come out whole as JSON Lines, a half-written line only once it is
// whole; SIGTERM, and a reader that closes the pipe, end it with status 0.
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
    if (Child > 0) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    if (Output >= 0) close(Output);
    fs::remove_all(Root);
  }

  // Starts the follower with its standard output on a pipe we read.
  void Start() {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      const std::string bbs = Root + "/BBS";
      execl(TOV_BINARY, "tov", "events", "--follow", "--format", "jsonl", "--since", "2000-01-01",
            bbs.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    Output = pipeEnds[0];
  }

  void Append(const std::string& text) {
    std::FILE* file = std::fopen(Log.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // The next whole line of the follower's output, waiting at most 10 s.
  std::string NextLine() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Pending.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return "(no line within 10 s)";
      pollfd ready{Output, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(Output, buffer, sizeof buffer);
      if (got <= 0) return "(the output ended)";
      Pending.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = Pending.find('\n');
    std::string line = Pending.substr(0, end);
    Pending.erase(0, end + 1);
    return line;
  }

  // Waits for the follower's end; its exit status, or -1 when a signal ended it.
  int ExitStatus() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(Child, &status, WNOHANG) == Child) {
        Child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -2;
  }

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

}  // namespace
