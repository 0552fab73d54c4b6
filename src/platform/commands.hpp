// Commands run on events (tov watch): the sysop's command line through
// /bin/sh -c, exactly as written, with the event on its standard input and in
// its environment only. Runs come in lanes: one command at a time in each,
// in the order queued, the lanes side by side.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One run: the bytes for its standard input and the variables added to tov's
// own environment (a variable of the same name there is replaced).
struct CommandRun {
  std::string Input;
  std::vector<std::pair<std::string, std::string>> Environment;
};

// How a run that did not end well ended, for its line on standard error.
struct CommandEnd {
  std::size_t Lane = 0;
  bool Started = true;  // false: it could not be started (Reason says why)
  bool TimedOut = false;
  int ExitCode = 0;  // the status it exited with
  int Signal = 0;    // the signal that ended it, when one did
  std::string Reason;
};

class CommandLanes {
 public:
  // `ended` is called, from the lane's own thread, for each run that could
  // not start, exited with a status other than 0, was ended by a signal or
  // ran past the timeout (its process group is then ended: SIGTERM, and
  // SIGKILL two seconds later).
  CommandLanes(std::string command, std::size_t lanes, std::size_t bound,
               std::chrono::milliseconds timeout, std::function<void(const CommandEnd&)> ended);
  ~CommandLanes();
  CommandLanes(const CommandLanes&) = delete;
  CommandLanes& operator=(const CommandLanes&) = delete;

  // Queues a run on the lane; false, and nothing queued, when `bound` runs
  // already wait there (the one running not counted).
  bool Queue(std::size_t lane, CommandRun run);

  // Ends the lanes: the runs still waiting are dropped, each one running is
  // waited for (up to its timeout). The number dropped.
  std::size_t Finish();

  struct State;

 private:
  std::unique_ptr<State> Lanes;
};

// A standard output that was closed is opened on /dev/null: the commands get
// one to write to, and no file tov opens later takes its number (a command's
// output would go there). One that is open is left as it is.
void OpenClosedStandardOutput();

}  // namespace platform
