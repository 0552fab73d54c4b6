// Byte searches over the text of a block: line ends and a fixed text. The logs
// run to gigabytes, so these look at 16 bytes a step where the machine can.
#pragma once

#include <cstddef>
#include <string_view>

namespace bbs {

// The first CR or LF in [from, to), found in one pass; `to` when there is none.
const char* FindLineEnd(const char* from, const char* to) noexcept;

// The last CR or LF in [from, to); nullptr when there is none.
const char* FindLastLineEnd(const char* from, const char* to) noexcept;

// The first place in [from, to) where `text` (not empty) begins; nullptr when
// there is none.
const char* FindText(const char* from, const char* to, std::string_view text) noexcept;

}  // namespace bbs
