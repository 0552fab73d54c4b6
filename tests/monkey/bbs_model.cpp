#include "monkey/bbs_model.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace monkey {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A string[width] at the offset, its length byte cut to the field.
std::string FieldString(const Bytes& bytes, std::size_t offset, std::size_t width) {
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), width);
  return bytes.substr(offset + 1, length);
}

std::string JoinDosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

FileTree ReadTree(const std::string& root) {
  FileTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    tree[fs::relative(entry.path(), root).string()] =
        Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

std::string TreeDifference(const FileTree& expected, const FileTree& actual) {
  std::ostringstream out;
  for (const auto& [path, bytes] : expected) {
    auto found = actual.find(path);
    if (found == actual.end()) {
      out << path << ": missing (expected " << bytes.size() << " bytes)\n";
    } else if (found->second != bytes) {
      const Bytes& have = found->second;
      std::size_t at = static_cast<std::size_t>(
          std::mismatch(bytes.begin(), bytes.end(), have.begin(), have.end()).first -
          bytes.begin());
      out << path << ": " << have.size() << " bytes, expected " << bytes.size()
          << "; first difference at byte " << at << "\n";
    }
  }
  for (const auto& [path, bytes] : actual)
    if (!expected.count(path)) out << path << ": unexpected file of " << bytes.size() << " bytes\n";
  return out.str();
}

std::string WriteDemoBbs(const std::string& demoProgram, const std::string& root) {
  std::vector<char*> argv = {const_cast<char*>(demoProgram.c_str()),
                             const_cast<char*>(root.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, demoProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return "cannot start " + demoProgram;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return demoProgram + " failed";
  return {};
}

std::string ProgramBesideThisOne(const std::string& name) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? name : (self.parent_path() / name).string();
}

std::vector<std::string> CallerNames(const Bytes& callers) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + CallerRecordSize <= callers.size(); at += CallerRecordSize)
    names.push_back(FieldString(callers, at, 35));
  return names;
}

void RemoveCallerRecord(Bytes& callers, std::size_t index) {
  callers.erase(index * CallerRecordSize, CallerRecordSize);
}

std::vector<std::string> DosLines(const Bytes& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == Bytes::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool UpdateListHolds(const Bytes& list, const std::string& name) {
  const std::string wanted = Upper(name);
  for (const std::string& line : DosLines(list))
    if (Upper(line) == wanted) return true;
  return false;
}

Bytes WithNameAdded(const Bytes& list, const std::string& name) {
  return list + Upper(name) + "\r\n";
}

Bytes WithNameRemoved(const Bytes& list, const std::string& name) {
  std::vector<std::string> kept;
  for (const std::string& line : DosLines(list))
    if (Upper(line) != Upper(name)) kept.push_back(line);
  return JoinDosLines(kept);
}

bool UserBaseHolds(const Bytes& users, const std::string& name) {
  for (std::size_t at = 0; at + UserRecordSize <= users.size(); at += UserRecordSize)
    if (FieldString(users, at, 35) == name) return true;
  return false;
}

bool AnswersHold(const Bytes& answers, int mode, const std::string& name) {
  for (const std::string& line : DosLines(answers)) {
    if (line.find(name) == std::string::npos) continue;
    if (mode == 2 || line.starts_with("**")) return true;
  }
  return false;
}

int NewUserLevelOf(const Bytes& config) {
  constexpr std::size_t Offset = 626;
  return static_cast<std::int16_t>(static_cast<unsigned char>(config[Offset]) |
                                   (static_cast<unsigned char>(config[Offset + 1]) << 8));
}

}  // namespace monkey
