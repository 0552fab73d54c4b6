// Follow, filter and follow-until-match in each of the three viewers, on a
// real terminal over node 1 of the demo BBS: a writer appends to the viewer's
// file while tov shows it, and the bell tov rings is seen in what it wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

namespace {

using namespace e2e::keys;

enum class Which { ErrorLog, SystemLog, Answers };
enum class Feature { Follow, Filter, UntilMatch };

struct FeatureCase {
  const char* Name;
  Which Viewer;
  Feature What;
};

void PrintTo(const FeatureCase& c, std::ostream* os) {
  *os << c.Name;
}

class ViewerFeatures : public e2e::DemoTest, public ::testing::WithParamInterface<FeatureCase> {
 protected:
  ViewerFeatures() : e2e::DemoTest("viewer-features-e2e") {}

  std::string Screen() { return e2e::ScreenText(Session); }
  bool WaitFor(const std::string& text) { return e2e::WaitForText(Session, text); }

  // The file the viewer shows.
  std::string File() const {
    switch (GetParam().Viewer) {
      case Which::ErrorLog:
        return Root + "/BBS/NODE1/ERRORS.LOG";
      case Which::SystemLog:
        return Root + "/BBS/NODE1/SYSTEM.LOG";
      case Which::Answers:
        return Root + "/BBS/NEWUSER.ASW";
    }
    return {};
  }
  // A line as the BBS writes it into that file.
  std::string Line(const std::string& text) const {
    return GetParam().Viewer == Which::SystemLog ? "16-Mar-94 12:21  " + text : text;
  }
  void Append(const std::string& text) {
    const std::string bytes = fixture::DosText({Line(text)});
    fixture::AppendFile(File(), fixture::Bytes(bytes.begin(), bytes.end()));
  }

  // Starts tov and opens the viewer: the error log from the offer, the top
  // caller's visit with F10, her answers (a block still being written, the
  // file's last) with F9.
  void Open() {
    if (GetParam().Viewer == Which::Answers)
      fixture::WriteFile(File(), fixture::DosText({"** Juniper Ashdown answered 16-Mar-94 11:47",
                                                   "  Q1 How did you find us?  A friend."}));
    Session = e2e::Start(e2e::DemoOptions(Root, Root + "/BBS"));
    ASSERT_TRUE(WaitFor("Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(WaitFor("ERRORS.LOG found.")) << Screen();
    if (GetParam().Viewer == Which::ErrorLog) {
      e2e::Send(Session, "x");
      ASSERT_TRUE(WaitFor("there have been occured 4 errors.")) << Screen();
    } else {
      e2e::Send(Session, "\x1b");
      e2e::PauseAfterEscape();
      ASSERT_TRUE(WaitFor("Juniper Ashdown")) << Screen();
      e2e::Send(Session, GetParam().Viewer == Which::SystemLog ? KeyF10 : KeyF9);
      ASSERT_TRUE(WaitFor(GetParam().Viewer == Which::SystemLog ? "--- Pages" : "A friend."))
          << Screen();
    }
    e2e::WaitQuiet(Session);
  }
};

TEST_P(ViewerFeatures, OnTheDemo) {
  ASSERT_NO_FATAL_FAILURE(Open());
  switch (GetParam().What) {
    case Feature::Follow:
      e2e::Send(Session, "F");
      ASSERT_TRUE(WaitFor("Following the end of the file")) << Screen();
      Append("Appended while followed");
      EXPECT_TRUE(WaitFor("Appended while followed")) << Screen();
      break;
    case Feature::Filter:
      e2e::Send(Session, "&");
      ASSERT_TRUE(WaitFor(" Filter: ")) << Screen();
      e2e::Send(Session, "zebra\r");
      ASSERT_TRUE(WaitFor("Filter \"zebra\": 0 of ")) << Screen();
      // A new line that holds the text comes into the filter as it is written.
      Append("a zebra came by");
      EXPECT_TRUE(WaitFor("Filter \"zebra\": 1 of ")) << Screen();
      EXPECT_TRUE(WaitFor("a zebra came by")) << Screen();
      break;
    case Feature::UntilMatch: {
      e2e::Send(Session, "/needle\r");
      ASSERT_TRUE(WaitFor("Not found: needle")) << Screen();
      e2e::Send(Session,
                "\x1b"
                "F");
      ASSERT_TRUE(WaitFor("Following until a line holds: needle")) << Screen();
      const std::size_t mark = e2e::RawOutput(Session).size();
      Append("no match in this one");
      ASSERT_TRUE(WaitFor("no match in this one")) << Screen();
      e2e::WaitQuiet(Session);
      EXPECT_EQ(e2e::RawOutput(Session).find('\a', mark), std::string::npos);
      Append("here is the needle");
      ASSERT_TRUE(WaitFor("Found: needle")) << Screen();
      EXPECT_NE(e2e::RawOutput(Session).find('\a', mark), std::string::npos) << "no bell";
      break;
    }
  }
  // q closes the viewer as Esc does.
  e2e::Send(Session, "q");
  EXPECT_TRUE(WaitFor("Juniper Ashdown")) << Screen();
}

const FeatureCase Cases[] = {
    {"ErrorLogFollow", Which::ErrorLog, Feature::Follow},
    {"ErrorLogFilter", Which::ErrorLog, Feature::Filter},
    {"ErrorLogUntilMatch", Which::ErrorLog, Feature::UntilMatch},
    {"SystemLogFollow", Which::SystemLog, Feature::Follow},
    {"SystemLogFilter", Which::SystemLog, Feature::Filter},
    {"SystemLogUntilMatch", Which::SystemLog, Feature::UntilMatch},
    {"AnswersFollow", Which::Answers, Feature::Follow},
    {"AnswersFilter", Which::Answers, Feature::Filter},
    {"AnswersUntilMatch", Which::Answers, Feature::UntilMatch},
};

// Names each case after its Name.
struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<FeatureCase>& param) const {
    return param.param.Name;
  }
};

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerFeatures, ::testing::ValuesIn(Cases), CaseName());

}  // namespace
