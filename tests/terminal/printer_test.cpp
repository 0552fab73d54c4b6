// The real LPT1 of the terminal platform: TOV_PRINTER as a file or device, as a
// print command after "|", and unset (LPT1.PRN here).
#include "platform/printer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "fixture/writer.hpp"

namespace {

// Every byte value once, CR LF line ends and a form feed: what the viewers send.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "\r\n+++ TOV v1.20 +++\r\n\x0c";
}

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    Directory = fixture::TempDirectory("printer");
    if (const char* setting = std::getenv("TOV_PRINTER")) Saved = setting;
    std::error_code ignored;
    Before = std::filesystem::current_path(ignored);
    std::filesystem::current_path(Directory);
  }
  void TearDown() override {
    if (Saved)
      setenv("TOV_PRINTER", Saved->c_str(), 1);
    else
      unsetenv("TOV_PRINTER");
    std::filesystem::current_path(Before);
    std::filesystem::remove_all(Directory);
  }
  static void Set(const std::string& setting) { setenv("TOV_PRINTER", setting.c_str(), 1); }
  std::string Path(const std::string& name) const { return Directory + "/" + name; }

  std::string Directory;
  std::optional<std::string> Saved;
  std::filesystem::path Before;
};

TEST_F(Printer, UnsetAppendsToLpt1PrnInTheCurrentDirectory) {
  unsetenv("TOV_PRINTER");
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(platform::Print("second\r\n"), "");
  EXPECT_EQ(fixture::ReadText(Path("LPT1.PRN")), AllBytes() + "second\r\n");
  Set("");  // empty counts as unset
  EXPECT_EQ(platform::Print("third"), "");
  EXPECT_EQ(fixture::ReadText(Path("LPT1.PRN")), AllBytes() + "second\r\nthird");
}

TEST_F(Printer, APathIsAppendedToAndKeepsWhatWasThere) {
  fixture::WriteFile(Path("out.prn"), std::string("earlier\r\n"));
  Set(Path("out.prn"));
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(fixture::ReadText(Path("out.prn")), "earlier\r\n" + AllBytes());
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1.PRN")));
}

TEST_F(Printer, APrinterThatCannotBeWrittenIsATextNotAnEnd) {
  struct Case {
    std::string Setting, Expected;
  };
  std::filesystem::create_directory(Path("folder"));
  for (const Case& c :
       {Case{Path("missing/out.prn"), "cannot open out.prn: No such file or directory"},
        Case{"folder", "cannot open folder: Is a directory"},
        Case{"/dev/full", "cannot write to /dev/full: No space left on device"}}) {
    SCOPED_TRACE(c.Setting);
    Set(c.Setting);
    EXPECT_EQ(platform::Print("text\r\n"), c.Expected);
  }
  if (geteuid() != 0) {  // root may write anywhere
    fixture::WriteFile(Path("locked.prn"), std::string());
    chmod(Path("locked.prn").c_str(), 0444);
    Set("locked.prn");
    EXPECT_EQ(platform::Print("text"), "cannot open locked.prn: Permission denied");
  }
}

TEST_F(Printer, ACommandGetsEachPrintActionAsOneRun) {
  Set("|cat >> jobs.prn; echo end >> jobs.prn");
  EXPECT_EQ(platform::Print(AllBytes()), "");
  EXPECT_EQ(platform::Print("page two\r\n"), "");
  EXPECT_EQ(fixture::ReadText(Path("jobs.prn")), AllBytes() + "end\n" + "page two\r\nend\n");
}

// The printed text only ever reaches the command's input: nothing in it runs.
TEST_F(Printer, PrintedTextIsNeverACommand) {
  Set("|cat > job.prn");
  const std::string text = "Eve $(touch made1) `touch made2`; touch made3 | touch made4\r\n";
  EXPECT_EQ(platform::Print(text), "");
  EXPECT_EQ(fixture::ReadText(Path("job.prn")), text);
  for (const char* name : {"made1", "made2", "made3", "made4"})
    EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
}

// A command that closes its output at once still gets all of a long text.
TEST_F(Printer, ALongTextReachesACommandWithoutOutput) {
  Set("|cat > /dev/null 2>&1; cat >> /dev/null");
  EXPECT_EQ(platform::Print(std::string(1 << 20, 'x')), "");
  Set("|exec >&- 2>&-; wc -c > count.txt");
  EXPECT_EQ(platform::Print(std::string(300000, 'y')), "");
  EXPECT_EQ(fixture::ReadText(Path("count.txt")), "300000\n");
}

TEST_F(Printer, AFailingCommandIsReportedWithWhatItSaid) {
  struct Case {
    std::string Setting, Expected;
  };
  for (const Case& c : {
           Case{"|exit 3", "print command failed (exit code 3)"},
           Case{"|cat > /dev/null; echo 'lp: printer jammed' >&2; exit 1",
                "print command failed (exit code 1): lp: printer jammed"},
           Case{"|kill -9 $$", "print command ended by signal 9"},
           Case{"|true", "print command did not take all the text"},
           Case{"|tov-no-such-print-command", "print command not found: "},
           Case{"|", "TOV_PRINTER has no command after |"},
           Case{"|   ", "TOV_PRINTER has no command after |"},
       }) {
    SCOPED_TRACE(c.Setting);
    Set(c.Setting);
    // More than a pipe holds, so a command that does not read cannot take it all.
    std::string failure = platform::Print(std::string(1 << 20, 'z'));
    EXPECT_EQ(failure.substr(0, c.Expected.size()), c.Expected) << failure;
    EXPECT_FALSE(failure.empty());
  }
}

}  // namespace
