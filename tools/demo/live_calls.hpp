// Calls played on an existing demo BBS as the BBS writes them while it runs, so
// that tov can be watched following a live board.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct PlayOptions {
  std::string Directory;    // the demo's folder, or its system directory
  double Rate = 3;          // calls a minute over all nodes
  std::uint64_t Count = 0;  // calls to play to their end; 0: until stopped
  std::uint64_t Seed = 0;   // the callers, nodes and what they do (not the times)
};

inline constexpr int PlayEnded = 0;       // the calls were played, or a stop signal came
inline constexpr int PlayImpossible = 1;  // not a demo BBS, or a write failed

// Plays calls on the demo's nodes in the BBS's formats and write patterns, each
// record and line in one write: log-on and log-off lines and the visit between
// them in SYSTEM.LOG, the caller's record in SLCALLER.BBS at log-off, now and then
// a new user (USERS.BBS, SUSERS.BBS, NEWUSER.ASW) or an ERRORS.LOG entry. Only
// a demo's directories are written: every node directory of TOV.CFG must be in
// the system directory's tree. Ends after Count calls, or between two writes on
// SIGINT, SIGTERM or SIGHUP, the calls in progress then ended with their log-off
// line and record; PlayImpossible with one line on standard error.
int PlayCalls(const PlayOptions& options);

}  // namespace demo
