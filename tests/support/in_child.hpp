// Runs a piece of a test in a child process: as an unprivileged user (what a
// file's permissions allow cannot be seen as root, which may open anything),
// and under a time limit (an open or read that never returns must fail the test,
// not hang it). Also, for a piece whose effects must stay in this process, the
// rights of that user for a scope.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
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
#include <vector>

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

// Passes when the child became what it was asked to be, returned from its body
// (no time-out, no end of the program) and returned 0.
inline ::testing::AssertionResult ReturnedZero(const ChildResult& result) {
  if (!result.Unprivileged) return ::testing::AssertionFailure() << "cannot become nobody";
  if (result.TimedOut) return ::testing::AssertionFailure() << "killed at the time limit";
  if (result.EndedProgram)
    return ::testing::AssertionFailure() << "ended the program with " << result.Code;
  if (result.Code != 0) return ::testing::AssertionFailure() << "returned " << result.Code;
  return ::testing::AssertionSuccess();
}

// For its lifetime, gives a process running as root the effective ids of
// nobody/nogroup and no supplementary groups; all three are put back at the end.
// Elsewhere it changes nothing and Ok() is false.
class EffectiveNobody {
 public:
  EffectiveNobody() {
    if (geteuid() != 0) return;
    int count = getgroups(0, nullptr);
    if (count < 0) return;
    groups_.resize(static_cast<std::size_t>(count));
    if (getgroups(count, groups_.data()) < 0) return;
    uid_ = geteuid();
    gid_ = getegid();
    uid_t uid;
    gid_t gid;
    NobodyIds(uid, gid);
    changed_ = true;
    ok_ = setgroups(0, nullptr) == 0 && setegid(gid) == 0 && seteuid(uid) == 0;
  }
  ~EffectiveNobody() {
    if (changed_ && (seteuid(uid_) != 0 || setegid(gid_) != 0 ||
                     setgroups(groups_.size(), groups_.data()) != 0))
      std::abort();  // the rest of the tests would run with the wrong rights
  }
  EffectiveNobody(const EffectiveNobody&) = delete;
  EffectiveNobody& operator=(const EffectiveNobody&) = delete;

  bool Ok() const { return ok_; }

 private:
  std::vector<gid_t> groups_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool changed_ = false;
  bool ok_ = false;
};

}  // namespace support
