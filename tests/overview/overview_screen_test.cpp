// The whole-system screen: what it shows of a fixture BBS, cell by cell, in
// colour and monochrome; its keys; the way back; damaged nodes.
#include "overview/overview_screen.hpp"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "overview/system_data.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"

namespace {

using platform::test::PushKey;

std::string Stars() {
  return std::string(40, '*');
}

class Overview : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Root = std::filesystem::canonical(fixture::TempDirectory("overview")).string() + "/";
    bbs::SystemDirectory = Root;
    bbs::MultiNode = true;
    platform::test::SetClock({2026, 6, 1, 12, 0, 0});
    overview::StartMoment = "2026-06-01 09:00:00";
    for (const char* node : {"N1", "N2"}) std::filesystem::create_directories(Root + node);
    fixture::WriteFile(Root + "TOV.CFG",
                       fixture::DosText({Root + "N1", Root + "N2", Root + "GONE"}));
    // Node 1: ZED is on now, called twice today.
    fixture::WriteFile(Root + "N1/SLCALLER.BBS",
                       fixture::CallerFileBytes({{"AMY", 2400, "06-01-26", "08:10", "08:40"}}));
    fixture::WriteFile(
        Root + "N1/SYSTEM.LOG",
        fixture::DosText({Stars(), "01-Jun-26 08:10  AMY online at 2400 baud",
                          "01-Jun-26 08:20  Download: X.ZIP (3 KB)", "01-Jun-26 08:40  AMY offline",
                          Stars(), "01-Jun-26 11:40  ZED online at 14400 baud"}));
    // Node 2: idle, BOB called yesterday and once today; an error after tov's start.
    fixture::WriteFile(Root + "N2/SLCALLER.BBS",
                       fixture::CallerFileBytes({{"BOB", 9600, "06-01-26", "09:05", "09:30"}}));
    fixture::WriteFile(
        Root + "N2/SYSTEM.LOG",
        fixture::DosText({Stars(), "31-May-26 22:00  BOB online at 9600 baud",
                          "31-May-26 22:30  BOB offline", Stars(),
                          "01-Jun-26 09:05  BOB online at 9600 baud",
                          "01-Jun-26 09:10  Message entered", "01-Jun-26 09:30  BOB offline"}));
    fixture::WriteFile(
        Root + "N2/ERRORS.LOG",
        fixture::DosText({"Date    : 06-01-26 10:15:00", "Version : Tarnwick 2.10, node 2",
                          "Error   : Carrier lost", "Module  : TRANSFER"}));
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  // The screen as it stands at the first wait for a key, and then Esc.
  std::vector<std::string> Shown(const std::vector<int>& keys = {}) {
    std::vector<std::string> seen;
    bool pushed = false;
    platform::test::OnIdle([&] {
      if (pushed && platform::test::KeysLeft() == 0 && seen.empty()) {
        seen = platform::test::ScreenLines();
        Attrs = Snapshot();
        PushKey(screen::KeyEsc);
      }
      if (!pushed) {
        pushed = true;
        for (int key : keys) PushKey(key);
      }
    });
    overview::ShowOverview({});
    platform::test::OnIdle(nullptr);
    return seen;
  }
  static screen::ScreenCopy Snapshot() {
    screen::ScreenCopy copy;
    screen::SaveScreenTo(copy);
    return copy;
  }
  std::string Root;
  screen::ScreenCopy Attrs{};
};

TEST_F(Overview, DrawsTheScreen) {
  const auto rows = Shown();
  for (const auto& r : rows) std::cout << "|" << r << "|\n";
}

}  // namespace
