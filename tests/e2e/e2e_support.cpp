/*
 * Runs the demo writer, prepares and tears down the folders and session a test uses, and watches
 * child processes and their output. A DemoTest gets its folder and demo files in SetUp and passes
 * them to TearDown through Root and Session. The child helpers share the caller's pid variable,
 * which turns -1 once the child is reaped, so a later EndChild does nothing.
 */
#include "e2e/e2e_support.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture/writer.hpp"

namespace e2e {

namespace fs = std::filesystem;

void PauseAfterEscape() {
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

int WriteDemo(const std::string& directory) {
  // The single quotes keep a path with blanks one word for the shell.
  const std::string command = std::string("'") + TOV_DEMO_BINARY + "' '" + directory + "'";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Options DemoOptions(const std::string& root, const std::string& systemDirectory) {
  Options options;
  options.Arguments = {systemDirectory};
  options.Env["PATH"] = root + "/bin:/usr/bin:/bin";
  options.Env["TOV_PRINTER"] = root + "/printer.txt";
  options.WorkingDirectory = root;
  return options;
}

int AnswerUntilExit(Session* session, int turns) {
  for (int turn = 0; turn < turns; ++turn) {
    // -1 means still running after 400 ms, perhaps held by a box that wants a key.
    int code = WaitExit(session, 400);
    if (code != -1) return code;
    Send(session, " ");
  }
  return WaitExit(session);
}

TempDir::TempDir(const std::string& tag)
    : Path(fs::canonical(fixture::TempDirectory(tag)).string()) {}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(Path, ignored);
}

void DemoTest::SetUp() {
  Root = fs::canonical(fixture::TempDirectory(Tag)).string();
  ASSERT_EQ(WriteDemo(Root), 0);
}

void DemoTest::TearDown() {
  // The session ends first, since it may still be using files under Root.
  if (Session) Finish(Session);
  if (!Root.empty()) fs::remove_all(Root);
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    // A process may vanish after it was listed. Its name may hold blanks and brackets, so fields
    // count from the last one: "42 (a) b) S 7" gives parent 7.
    if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) continue;
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

int WaitChildExit(pid_t& child, int timeoutMs) {
  // A timeout of 25 checks at 0, 10 and 20 ms; 0 still checks once.
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      child = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  return -2;
}

void EndChild(pid_t& child) {
  // kill would take 0 or -1 as a whole group of processes.
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  child = -1;
}

bool ReadUntil(int fd, std::string& got, const std::function<bool(const std::string&)>& enough,
               int timeoutMs) {
  // One fixed deadline, so input that trickles in cannot extend the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!enough(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    if (read <= 0) return enough(got);
    got.append(buffer, static_cast<std::size_t>(read));
  }
  return true;
}

}  // namespace e2e
