#include "reports/place.hpp"

#include <filesystem>
#include <system_error>

#include "bbs/config.hpp"
#include "bbs/nodes.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "platform/files.hpp"

namespace reports {
namespace {

// A TOV.CFG line is a path: kept whole, as the screens keep it.
constexpr std::size_t NodeLineMaxLength = platform::PathMaxLength + 1;

// The directory exists (for the current directory: always).
bool DirectoryThere(const std::string& path) {
  std::string copy = path;
  if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  return copy.empty() || platform::TryDirectory(copy) == 0;
}

// A directory that is not there, and for a DOS drive that no variable maps
// (the path kept as written), the variable that would map it.
std::string MissingDirectory(const std::string& what, const std::string& path) {
  std::string message = what + " does NOT exist: " + path;
  if (const char drive = platform::DriveOf(path))
    message += std::string(" (drive ") + drive + ": is not mapped: set TOV_DRIVE_" + drive + ")";
  return message;
}

// TOV.CFG as the report has read it: once, however many nodes it opens (a
// BBS of thousands of nodes would read it from the top for each one). Read
// again for another BBS.
struct NodeTable {
  bool Read = false;
  std::string File;
  bbs::NodeLines Lines;
};

NodeTable& Nodes() {
  static NodeTable table;
  return table;
}

const bbs::NodeLines& NodeLinesOf(const std::string& file) {
  NodeTable& table = Nodes();
  if (!table.Read || table.File != file) {
    table.Lines = bbs::ReadNodeLines(file, NodeLineMaxLength);
    table.File = file;
    table.Read = true;
  }
  return table.Lines;
}

}  // namespace

int FindSystem(Output& out, const std::string& directory) {
  bbs::ResetBbs();
  Nodes() = NodeTable{};
  // The report's own command line names its BBS: a TARN left in a profile must
  // not turn it into another one's.
  std::string chosen = directory.empty() ? platform::Environment("TARN") : directory;
  chosen = platform::NativePath(chosen);
  if (!DirectoryThere(chosen)) return Nothing(out, MissingDirectory("Tarnwick directory", chosen));
  bbs::SystemDirectory = platform::WithSeparator(chosen);
  // A TOV.CFG that is there but cannot be opened makes a multi-node BBS whose
  // node lines cannot be read: the reports that need them end with its error.
  const std::string nodes = bbs::SystemFile("TOV.CFG");
  bbs::MultiNode = CheckFile(nodes).Found || OpenRefusal(nodes);
  bbs::NodeDirectory = bbs::SystemDirectory;
  return Printed;
}

std::vector<int> NodeNumbers(bbs::FileFailure& failure) {
  if (!bbs::MultiNode) return {1};
  const bbs::NodeLines& lines = NodeLinesOf(bbs::SystemFile("TOV.CFG"));
  std::vector<int> numbers;
  for (std::size_t i = 1; i <= lines.Directories.size(); ++i)
    numbers.push_back(static_cast<int>(i));
  failure = lines.Failure;
  return numbers;
}

int OpenNode(Output& out, int number, bool quiet) {
  if (!bbs::MultiNode) {
    if (number != 1)
      return Usage(out,
                   "node " + std::to_string(number) + ": without TOV.CFG there is only node 1");
    bbs::NodeDirectory = bbs::SystemDirectory;
    return Printed;
  }
  const bbs::NodeLines& lines = NodeLinesOf(bbs::SystemFile("TOV.CFG"));
  const bool found = number >= 1 && static_cast<std::size_t>(number) <= lines.Directories.size();
  if (!found && lines.Failure) return Fail(out, lines.Failure);
  if (!found)
    return quiet ? UsageError
                 : Usage(out, "node " + std::to_string(number) + ": TOV.CFG has no such line");
  const std::string directory =
      platform::NativePath(lines.Directories[static_cast<std::size_t>(number) - 1]);
  if (!DirectoryThere(directory) || directory.empty()) {
    bbs::NodeDirectory =
        directory.empty() ? "" : platform::WithSeparator(directory);  // for a follower
    return quiet ? NothingToReport
                 : Nothing(out, MissingDirectory("the directory of node " + std::to_string(number),
                                                 directory));
  }
  bbs::NodeDirectory = platform::WithSeparator(directory);
  return Printed;
}

FileCheck CheckFile(const std::string& name) {
  FileCheck check;
  platform::File file;
  if (name.empty() || platform::TryOpen(name, platform::OpenMode::ReadOnly, file) != 0)
    return check;
  std::string reason;
  check.Found = platform::TryFileSize(file, check.Size, reason) == 0;
  platform::CloseQuietly(file);
  return check;
}

bbs::FileFailure OpenRefusal(const std::string& path) {
  platform::File file;
  std::string reason;
  const int code = platform::TryOpen(path, platform::OpenMode::ReadOnly, file, reason);
  if (code == 0) platform::CloseQuietly(file);
  if (code == 0 || code == platform::FileNotFound || code == platform::PathNotFound) return {};
  return bbs::FileFailure{code, "opening", path, reason};
}

std::string WherePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code failed;
  const std::filesystem::path here = std::filesystem::current_path(failed);
  if (failed) return path + " (in the current directory)";
  return (here / path).lexically_normal().string();
}

int NotFound(Output& out, const std::string& shortName, const std::string& path) {
  // Said as it is: a file that is there but cannot be opened (no permission, a
  // FIFO or a directory in its place) is a file that cannot be read, and one that
  // is there but empty is not a missing one.
  if (const bbs::FileFailure refusal = OpenRefusal(path)) return Fail(out, refusal);
  if (CheckFile(path).Found) return Nothing(out, shortName + " is empty: " + WherePath(path));
  return Nothing(out, shortName + " not found: " + WherePath(path));
}

int Usage(Output& out, const std::string& message) {
  const std::string command = out.Report.empty() ? "tov" : "tov " + out.Report;
  ErrorLine(out, command + ": " + message + "; see " + command + " --help");
  return UsageError;
}

int ReadFirstNodeConfig(Output& out, std::optional<bbs::BbsConfig>& config) {
  config.reset();
  const int status = OpenNode(out, 1, true);
  if (status == NothingToReport || status == UsageError) return Printed;
  if (status != Printed) return status;
  const std::string file = bbs::NodeFile("CONFIG.BBS");
  const FileCheck check = CheckFile(file);
  if (!check.Found || check.Size == 0) {
    if (const bbs::FileFailure refusal = OpenRefusal(file)) return Fail(out, refusal);
    return Printed;
  }
  const bbs::ConfigRead read = bbs::ReadConfigFile(file);
  if (bbs::FileGone(read.Failure) || read.Empty) return Printed;  // as a missing one
  if (read.Failure) return Fail(out, read.Failure);
  config = read.Config;
  return Printed;
}

}  // namespace reports
