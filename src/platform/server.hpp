// What the web server needs of the system beyond its sockets: a watch of the
// BBS's directories as one descriptor its event loop waits on, the check that a
// token file is private, and room for many open connections.
#pragma once

#include <string>
#include <vector>

namespace platform {

// An inotify descriptor (non-blocking) watching the directories for the
// changes a BBS makes to its files; -1 where the kernel cannot watch (the
// caller's once-a-second look then serves alone).
int OpenDirectoryWatch(const std::vector<std::string>& directories);

// Reads away the events waiting on the descriptor (which changed is looked up
// by the caller, so the events themselves are not needed).
void DrainDirectoryWatch(int watch) noexcept;

// Closes the descriptor; -1 is ignored.
void CloseDirectoryWatch(int watch) noexcept;

// Empty when the file is a regular file that only its owner may read or write
// (mode 0600 or 0400); else why it is not.
std::string PrivateFileProblem(const std::string& path);

// Raises the soft limit of open descriptors to the hard one (at most `wanted`).
void RaiseOpenFileLimit(long wanted) noexcept;

}  // namespace platform
