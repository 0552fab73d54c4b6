// Shared pieces of the viewer tests: a directory that is both the system and the
// node directory, text files written the DOS way, the printed lines, and runs of
// a viewer that stop where it waits for a key.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"
#include "support/screen_test.hpp"

namespace viewers_test {

class ViewerTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Root = fixture::TempDirectory("viewers");
    shell::NodeDirectory = Root + "/";
    shell::SystemDirectory = Root + "/";
  }
  void TearDown() override {
    platform::test::OnIdle(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }

  // The file in the directory, lines ended by CR LF.
  void WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
    fixture::WriteFile(Path(name), fixture::DosText(lines));
  }
  std::string Path(const std::string& name) const { return Root + "/" + name; }

  std::string Root;
};

// What the printer got, split at CR LF; the empty piece after the last CR LF is
// dropped, and bytes after it (a form feed) are a piece of their own.
inline std::vector<std::string> PrintedLines() {
  std::vector<std::string> lines;
  const std::string& bytes = platform::test::PrinterBytes();
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Runs the viewer until it waits for a key the script does not have; the screen
// is then left as the viewer showed it.
inline void RunUntilWait(const std::function<void()>& viewer) {
  EXPECT_THROW(viewer(), platform::test::ScriptExhausted);
}

// Runs the viewer to its end. Each time it waits with no keys left, the screen
// (as text rows) is kept and the next group of keys is given.
inline std::vector<std::vector<std::string>> RunWithStops(const std::function<void()>& viewer,
                                                          std::vector<std::vector<int>> stops) {
  std::vector<std::vector<std::string>> screens;
  std::size_t next = 0;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    if (next == stops.size()) throw platform::test::ScriptExhausted();
    screens.push_back(platform::test::ScreenLines());
    platform::test::PushKeys(stops[next++]);
  });
  viewer();
  platform::test::OnIdle(nullptr);
  EXPECT_EQ(next, stops.size()) << "the viewer ended before every stop was reached";
  return screens;
}

inline std::string Repeat(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// Columns first..last (from 1) of a row of a kept screen, as UTF-8.
inline std::string Cells(const std::vector<std::string>& screen, int row, int first, int last) {
  const std::string& text = screen.at(static_cast<std::size_t>(row - 1));
  std::string cells;
  int column = 1;
  for (std::size_t i = 0; i < text.size() && column <= last; ++column) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (column >= first) cells += text.substr(i, n);
    i += n;
  }
  return cells;
}

}  // namespace viewers_test
