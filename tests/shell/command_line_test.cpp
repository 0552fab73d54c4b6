// The command line: which arguments are options, which the SystemDirectory, and
// what the main sequence does with each.
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "shell/startup.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;
using shell::CommandLineAction;

// A command line as main gets it: "tov" and the arguments, strings kept alive.
struct Argv {
  // The program name goes in before any pointer is taken, since inserting can move the strings and
  // leave earlier pointers dangling. The closing null stands for argv[argc] and is left out of
  // Count. A copy of this struct would still point into the strings of the one it was copied from.
  explicit Argv(std::vector<std::string> args) : Strings(std::move(args)) {
    Strings.insert(Strings.begin(), "tov");
    for (auto& s : Strings) Pointers.push_back(s.data());
    Pointers.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(Strings.size()); }
  std::vector<std::string> Strings;
  std::vector<char*> Pointers;
};

const char* ActionName(CommandLineAction action) {
  switch (action) {
    case CommandLineAction::Run:
      return "Run";
    case CommandLineAction::Help:
      return "Help";
    case CommandLineAction::Version:
      return "Version";
    case CommandLineAction::UsageError:
      return "UsageError";
  }
  return "?";
}

TEST(CommandLine, OptionsParametersAndTheEndOfOptions) {
  // Parameters is compared only where the action is Run; Action and Unknown are compared in every
  // case.
  struct Case {
    std::vector<std::string> Args;
    CommandLineAction Action;
    std::vector<std::string> Parameters;  // after the program name
    std::string Unknown;
  };
  // The first option that settles the action wins: --version before --help gives Version, and -x
  // before --help gives UsageError. After the first "--" even --help and a second "--" are plain
  // parameters.
  const Case cases[] = {
      {{}, CommandLineAction::Run, {}, ""},
      {{"/srv/bbs"}, CommandLineAction::Run, {"/srv/bbs"}, ""},
      {{"C:\\BBS", "extra"}, CommandLineAction::Run, {"C:\\BBS", "extra"}, ""},
      {{"-h"}, CommandLineAction::Help, {}, ""},
      {{"--help"}, CommandLineAction::Help, {}, ""},
      {{"--version"}, CommandLineAction::Version, {}, ""},
      {{"/srv/bbs", "--help"}, CommandLineAction::Help, {"/srv/bbs"}, ""},
      {{"--version", "--help"}, CommandLineAction::Version, {}, ""},
      // Anything else that looks like an option is refused, never a directory.
      {{"-x"}, CommandLineAction::UsageError, {}, "-x"},
      {{"-dir"}, CommandLineAction::UsageError, {}, "-dir"},
      {{"-hv"}, CommandLineAction::UsageError, {}, "-hv"},
      {{"--help=all"}, CommandLineAction::UsageError, {}, "--help=all"},
      {{"--colour"}, CommandLineAction::UsageError, {}, "--colour"},
      {{"---"}, CommandLineAction::UsageError, {}, "---"},
      {{"/srv/bbs", "-x"}, CommandLineAction::UsageError, {"/srv/bbs"}, "-x"},
      {{"-x", "--help"}, CommandLineAction::UsageError, {}, "-x"},
      // "--" ends the options; a lone "-" and an empty argument are parameters.
      {{"--"}, CommandLineAction::Run, {}, ""},
      {{"--", "-dir"}, CommandLineAction::Run, {"-dir"}, ""},
      {{"--", "--help", "--"}, CommandLineAction::Run, {"--help", "--"}, ""},
      {{"/srv/bbs", "--", "-x"}, CommandLineAction::Run, {"/srv/bbs", "-x"}, ""},
      {{"-"}, CommandLineAction::Run, {"-"}, ""},
      {{""}, CommandLineAction::Run, {""}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep an empty argument visible as [] and set it apart from no argument.
    for (const auto& a : c.Args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    Argv argv(c.Args);
    shell::CommandLine line = shell::ParseCommandLine(argv.Count(), argv.Pointers.data());
    EXPECT_STREQ(ActionName(line.Action), ActionName(c.Action));
    if (c.Action == CommandLineAction::Run) {
      // An ASSERT, because the next lines read element 0 and step past it, which an empty vector
      // does not allow.
      ASSERT_FALSE(line.Parameters.empty());
      EXPECT_STREQ(line.Parameters[0], "tov");
      std::vector<std::string> parameters(line.Parameters.begin() + 1, line.Parameters.end());
      EXPECT_EQ(parameters, c.Parameters);
    }
    EXPECT_EQ(line.UnknownOption, c.Unknown);
  }
}

class MainSequenceTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    dir = fixture::TempDirectory("command-line");
    // A TARN variable in the environment the tests run in must not influence the result.
    unsetenv("TARN");
    // Emptied so that a test can tell from it whether start-up has run.
    bbs::SystemDirectory.clear();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(MainSequenceTest, AnUnknownOptionIsOneLineAndExitStatus2) {
  // The third option carries the bytes that set a terminal's title, from ESC to BEL; they must not
  // reach standard error raw.
  for (std::string option :
       {std::string("-x"), std::string("--frobnicate"), std::string("-\x1b]0;t\a")}) {
    SCOPED_TRACE(option);
    Argv argv({option, dir});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = shell::MainSequence(argv.Count(), argv.Pointers.data());
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "");
    // The first newline has to be the last byte. With no output, find gives npos and size() - 1
    // wraps round to the same value, so it is the prefix check on the next line that catches an
    // empty message.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(err.rfind("tov: ", 0), 0u) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "control bytes are not passed on";
    // An option with control bytes is not printed unchanged, so the quoted form is looked for in
    // the other two cases.
    if (option[1] != '\x1b') {
      EXPECT_NE(err.find("\"" + option + "\""), std::string::npos) << err;
    }
    EXPECT_EQ(bbs::SystemDirectory, "") << "start-up must not have run";
  }
}

TEST_F(MainSequenceTest, ShortHelpIsTheUsageAsLongHelpIs) {
  std::string texts[2];
  const char* options[2] = {"-h", "--help"};
  for (int i = 0; i < 2; ++i) {
    Argv argv({options[i]});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(shell::MainSequence(argv.Count(), argv.Pointers.data()), 0);
    texts[i] = ::testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(texts[0].rfind("Usage: tov", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("-h, --help"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0], texts[1]);
}

// After "--" a directory whose name begins with "-" is the SystemDirectory.
TEST_F(MainSequenceTest, ADirectoryAfterTheEndOfOptions) {
  // The directory is never created, so start-up ends in the message box that the hook looks for.
  const std::string missing = dir + "/-NODE";
  bool boxSeen = false;
  platform::test::OnIdle([&] {
    // The 34 characters start at column 23 on row 12, the text row of a message box; the space
    // then closes it.
    boxSeen = support::RowsAre(12, {"Tarnwick directory does NOT exist."}, 23);
    platform::test::PushKey(' ');
  });
  Argv argv({"--", missing});
  // The status comes from ExitCodeOf, as the lambda drops MainSequence's own return value.
  int code = support::ExitCodeOf([&] { shell::MainSequence(argv.Count(), argv.Pointers.data()); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxSeen);
  // The path is stored as given, even though no such directory exists.
  EXPECT_EQ(bbs::SystemDirectory, missing);
}

}  // namespace
