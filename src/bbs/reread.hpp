// Reading a file that the BBS may be rewriting in place. A BBS rewrites a record
// file by cutting it (often to nothing) and writing it again, or by removing it
// and making it anew, so a read can meet it gone, empty, or cut shorter under
// the read. Such a read is no failure of the disk: it is made again after a short
// pause, a few times, and what the file holds after that is taken as it is.
#pragma once

#include "bbs/failure.hpp"
#include "platform/files.hpp"

namespace bbs {

// How many times a read that met a rewrite is made again, and the pause before
// each: a quarter of a second in all, far longer than a BBS takes to write a file.
constexpr int RereadTries = 5;
constexpr int RereadPauseMs = 50;

// Runs the read, and again while its result says that it met the file in the
// middle of a rewrite (Unsettled), at most RereadTries more times; the last
// result stands. The pauses look for Ctrl-Break.
template <typename Read>
auto ReadSettled(Read read) {
  auto result = read();
  for (int again = 0; again < RereadTries && result.Unsettled; ++again) {
    platform::PauseBeforeReadingAgain(RereadPauseMs);
    result = read();
  }
  return result;
}

// Whether the failure is an open that found no file: nothing of that name (or no
// path to it), or something that is no regular file in its place. A file that has
// gone is treated as the screens treat it when it is missing, never as a failure.
bool FileGone(const FileFailure& failure);

}  // namespace bbs
