// A BBS in a temporary directory for the node and command-loop tests: the system
// directory, node directories, and the program state a pass starts from.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "shell/command_loop.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"
#include "support/screen_test.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"

namespace shell_test {

inline std::vector<fixture::CallerSpec> Named(const std::vector<std::string>& names) {
  std::vector<fixture::CallerSpec> callers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fixture::CallerSpec c;
    c.Name = names[i];
    c.Speed = static_cast<std::uint16_t>(i == 0 ? 0 : 2400 * i);
    c.Date = "03-1" + std::to_string(i % 10) + "-94";
    c.LogOn = "10:0" + std::to_string(i % 10);
    c.LogOff = "10:5" + std::to_string(i % 10);
    callers.push_back(c);
  }
  return callers;
}

class BbsTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Root = std::filesystem::canonical(fixture::TempDirectory("shell")).string();
    bbs::SystemDirectory = Root + "/";
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  // A directory under the root holding the callers (none: no SLCALLER.BBS).
  std::string Node(const std::string& name, const std::vector<fixture::CallerSpec>& callers) const {
    std::string dir = Root + "/" + name;
    std::filesystem::create_directories(dir);
    if (!callers.empty())
      fixture::WriteFile(dir + "/SLCALLER.BBS", fixture::CallerFileBytes(callers));
    return dir;
  }

  void WriteSystemFile(const std::string& name, const std::string& text) const {
    fixture::WriteFile(Root + "/" + name, text);
  }

  // TOV.CFG with these lines, and the multi-node flag that start-up would set.
  void NodeList(const std::vector<std::string>& lines) const {
    WriteSystemFile("TOV.CFG", fixture::DosText(lines));
    bbs::MultiNode = true;
  }

  bool ScreenHolds(const std::string& text) const {
    return platform::test::ScreenText().find(text) != std::string::npos;
  }

  std::string Root;
};

}  // namespace shell_test
