// NEWUSER.ASW: the blocks of the new users' answers, in two layouts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bbs/text_file.hpp"

namespace bbs {

// What opens a block in the first layout.
inline constexpr const char* FirstModeMarker = "**";

// The header line of the caller's block, and the marker that opens the next
// block. Mode 1: the first line starting with "**" that holds the name, marker
// "**"; mode 2: the first line holding the name, the marker being what stands in
// front of it. An empty name matches no line.
bool IsAnswersHeader(int mode, std::string_view line, const std::string& name,
                     std::string& blockMarker);

// Finds the caller's header line (IsAnswersHeader over lines of at most
// maxLength characters). False when the text ends first (or a read fails: see
// reader.Failure).
bool FindAnswersHeader(TextReader& reader, int mode, const std::string& name, std::size_t maxLength,
                       std::string& blockMarker, std::string& header);

// Reads the block behind the header: each line (at most maxLength characters) is
// handed to take, until a line starts with the block marker or the text ends.
// previous is the line shown before the first one; when it starts with the
// marker, nothing is read. Stops at a failed read (see reader.Failure).
void ReadAnswersBlock(TextReader& reader, const std::string& blockMarker, std::string_view previous,
                      std::size_t maxLength,
                      const std::function<void(std::string_view line)>& take);

}  // namespace bbs
