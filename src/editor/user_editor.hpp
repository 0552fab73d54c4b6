// Starting the user editor MOX.EXE.
#pragma once

#include <string>

namespace editor {

// Runs MOX.EXE with the argument text ("-U<name>", "-S<level>").
void StartUserEditor(const std::string& arguments);

// Asks for a level and starts the editor to raise new users' levels.
void RaiseNewUserLevels();

}  // namespace editor
