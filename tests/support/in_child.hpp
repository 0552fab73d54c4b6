// Runs a piece of a test in a child process: as an unprivileged user (what a
// file's permissions allow cannot be seen as root, which may open anything),
// and under a time limit (an open or read that never returns must fail the test,
// not hang it).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/headless.hpp"

namespace support {

// What became of the child.
struct ChildResult {
  bool TimedOut = false;      // killed at the limit: it waited or spun forever
  bool Unprivileged = true;   // false when it could not become nobody
  bool EndedProgram = false;  // it ended the program (ProgramExit) ...
  int Code = -1;              // ... with this exit code; else what the body returned
};

// The ids of the user "nobody" and the group "nogroup" (65534 when unknown).
inline void NobodyIds(uid_t& uid, gid_t& gid) {
  uid = 65534;
  gid = 65534;
  if (const passwd* user = getpwnam("nobody")) uid = user->pw_uid;
  if (const group* grp = getgrnam("nogroup")) gid = grp->gr_gid;
}

// Runs body in a forked child; with asNobody the child first becomes
// nobody/nogroup with no other groups. A child still running at the limit is
// killed.
inline ChildResult InChild(const std::function<int()>& body, bool asNobody = false,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  ChildResult result;
  int report[2];
  if (pipe(report) != 0) return result;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    close(report[0]);
    char answer[32];
    if (asNobody) {
      uid_t uid;
      gid_t gid;
      NobodyIds(uid, gid);
      if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
          setresuid(uid, uid, uid) != 0) {
        [[maybe_unused]] ssize_t n = write(report[1], "P", 1);
        _exit(0);
      }
    }
    try {
      std::snprintf(answer, sizeof answer, "R%d", body());
    } catch (const platform::test::ProgramExit& e) {
      std::snprintf(answer, sizeof answer, "E%d", e.Code);
    } catch (...) {
      std::snprintf(answer, sizeof answer, "X");
    }
    std::fflush(nullptr);
    [[maybe_unused]] ssize_t n = write(report[1], answer, std::strlen(answer));
    _exit(0);
  }
  close(report[1]);
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(report[0]);
      result.TimedOut = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  char answer[32] = {};
  ssize_t n = read(report[0], answer, sizeof answer - 1);
  close(report[0]);
  if (n <= 0) return result;
  if (answer[0] == 'P') result.Unprivileged = false;
  result.EndedProgram = answer[0] == 'E';
  if (answer[0] == 'E' || answer[0] == 'R') result.Code = std::atoi(answer + 1);
  return result;
}

}  // namespace support
