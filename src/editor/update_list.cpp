// PENDING stub: replaced by the user editor link work.
#include "editor/update_list.hpp"
namespace editor {
void ToggleUpdateEntry(const std::string&) {}
std::string UpperCaseText(const std::string& text) { return text; }
}  // namespace editor
