// Child programs: the user editor.
#pragma once

#include <string>

namespace platform {

// Runs the program with exactly one argument, never through a shell, and waits
// for it to end. The terminal is handed to it meanwhile and repainted afterwards;
// Ctrl-C is ignored by tov while it runs, a job-control stop (Ctrl-Z) stops tov
// along with it, and tov draws nothing until it has ended. Returns an empty text
// when the program was started (its exit code is not looked at), else why it
// could not be.
std::string RunChild(const std::string& program, const std::string& argument);

}  // namespace platform
