// A node directory with an SLCALLER.BBS, loaded into the table, for the caller tests.
#pragma once

#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "support/screen_test.hpp"

namespace callers_test {

// Callers named A, B, C ... in file order, each with its own reserved bytes.
inline std::vector<fixture::CallerSpec> Lettered(int count) {
  std::vector<fixture::CallerSpec> callers;
  for (int i = 0; i < count; ++i) {
    fixture::CallerSpec c;
    c.Name = std::string("Caller ") + static_cast<char>('A' + i);
    c.Speed = static_cast<std::uint16_t>(2400 + i);
    c.Date = "03-1" + std::to_string(i % 10) + "-94";
    c.LogOn = "10:0" + std::to_string(i % 10);
    c.LogOff = "11:0" + std::to_string(i % 10);
    c.ReservedFill = static_cast<std::uint8_t>(10 * i);
    callers.push_back(c);
  }
  return callers;
}

class CallerFileTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    bbs::NodeDirectory = fixture::TempDirectory("callers") + "/";
    callers::MarqueeText = "Harbour Lights BBS - Mara Quill" + std::string(7, ' ');
  }

  std::string FileName() const { return bbs::NodeDirectory + "SLCALLER.BBS"; }

  void Write(const fixture::Bytes& bytes) const { fixture::WriteFile(FileName(), bytes); }

  // Writes the callers, loads them and draws the screen, as a pass begins.
  void Show(const std::vector<fixture::CallerSpec>& callers) {
    Write(fixture::CallerFileBytes(callers));
    callers::LoadCallers();
    callers::DrawCallerScreen();
  }

  fixture::Bytes OnDisk() const { return fixture::ReadFile(FileName()); }
};

}  // namespace callers_test
