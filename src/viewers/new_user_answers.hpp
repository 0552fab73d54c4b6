// The new-user answers viewer over NEWUSER.ASW, in its two layouts.
#pragma once

#include "bbs/new_user_answers.hpp"

namespace viewers {

// The block headers of NEWUSER.ASW are the core's.
using bbs::IsAnswersHeader;

}  // namespace viewers
