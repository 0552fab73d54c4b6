// PENDING stub: replaced by the user editor link work.
#include "editor/user_editor.hpp"
namespace editor {
void StartUserEditor(const std::string&) {}
void RaiseNewUserLevels() {}
}  // namespace editor
