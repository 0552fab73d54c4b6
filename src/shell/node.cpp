// PENDING stub: replaced by the caller-list work.
#include "shell/node.hpp"
namespace shell {
void PrepareNode() {}
void ChooseNode() {}
}  // namespace shell
