// The block headers of NEWUSER.ASW in both layouts and the counts of a SYSTEM.LOG
// visit, as the core decides them.
#include <gtest/gtest.h>

#include <string>

#include "bbs/new_user_answers.hpp"
#include "bbs/system_log.hpp"

namespace {

// Tables of single text lines drive two core calls, bbs::IsAnswersHeader and bbs::CountLine. Both
// report through an argument they are handed, a marker string or a counts struct, so each pass of
// a loop makes a new one and no row sees what the row before it left. The row's text goes into
// SCOPED_TRACE, which names the row when a check fails.
struct HeaderCase {
  int Mode;
  const char* Line;
  const char* Name;
  bool Header;
  const char* Marker;  // after a header (the start value "**" else)
};

TEST(AnswersHeader, FindsTheCallersBlockInBothLayouts) {
  // Mode 1 needs the "** " before the name, while mode 2 takes the bare name too. In mode 2 the
  // marker becomes the text before the name: "=== ADA BYRON ===" gives "=== ", and "ADA BYRON"
  // gives an empty one. Case counts, and an empty name matches nothing in mode 1.
  const HeaderCase cases[] = {
      {1, "** ADA BYRON 01-02-94", "ADA BYRON", true, "**"},
      {1, "ADA BYRON 01-02-94", "ADA BYRON", false, "**"},
      {1, "** MARA QUILL", "ADA BYRON", false, "**"},
      {1, "** ADA BYRON", "", false, "**"},
      {2, "=== ADA BYRON ===", "ADA BYRON", true, "=== "},
      {2, "ADA BYRON", "ADA BYRON", true, ""},
      {2, "=== MARA QUILL", "ADA BYRON", false, "**"},
      {2, "ada byron", "ADA BYRON", false, "**"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + " " + c.Line + " / " + c.Name);
    // Rows without a header expect this start value back, so a refused line must leave the marker
    // alone.
    std::string marker = bbs::FirstModeMarker;
    EXPECT_EQ(bbs::IsAnswersHeader(c.Mode, c.Line, c.Name, marker), c.Header);
    EXPECT_EQ(marker, c.Marker);
  }
}

struct CountCase {
  const char* Line;
  bbs::VisitCounts Counts;
};

TEST(VisitCountsOfALine, TheSixConditions) {
  // The conditions do not exclude each other: "Pvt upld" raises both upload counts, and "Download
  // and Upload" raises one of each. Matching is by case, so "download" counts for nothing.
  const CountCase cases[] = {
      {"Message #12 entered", {1, 0, 0, 0, 0, 0}},
      {"Message #12 deleted", {0, 1, 0, 0, 0, 0}},
      {"entered without a message", {0, 0, 0, 0, 0, 0}},
      {"Download FILE.ZIP", {0, 0, 1, 0, 0, 0}},
      {"Upload FILE.ZIP", {0, 0, 0, 1, 0, 0}},
      {"Pvt upld FILE.ZIP", {0, 0, 0, 1, 1, 0}},
      {"Sysop paged", {0, 0, 0, 0, 0, 1}},
      {"Download and Upload", {0, 0, 1, 1, 0, 0}},
      {"download", {0, 0, 0, 0, 0, 0}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.Line);
    bbs::VisitCounts counts;
    bbs::CountLine(counts, c.Line);
    EXPECT_EQ(counts.MessagesEntered, c.Counts.MessagesEntered);
    EXPECT_EQ(counts.MessagesDeleted, c.Counts.MessagesDeleted);
    EXPECT_EQ(counts.Downloads, c.Counts.Downloads);
    EXPECT_EQ(counts.Uploads, c.Counts.Uploads);
    EXPECT_EQ(counts.PrivateUploads, c.Counts.PrivateUploads);
    EXPECT_EQ(counts.SysopPages, c.Counts.SysopPages);
  }
}

}  // namespace
