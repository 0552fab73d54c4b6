// Shared pieces of the viewer tests: a directory that is both the system and the
// node directory, text files written the DOS way, the printed lines, and runs of
// a viewer that stop where it waits for a key.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"

namespace viewers_test {

class ViewerTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Root = fixture::TempDirectory("viewers");
    bbs::NodeDirectory = Root + "/";
    bbs::SystemDirectory = Root + "/";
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

// Names a parameterised test after its case's Name: each character that is not
// a letter or digit becomes '_'.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.Name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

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

// The whole screen, characters and attributes, as it stood at one moment.
struct Shot {
  std::array<std::uint8_t, platform::ScreenBytes> Memory{};

  static Shot Now() {
    Shot shot;
    std::memcpy(shot.Memory.data(), platform::ScreenMemory, platform::ScreenBytes);
    return shot;
  }
  std::uint8_t Char(int column, int row) const {
    return Memory[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)];
  }
  std::uint8_t Attr(int column, int row) const {
    return Memory[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
  }
  // Columns first..last of a row as UTF-8, each byte as its code page 437 glyph.
  std::string Text(int row, int first = 1, int last = platform::ScreenColumns) const {
    std::string text;
    for (int column = first; column <= last; ++column) {
      char32_t glyph = platform::Cp437ToUnicode(Char(column, row));
      if (glyph < 0x80) {
        text += static_cast<char>(glyph);
      } else if (glyph < 0x800) {
        text += static_cast<char>(0xC0 | (glyph >> 6));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | (glyph >> 12));
        text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
      }
    }
    return text;
  }
  std::string Dump() const {
    std::string text;
    for (int row = 1; row <= platform::ScreenRows; ++row) text += Text(row) + "\n";
    return text;
  }
};

// Rows from firstRow on, compared over all 80 columns; a failure shows the screen.
inline ::testing::AssertionResult ShowsRows(const Shot& shot, int firstRow,
                                            const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = firstRow + static_cast<int>(i);
    if (shot.Text(row) != rows[i])
      return ::testing::AssertionFailure() << "row " << row << "\n  is \"" << shot.Text(row)
                                           << "\"\nwant \"" << rows[i] << "\"\nscreen:\n"
                                           << shot.Dump();
  }
  return ::testing::AssertionSuccess();
}

// Columns first..last of a row all carry the attribute.
inline ::testing::AssertionResult AttrsAre(const Shot& shot, int row, int first, int last,
                                           std::uint8_t attribute) {
  for (int column = first; column <= last; ++column)
    if (shot.Attr(column, row) != attribute)
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": attribute "
             << int(shot.Attr(column, row)) << ", expected " << int(attribute) << "\nscreen:\n"
             << shot.Dump();
  return ::testing::AssertionSuccess();
}

// Runs the viewer. Each time it waits with no keys left, the screen is kept
// (from the second wait on) and the next step runs: keys, or a change to its
// file as the BBS makes it; after the last step Esc closes the viewer.
inline std::vector<Shot> RunSteps(const std::function<void()>& viewer,
                                  std::vector<std::function<void()>> steps) {
  std::vector<Shot> shots;
  std::size_t next = 0;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    if (next > 0) shots.push_back(Shot::Now());
    if (next == steps.size()) return platform::test::PushKey(screen::KeyEsc);
    steps[next++]();
  });
  viewer();
  platform::test::OnIdle(nullptr);
  EXPECT_EQ(next, steps.size()) << "the viewer ended before every step was reached";
  return shots;
}

// In a group of keys: a change of the Scroll Lock state.
constexpr int ScrollLockKey = 512;

// Runs the viewer to its end. Each time it waits with no keys left, the whole
// screen is kept, atStop (if any) is called with the stop's number from 0, and
// the next group of keys is given.
inline std::vector<Shot> RunWithShots(const std::function<void()>& viewer,
                                      std::vector<std::vector<int>> stops,
                                      const std::function<void(std::size_t)>& atStop = {}) {
  std::vector<Shot> shots;
  std::size_t next = 0;
  bool scrollLock = false;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    if (next == stops.size()) throw platform::test::ScriptExhausted();
    shots.push_back(Shot::Now());
    if (atStop) atStop(next);
    for (int key : stops[next++]) {
      if (key == ScrollLockKey) {
        scrollLock = !scrollLock;
        platform::test::PushScrollLock(scrollLock);
      } else {
        platform::test::PushKey(key);
      }
    }
  });
  viewer();
  platform::test::OnIdle(nullptr);
  EXPECT_EQ(next, stops.size()) << "the viewer ended before every stop was reached";
  return shots;
}

}  // namespace viewers_test
