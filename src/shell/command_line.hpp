// The command line: the options tov knows and the parameters left for start-up.
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class CommandLineAction { Run, Help, Version, UsageError };

struct CommandLine {
  CommandLineAction Action = CommandLineAction::Run;
  // The program name and the parameters that are not options, in order (what
  // start-up reads as the command line; the first parameter is the SystemDirectory).
  std::vector<char*> Parameters;
  std::string UnknownOption;  // for UsageError, as given
};

// Printed by --help after the options of the screens (the reports' lines).
inline std::string MoreUsage;

// Reads the arguments from left to right: -h or --help asks for the usage,
// --version for the version, any other argument that begins with "-" (a lone "-"
// is a parameter) is a usage error, and "--" makes every argument after it a
// parameter. The first option that decides ends the reading.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace shell
