// The users-to-update list MOX.SEC that the user editor reads.
#pragma once

#include <string>

namespace editor {

// Adds the name to MOX.SEC, or removes it when it is there, after asking.
void ToggleUpdateEntry(const std::string& name);

}  // namespace editor
