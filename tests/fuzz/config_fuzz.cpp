// PrepareNode over CONFIG.BBS of any length and content (its three fields), and
// on a multi-node BBS over any TOV.CFG with any keys typed at the node prompt.
//
// Input, four parts: control (byte 0: bit 0 multi-node, bit 1 pad CONFIG.BBS with
// zeros to 9,711 + byte 1 bytes, bit 2 no CONFIG.BBS, bit 3 an ERRORS.LOG in the
// node directories), CONFIG.BBS, TOV.CFG, the keys.
//
// The node lines are kept inside the scratch directory: '/', '\', ':' and '.'
// become '_', and each line gets the scratch directory in front.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/callers.hpp"
#include "fuzz/fuzz_support.hpp"

// fuzz-runs: 10000

namespace {

std::string FieldText(const std::string& config, std::size_t offset, std::size_t width) {
  auto length = static_cast<std::size_t>(static_cast<std::uint8_t>(config[offset]));
  return config.substr(offset + 1, std::min(length, width));
}

int I16(const std::string& config, std::size_t offset) {
  int value = static_cast<std::uint8_t>(config[offset]) |
              static_cast<std::uint8_t>(config[offset + 1]) << 8;
  return value >= 0x8000 ? value - 0x10000 : value;
}

// Every line (ended by CR LF, LF or CR) starts with the scratch directory.
std::string NodeLines(const std::string& text) {
  const std::string prefix = fuzz::Scratch() + "/";
  std::string lines = prefix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '\\' || c == ':' || c == '.') c = '_';
    lines += c;
    bool lineEnd = c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (lineEnd) lines += prefix;
  }
  return lines;
}

void WriteNode(const std::string& directory, bool withCallers, const std::string* config,
               bool errorLog) {
  std::filesystem::create_directories(directory);
  fixture::CallerSpec caller;
  caller.Name = "Mara Quill";
  if (withCallers)
    fixture::WriteFile(directory + "/SLCALLER.BBS", fixture::CallerFileBytes({caller}));
  if (config) fixture::WriteFile(directory + "/CONFIG.BBS", *config);
  if (errorLog)
    fixture::WriteFile(directory + "/ERRORS.LOG",
                       fixture::DosText({"D  Date   03-14-94 ", "V  Error 12 in line 3"}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 4);
  const std::string& control = parts[0];
  const std::uint8_t flags = control.empty() ? 0 : static_cast<std::uint8_t>(control[0]);
  const std::size_t extra = control.size() < 2 ? 0 : static_cast<std::uint8_t>(control[1]);
  const bool multiNode = flags & 1;
  const bool hasConfig = !(flags & 4);
  const bool errorLog = flags & 8;
  std::string config = parts[1];
  if ((flags & 2) && config.size() < bbs::ConfigBytesRead + extra)
    config.resize(bbs::ConfigBytesRead + extra, '\0');

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  const std::string* written = hasConfig ? &config : nullptr;
  WriteNode(fuzz::Scratch(), true, written, errorLog);
  if (multiNode) {
    WriteNode(fuzz::ScratchPath("N1"), true, written, errorLog);
    WriteNode(fuzz::ScratchPath("N2"), false, written, errorLog);
    fixture::WriteFile(fuzz::ScratchPath("TOV.CFG"), NodeLines(parts[2]));
    bbs::MultiNode = true;
  }
  fuzz::PushScript(parts[3]);

  fuzz::RunOutcome run = fuzz::RunProgram([] { shell::PrepareNode(); });
  const bool configRead = hasConfig && !config.empty();
  if (run.How == fuzz::Ending::Exited) {
    // Node 0 (Shutdown), or a CONFIG.BBS too short to read its 9,711 bytes.
    FUZZ_CHECK(run.ExitCode == 0 ||
                   (configRead && run.ExitCode == 100 && config.size() < bbs::ConfigBytesRead),
               "PrepareNode ended with " + std::to_string(run.ExitCode) + " for a CONFIG.BBS of " +
                   std::to_string(config.size()) + " bytes");
    return 0;
  }
  if (run.How == fuzz::Ending::WaitedForKey) return 0;

  FUZZ_CHECK(!configRead || config.size() >= bbs::ConfigBytesRead,
             "a CONFIG.BBS of " + std::to_string(config.size()) + " bytes was taken as whole");
  FUZZ_CHECK(bbs::NodeDirectory.empty() || bbs::NodeDirectory.back() == '/',
             "NodeDirectory " + fuzz::Shown(bbs::NodeDirectory) + " without its separator");
  const std::size_t marquee = callers::MarqueeText.size();
  FUZZ_CHECK(marquee >= 38 && marquee <= 78,
             "a marquee of " + std::to_string(marquee) + " characters");
  if (configRead) {
    FUZZ_CHECK(bbs::SysopName == FieldText(config, bbs::SysopNameOffset, 35),
               "SysopName " + fuzz::Shown(bbs::SysopName));
    FUZZ_CHECK(bbs::BbsName == FieldText(config, bbs::BbsNameOffset, 40),
               "BbsName " + fuzz::Shown(bbs::BbsName));
    FUZZ_CHECK(bbs::NewUserLevel == I16(config, bbs::NewUserLevelOffset),
               "NewUserLevel " + std::to_string(bbs::NewUserLevel));
  }
  FUZZ_CHECK(bbs::UserBasePresent == false && bbs::ExtUserBasePresent == false,
             "a user base that is not there was taken as present");
  FUZZ_CHECK(callers::SelectedRow == 1 && callers::NameOffset == 1 && !shell::QuitRequested,
             "the list state was not reset");
  return 0;
}
