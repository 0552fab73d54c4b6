// The new-user answers viewer: one block of NEWUSER.ASW, found by the caller's name.
#include "viewers/new_user_answers.hpp"

#include <algorithm>
#include <new>

#include "bbs/state.hpp"
#include "platform/console.hpp"
#include "platform/watch.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewers/line_list.hpp"
#include "viewers/log_reader.hpp"
#include "viewers/search.hpp"
#include "viewers/viewer.hpp"
#include "viewers/viewers.hpp"

namespace viewers {
namespace {

constexpr const char* AnswersName = "NEWUSER.ASW";
constexpr const char* HeaderSeparator = "---";
constexpr int FrameLeft = 3, FrameTop = 3;
constexpr int TextWidth = 70;
// Both notes are 14 characters long, " Loading... " with its two edge characters in front, so each
// write covers columns 61 to 74 completely and EdgeLine(NoteWidth) mends the edge afterwards.
constexpr int NotePosition = 61, NoteWidth = 14;

// One viewing: the caller's block, the window over it, and where the block
// starts in the file, to read it again as the BBS adds to it.
struct Answers {
  Viewer View;
  std::string BlockMarker = bbs::FirstModeMarker;
  std::string Header;
  LineList List;
  LineWindow Window;
  FollowedBlock Block;  // starts just after the header line
};

bool FindHeader(LogReader& reader, int mode, const std::string& name, Answers& answers) {
  bool found = bbs::FindAnswersHeader(reader, mode, name, LineMaxLength, answers.BlockMarker,
                                      answers.Header);
  EndOnReaderFailure(reader);
  return found;
}

// Reads the block behind the header into an empty list (the reader stands at
// its start); a failed read is left in the reader.
void ReadBlock(bbs::TextReader& reader, const Answers& answers, LineList& list,
               LineWindow& window) {
  window.LineLimit = 2;
  window.NodeCount = 2;
  window.LongestLine = static_cast<int>(answers.Header.size());
  AppendLine(list, answers.Header);
  AppendLine(list, HeaderSeparator);
  bbs::ReadAnswersBlock(
      reader, answers.BlockMarker, LastText(list), LineMaxLength, [&](std::string_view line) {
        ++window.LineLimit;
        ++window.NodeCount;
        window.LongestLine = std::max(window.LongestLine, static_cast<int>(line.size()));
        AppendLine(list, line);
      });
  if (!reader.Failure && bbs::TextEnded(reader)) ++window.LineLimit;
}

void LoadBlock(LogReader& reader, Answers& answers) {
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(2) + " Loading... ");
  platform::Flush();  // the note must show while the file is read
  answers.Block.Start = bbs::TextOffset(reader);
  ReadBlock(reader, answers, answers.List, answers.Window);
  EndOnReaderFailure(reader);
}

void SizeWindow(LineWindow& window) {
  window.LongestLine = std::max(window.LongestLine, TextWidth);
  window.RightBound = window.LongestLine - (TextWidth - 1);
}

void DrawAnswersWindow(const Viewer& viewer) {
  const LineWindow& w = ShownWindow(viewer);
  DrawLineWindow(FrameLeft, FrameTop, 15, 1, w.LineLimit, w.ColumnOffset, w.TopLine, TextWidth,
                 ShownList(viewer), MarkOf(viewer.Search, ShownList(viewer)));
}

const std::vector<ViewerKey>& AnswersKeys() {
  static const std::vector<ViewerKey> keys = {
      {{screen::KeyAltA}, "Alt-A -- Print the whole new user answers", PrintAllKey},
      {{screen::KeyAltN}, "Alt-N -- Send form feed to printer", FormFeedKey},
      {{screen::KeyAltP}, "Alt-P -- Print this page of new user answers", PrintPageKey},
      {{screen::KeyAltU}, "Alt-U -- Add name to \"users to update\" list", UpdateListKey},
  };
  return keys;
}

void CloseWithMessage(const std::string& text) {
  screen::WindowMessage(FrameLeft, FrameTop, 15, 1, text);
  screen::RestoreScreen(1);
}

}  // namespace

void ViewNewUserAnswers(int mode, const std::string& name) {
  Answers answers;
  Viewer& viewer = answers.View;
  viewer.Name = name;
  viewer.FileName = bbs::SystemFile(AnswersName);
  screen::SaveScreen(1);

  screen::SetColours(15, 1);
  screen::DrawTitledBox(3, 3, 78, 20, " New User Answers ");

  screen::FileExists(viewer.FileName);
  if (!screen::FileFound) return CloseWithMessage("NEWUSER.ASW not found!");

  screen::WriteAt(NotePosition, FrameTop, 15, 1, " Searching... ");
  platform::Flush();  // the note must show while the file is read
  viewer.Watch = platform::WatchFile(viewer.FileName);
  answers.Block.Stamp = platform::StampOf(viewer.FileName);
  LogReader reader;
  OpenLog(reader, viewer.FileName);
  if (!FindHeader(reader, mode, name, answers)) {
    CloseLog(reader);
    platform::EndWatch(viewer.Watch);
    screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));
    return CloseWithMessage("User not in NEWUSER.ASW!");
  }
  if (!LoadWithinMemory(
          answers.List, [&] { LoadBlock(reader, answers); }, AnswersName)) {
    platform::EndWatch(viewer.Watch);
    return screen::RestoreScreen(1);
  }
  CloseLog(reader);
  screen::WriteAt(NotePosition, FrameTop, 15, 1, EdgeLine(NoteWidth));

  LineWindow& window = answers.Window;
  SizeWindow(window);
  window.Page = 7;
  window.TopLine = 1;
  viewer.ClockRuns = true;
  viewer.HelpLeft = 17;
  viewer.HelpRight = 64;
  viewer.ScrollHeading = "Keys to scroll new user answers window:";
  viewer.Keys = &AnswersKeys();
  viewer.Lines = &answers.List;
  viewer.Window = &answers.Window;
  viewer.Search.View.ScrollWidth = TextWidth;
  viewer.Ops.Draw = DrawAnswersWindow;
  // The block of a new user who is still answering grows as the BBS writes it.
  viewer.Ops.ReadOn = [&](Viewer&) {
    return ReadBlockAgain(
        answers.Block, viewer.FileName, answers.List, answers.Window,
        [&](bbs::TextReader& again, LineList& list, LineWindow& w) {
          ReadBlock(again, answers, list, w);
        },
        SizeWindow);
  };
  RunViewer(viewer);
}

}  // namespace viewers
