// tov serve as a service manager or a terminal ends it: each ending signal
// stops the server cleanly with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"
#include "fixture/writer.hpp"

namespace {

class ServeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("serve-e2e");
    ASSERT_EQ(e2e::WriteDemo(Root), 0);
  }
  void TearDown() override {
    e2e::EndChild(Child);
    if (Output >= 0) close(Output);
    std::filesystem::remove_all(Root);
  }

  // Starts tov serve on a loopback port the system picks and waits until it
  // says where it listens.
  void Start() {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      dup2(ends[1], STDOUT_FILENO);
      dup2(nothing, STDERR_FILENO);
      close(ends[0]);
      const std::string bbs = Root + "/BBS";
      execl(TOV_BINARY, "tov", "serve", "--listen", "127.0.0.1:0", bbs.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    Output = ends[0];
    ASSERT_TRUE(Says("tov serve: http://127.0.0.1:")) << Said;
  }

  // Reads standard output until it holds the text; false after 20 s.
  bool Says(const std::string& text) {
    return e2e::ReadUntil(
        Output, Said,
        [&text](const std::string& got) { return got.find(text) != std::string::npos; }, 20000);
  }

  // Waits for tov's end; its exit status, -1 for a signal, -2 when it did not end in 20 s.
  int ExitStatus() { return e2e::WaitChildExit(Child, 20000); }

  std::string Root, Said;
  pid_t Child = -1;
  int Output = -1;
};

TEST_F(ServeE2e, EachEndingSignalStopsItWithStatusZero) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Said.clear();
    Start();
    kill(Child, sig);
    EXPECT_EQ(ExitStatus(), 0) << Said;
    close(Output);
    Output = -1;
  }
}

}  // namespace
