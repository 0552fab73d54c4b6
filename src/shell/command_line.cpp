// The command line: options first, in the Unix manner, parameters as they come.
#include "shell/command_line.hpp"

#include <cstring>

namespace shell {

// Sorts the arguments in one pass into parameters and the option that decides the action.
// Parameters holds the argv pointers themselves, not copies, so argv must outlive the result.
// After an early return it holds just the parameters that came before the deciding option.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  if (argc > 0 && argv[0]) line.Parameters.push_back(argv[0]);
  bool optionsEnded = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    char* argument = argv[i];
    // Tested ahead of "--", so a second "--" is kept as a parameter.
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      line.Parameters.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      line.Action = CommandLineAction::Help;
      return line;
    } else if (std::strcmp(argument, "--version") == 0) {
      line.Action = CommandLineAction::Version;
      return line;
    } else {
      line.Action = CommandLineAction::UsageError;
      line.UnknownOption = argument;
      return line;
    }
  }
  return line;
}

}  // namespace shell
