// The DOS text-line reader and TOV.CFG's node lines, failures as values.
#include "bbs/text_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/nodes.hpp"
#include "fixture/writer.hpp"

namespace {

// Each test gets its own temporary directory, removed afterwards with all it holds. The path ends
// in a slash because the tests append bare file names to it.
class CoreTextFiles : public ::testing::Test {
 protected:
  void SetUp() override { Directory = fixture::TempDirectory("bbs-text") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Directory;
};

// The default cut is 255 characters, and a name is found in any letter case.
TEST_F(CoreTextFiles, TextLinesEndAtEveryDosLineEndAndTheTextAtByte26) {
  std::string long_line(300, 'L');
  fixture::WriteFile(Directory + "T.TXT", "one\r\ntwo\nthree\rfour\r\n\r\n" + long_line + "\nlast" +
                                              std::string("\x1a") + "hidden\r\n");
  bbs::TextReader reader;
  ASSERT_TRUE(bbs::OpenText(reader, Directory + "t.txt")) << reader.Failure.Reason;
  std::vector<std::string> lines;
  std::string line;
  while (bbs::ReadLine(reader, line)) lines.push_back(line);
  bbs::CloseText(reader);
  EXPECT_FALSE(reader.Failure);
  // The CR LF directly after the one that ends "four" makes the empty line. The 300 L's count as
  // one line: the 45 past the cut are dropped, not handed out as a line of their own. "hidden"
  // stands behind byte 26 and is never read.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  EXPECT_EQ(lines[3], "four");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], std::string(255, 'L'));
  EXPECT_EQ(lines[6], "last");
}

struct LinesCase {
  std::string Text;
  // The most characters kept of a line. With 4, "a long line" gives "a lo", and the next read
  // starts at "ok", not at the rest of the cut line.
  std::size_t MaxLength;
  std::vector<std::string> Lines;
};

TEST_F(CoreTextFiles, LinesEndAtCrLfLfOrCrAndTheTextAtByte26) {
  // A line end closes a line and opens no further one: "\r\n" is one empty line, while a text of
  // no bytes has no line at all.
  const LinesCase cases[] = {
      {"one\r\ntwo\r\n", 255, {"one", "two"}},
      {"one\ntwo", 255, {"one", "two"}},
      {"one\rtwo\r\rthree", 255, {"one", "two", "", "three"}},
      {"one\r\n\x1atwo\r\n", 255, {"one"}},
      {"", 255, {}},
      {"\r\n", 255, {""}},
      {"a long line\r\nok", 4, {"a lo", "ok"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    fixture::WriteFile(Directory + "T.TXT", c.Text);
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, Directory + "T.TXT"));
    std::vector<std::string> lines;
    std::string line;
    while (bbs::ReadLine(reader, line, c.MaxLength)) lines.push_back(line);
    EXPECT_TRUE(bbs::TextEnded(reader));
    bbs::CloseText(reader);
    EXPECT_FALSE(reader.Failure);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST_F(CoreTextFiles, AFileThatCannotBeOpenedIsAFailureAndNoText) {
  bbs::TextReader reader;
  EXPECT_FALSE(bbs::OpenText(reader, Directory + "MISSING.TXT"));
  EXPECT_EQ(reader.Failure.Code, 2);
  EXPECT_EQ(reader.Failure.Operation, "opening");
  EXPECT_EQ(reader.Failure.File, Directory + "MISSING.TXT");
  EXPECT_TRUE(bbs::TextEnded(reader));
  std::string line = "left";
  EXPECT_FALSE(bbs::ReadLine(reader, line));
  // Closing a reader whose open failed must leave the failure in place, so that a caller can still
  // report it after the close.
  bbs::CloseText(reader);
  EXPECT_EQ(reader.Failure.Code, 2);
}

struct NodeCase {
  const char* Text;
  int Number;
  bool Found;
  // The last line read, even when the node is not found: node 3 of a two-line list gives the
  // second line, and node -1 reads through to "only".
  const char* Directory;
  std::size_t MaxLength = 80;
};

TEST_F(CoreTextFiles, NodeLineNIsTheDirectoryOfNodeN) {
  // The literal with byte 26 is split because the C after it is a hex digit and would be taken
  // into the escape. An empty line counts as a node's line, so "/srv/node2" is node 2.
  const NodeCase cases[] = {
      {"C:\\BBS\\NODE1\r\nC:\\BBS\\NODE2\r\n", 1, true, "C:\\BBS\\NODE1"},
      {"C:\\BBS\\NODE1\r\nC:\\BBS\\NODE2\r\n", 2, true, "C:\\BBS\\NODE2"},
      {"C:\\BBS\\NODE1\r\nC:\\BBS\\NODE2\r\n", 3, false, "C:\\BBS\\NODE2"},
      {"C:\\BBS\\NODE1\r\n\x1a"
       "C:\\BBS\\NODE2\r\n",
       2, false, "C:\\BBS\\NODE1"},
      {"", 1, false, ""},
      {"\r\n/srv/node2\n", 2, true, "/srv/node2"},
      {"only\r\n", -1, false, "only"},
      {"0123456789\r\n", 1, true, "012345", 6},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)) + " node " + std::to_string(c.Number));
    fixture::WriteFile(Directory + "TOV.CFG", std::string(c.Text));
    bbs::NodeLine node = bbs::ReadNodeLine(Directory + "TOV.CFG", c.Number, c.MaxLength);
    EXPECT_FALSE(node.Failure);
    EXPECT_EQ(node.Found, c.Found);
    EXPECT_EQ(node.Directory, c.Directory);
  }
}

TEST_F(CoreTextFiles, AnUnreadableNodeListIsAFailureNotAnEnd) {
  // A directory in the list's place exists but cannot be opened as text, which gives code 5 where
  // a missing file gives 2.
  std::filesystem::create_directory(Directory + "TOV.CFG");
  bbs::NodeLine node = bbs::ReadNodeLine(Directory + "TOV.CFG", 1, 80);
  EXPECT_FALSE(node.Found);
  EXPECT_EQ(node.Failure.Code, 5);
  EXPECT_EQ(node.Failure.Operation, "opening");
  EXPECT_EQ(node.Failure.File, Directory + "TOV.CFG");
}

}  // namespace
