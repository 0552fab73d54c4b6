// The demo BBS as the monkey expects to find it on disk: every file of the tree
// with its bytes, and the few changes the sysop's keys may make to them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace monkey {

using Bytes = std::string;

// Every regular file under a directory, by path relative to it.
using FileTree = std::map<std::string, Bytes>;

// Reads the tree as it is now.
FileTree ReadTree(const std::string& root);

// Tells cheaply whether anything in a directory tree was written, truncated,
// created, removed or renamed since the last look (inotify on Linux; elsewhere
// the sizes, times and inodes of every entry are compared).
class TreeWatch {
 public:
  explicit TreeWatch(const std::string& root);
  ~TreeWatch();
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;
  bool Changed();

 private:
  std::string Root;
  int Events = -1;
  std::map<std::string, std::string> Stamps;
};

// Where two trees differ, one line per file; empty when they are equal.
std::string TreeDifference(const FileTree& expected, const FileTree& actual);

// Writes the demo BBS with tov-demo-bbs into root (root/BBS, root/bin); the
// writer's complaint, or empty on success.
std::string WriteDemoBbs(const std::string& demoProgram, const std::string& root);

// The program beside the running test's own (the build puts them together).
std::string ProgramBesideThisOne(const std::string& name);

// --- the files the keys change, and the ones they ask -------------------------

inline constexpr std::size_t CallerRecordSize = 86;
inline constexpr std::size_t UserRecordSize = 158;

// The caller names of an SLCALLER.BBS, in file order.
std::vector<std::string> CallerNames(const Bytes& callers);
// Takes the record with this index (from 0) out of the file, as a delete does.
void RemoveCallerRecord(Bytes& callers, std::size_t index);

// True when some line of MOX.SEC is the name, both in capitals.
bool UpdateListHolds(const Bytes& list, const std::string& name);
// MOX.SEC with the name added as a line in capitals.
Bytes WithNameAdded(const Bytes& list, const std::string& name);
// MOX.SEC without every line that is the name.
Bytes WithNameRemoved(const Bytes& list, const std::string& name);

// True when a record of USERS.BBS has exactly this name.
bool UserBaseHolds(const Bytes& users, const std::string& name);

// True when NEWUSER.ASW has a block for the name in the layout of the mode: in
// mode 1 a line starting with "**" that holds the name, in mode 2 any line that
// holds it.
bool AnswersHold(const Bytes& answers, int mode, const std::string& name);

// The new-user level in a CONFIG.BBS.
int NewUserLevelOf(const Bytes& config);

// The lines of a DOS text (CR LF after each).
std::vector<std::string> DosLines(const Bytes& text);

}  // namespace monkey
