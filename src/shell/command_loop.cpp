// PENDING stub: replaced by the caller-list work.
#include "shell/command_loop.hpp"
namespace shell {
void RunCallerList() {}
void ShowHelp(bool) {}
}  // namespace shell
