// One loop for the three viewers: the key loop with the clock, following the
// file, the search, the filter, the pager keys, the help boxes and the closing.
// Each viewer gives only what differs: how it draws its window and reads on in
// its file, and a table of its own keys with their help rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bbs/text_file.hpp"
#include "platform/console.hpp"
#include "platform/watch.hpp"
#include "viewers/line_list.hpp"
#include "viewers/search.hpp"

namespace viewers {

struct Viewer;

// What the loop does once a key has acted (a moved window is drawn in any case).
enum class Reaction { Stay, Redraw, Close };

// One row of a key table: the keys, the help row that tells of them (none:
// nullptr) and the action. The help boxes are drawn from the same rows the
// keys are dispatched by, so the two cannot disagree.
struct ViewerKey {
  std::vector<int> Codes;
  const char* Help;
  Reaction (*Act)(Viewer& viewer, int keyCode);
};

// What a reading on in the file found.
enum class FileChange { None, Appended, Replaced };
struct ReadOnResult {
  FileChange Change = FileChange::None;
  LinePosition FirstNew = 0;  // Appended: the first line that is new (or was finished)
};

// What differs between the viewers.
struct ViewerOps {
  std::function<void(Viewer&)> Draw;          // the whole window, the match marked
  std::function<void(Viewer&)> DrawSideways;  // only the part that scrolls sideways; empty: Draw
  // Reads what the BBS wrote since (the watch fired); the viewer's summary line
  // is drawn again by it. Empty: the file is not followed.
  std::function<ReadOnResult(Viewer&)> ReadOn;
  // The top line that shows the end of the lines; empty: the last full page.
  std::function<LinePosition(const Viewer&)> EndTop;
  // Whether the files followed changed since the last look, for a viewer that
  // follows more files than its one Watch; empty: the Watch tells.
  std::function<bool(Viewer&)> Changed;
};

// The lines that hold the filter's text, copied, with the window over them.
struct ViewerFilter {
  std::string Text;                     // empty: every line shows
  std::vector<LinePosition> Positions;  // of the matching lines in the file's list
  LineList List;
  LineWindow Window;
};

// The status line's note, and the row under it while it shows.
struct StatusNote {
  bool Shown = false;
  std::array<std::uint8_t, platform::ScreenColumns * 2> Under{};
};

struct Viewer {
  std::string FileName;  // in the printed header; the file Alt-D deletes
  std::string Name;      // the caller's, for Alt-U
  bool ClockRuns = false;
  int HelpLeft = 0, HelpRight = 0;  // the help boxes' columns
  std::string ScrollHeading;        // the help box's row 20
  // The viewer's own keys; the first four help rows are the help box's rows 15 to 18.
  const std::vector<ViewerKey>* Keys = nullptr;
  LineList* Lines = nullptr;     // the file's lines as loaded
  LineWindow* Window = nullptr;  // the window over them
  int TrailingLines = 0;         // lines at the end of Lines that the file has not
  platform::WatchId Watch = platform::NoWatch;
  ViewerSearch Search;
  ViewerFilter Filter;
  bool Following = false;   // F: the window stays at the end as lines come
  bool UntilMatch = false;  // Esc F: until a new line holds the search text
  std::string Note;         // the status-line note of the last key
  StatusNote Status;
  ViewerOps Ops;
};

// The lines on view and the window over them: the filter's, or the file's.
LineList& ShownList(Viewer& viewer);
LineWindow& ShownWindow(Viewer& viewer);
const LineList& ShownList(const Viewer& viewer);
const LineWindow& ShownWindow(const Viewer& viewer);

// The last line drawn with text.
LinePosition LastShownLine(const LineWindow& window, const LineList& list);

// Draws the window and runs the key loop until a key closes the viewer; then
// ends the watch, gives the lines back and restores the screen of ScreenSlot 1.
void RunViewer(Viewer& viewer);

// Waits for a KeyCode other than -1, drawing the status-line clock meanwhile if asked.
int WaitForKey(bool clockRuns);

// The first position where two lists differ (one past the shorter's end when
// one begins the other).
LinePosition FirstDifferentLine(const LineList& was, const LineList& now);

// Where a viewer's block begins in its file (just after its first line), and
// the file's stamp when the block was read.
struct FollowedBlock {
  std::int64_t Start = 0;
  platform::FileStamp Stamp;
};

// The BBS wrote to the file of a viewer that shows one block of it: the block
// is read again from its start by `read` (into an empty list and a copy of the
// window), then `fit` sizes the window. When the block changed, the list and
// window take the new ones (the window keeps its place as far as it can). A
// file cut or put in another's place, one that cannot be read, or too little
// memory leave them as they were.
ReadOnResult ReadBlockAgain(
    FollowedBlock& block, const std::string& fileName, LineList& list, LineWindow& window,
    const std::function<void(bbs::TextReader& reader, LineList& list, LineWindow& window)>& read,
    const std::function<void(LineWindow& window)>& fit);

// Key actions the viewers' tables share: printing, the form feed, Alt-U.
Reaction PrintAllKey(Viewer& viewer, int keyCode);
Reaction PrintPageKey(Viewer& viewer, int keyCode);
Reaction FormFeedKey(Viewer& viewer, int keyCode);
Reaction UpdateListKey(Viewer& viewer, int keyCode);

}  // namespace viewers
