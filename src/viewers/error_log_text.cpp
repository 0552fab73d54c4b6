// Reading ERRORS.LOG for its viewer. The BBS appends to the log thousands of
// times a second at its busiest; reading only what it added keeps each change
// as cheap on a log of millions of lines as on a short one, and never holds a
// second copy of the file.
#include "viewers/error_log_text.hpp"

#include <algorithm>
#include <new>
#include <string_view>

#include "bbs/dos_lines.hpp"
#include "platform/files.hpp"

namespace viewers {
namespace {

constexpr int TextWidth = 40;
// Bytes before the old end looked at again: a file written again from its start
// with more in it differs there.
constexpr std::size_t BeforeKept = 256;
constexpr std::size_t ReadMore = 64 * 1024;  // looked for beyond the size told
constexpr char EndOfText = 26;

// The window over a text of `lines` file lines, the longest of them `longest`.
void SizeWindow(LineWindow& window, LinePosition lines, int longest) {
  window.LongestLine = std::max(longest, TextWidth);
  window.RightBound = window.LongestLine - (TextWidth - 1);
  window.LineLimit = lines + 2;
  window.NodeCount = lines;
  window.Page = ErrorLogPage;
}

std::string LastBytes(std::string_view bytes) {
  return std::string(bytes.substr(bytes.size() - std::min(bytes.size(), BeforeKept)));
}

// Where a whole reading ended: known when the file was kept whole and its text
// ends with a line end (a half line there, or lines copied, are read whole again).
ErrorLogEnd EndOfReading(const LineList& list, LinePosition lines) {
  ErrorLogEnd end;
  const FileLines& file = list.File;
  if (file.Count != lines) return end;
  const std::string_view text(file.Text.get(), file.TextSize);
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') return end;
  end.Known = true;
  end.Offset = static_cast<std::int64_t>(text.size());
  end.AfterCr = !text.empty() && text.back() == '\r';
  end.Before = LastBytes(text);
  return end;
}

// The file's bytes from `from` to its end (`expected` of them, as its stamp
// told, or more if it grew meanwhile); false when it cannot be read.
bool ReadFrom(const std::string& fileName, std::int64_t from, std::int64_t expected,
              std::string& bytes) {
  platform::File file;
  std::string reason;
  if (platform::TryOpen(fileName, platform::OpenMode::ReadOnly, file, reason)) return false;
  bool read = true;
  std::size_t piece = static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)) + ReadMore;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + piece);
    std::size_t done = 0;
    if (platform::TryReadAt(file, from + static_cast<std::int64_t>(had), bytes.data() + had, piece,
                            done, reason)) {
      read = false;
      break;
    }
    bytes.resize(had + done);
    if (done < piece) break;  // fewer only at the end of the file
    piece = ReadMore;
  }
  platform::CloseQuietly(file);
  return read;
}

// The new text's lines, cut by the DOS line rule as a whole reading cuts them,
// appended to the list and summarized; the end moves past the last line end. A
// last line without its end is appended as it is, and read again next time.
void AppendLines(std::string_view added, ErrorLogText& text, ErrorLogEnd& end, int& longest) {
  LineList& list = *text.List;
  auto take = [&](std::string_view line) {
    AppendLine(list, line);
    bbs::SummarizeLine(text.Summary, line);
    longest = std::max(longest, static_cast<int>(line.size()));
  };
  bbs::LineCutter cutter;
  cutter.MaxLength = LineMaxLength;
  cutter.SkipLf = end.AfterCr;
  bbs::FeedLines(cutter, added, take);
  end.AfterCr = cutter.SkipLf;
  end.Offset += static_cast<std::int64_t>(added.size() - cutter.HeldBytes);
  end.HalfLine = cutter.InLine;
  if (end.HalfLine) {
    end.SummaryBefore = text.Summary;
    take(cutter.Partial);
  }
}

}  // namespace

bbs::FileFailure ReadErrorLogText(const std::string& fileName, ErrorLogText& text) {
  LinePosition lines = 0;
  int longest = 0;
  LineList& list = *text.List;
  text.Stamp = platform::StampOf(fileName);
  // The file is kept whole in the list: one read, no copy of its lines.
  bbs::FileFailure failure = LoadFileLines(list, fileName, [&](std::string_view line) {
    ++lines;
    longest = std::max(longest, static_cast<int>(line.size()));
    bbs::SummarizeLine(text.Summary, line);
  });
  if (failure) return failure;
  text.End = EndOfReading(list, lines);
  AppendLine(list, {});  // the trailing line

  LineWindow& window = text.Window;
  SizeWindow(window, lines, longest);
  window.TopLine = lines + 1;  // the trailing line
  LineUp(ErrorLogPage, window.TopLine, list);
  return {};
}

AppendRead ReadAppendedText(const std::string& fileName, const platform::FileStamp& now,
                            ErrorLogText& text) {
  ErrorLogEnd end = text.End;
  const platform::FileStamp& was = text.Stamp;
  if (!end.Known || !was.Regular || !now.Regular || now.Device != was.Device ||
      now.Inode != was.Inode || now.Size < end.Offset)
    return AppendRead::ReadWhole;
  LineList& list = *text.List;
  const LinePosition countBefore = list.Count;
  const bbs::ErrorSummary summaryBefore = text.Summary;
  std::string halfLine;
  bool touched = false;  // lines of the list have been taken back
  try {
    std::string bytes;
    const auto from = end.Offset - static_cast<std::int64_t>(end.Before.size());
    if (!ReadFrom(fileName, from, now.Size - from, bytes) ||
        !std::string_view(bytes).starts_with(end.Before))
      return AppendRead::ReadWhole;
    const std::string_view added = std::string_view(bytes).substr(end.Before.size());
    if (added.find(EndOfText) != std::string_view::npos) return AppendRead::ReadWhole;
    if (added.empty()) {
      text.Stamp = now;
      return AppendRead::Done;
    }

    // The trailing line, and a half line shown last time, give way to what follows.
    if (end.HalfLine) halfLine = TextOf(list, list.Count - 1);
    touched = true;
    DropLastLine(list);
    if (end.HalfLine) {
      DropLastLine(list);
      text.Summary = end.SummaryBefore;
    }
    int longest = text.Window.LongestLine;
    AppendLines(added, text, end, longest);
    AppendLine(list, {});
    end.Before =
        LastBytes(std::string_view(bytes).substr(0, static_cast<std::size_t>(end.Offset - from)));
    text.End = std::move(end);
    text.Stamp = now;
    SizeWindow(text.Window, list.Count - 1, longest);
    return AppendRead::Done;
  } catch (const std::bad_alloc&) {
    if (!touched) return AppendRead::ReadWhole;
    // Back to the lines as they were: the blocks they lay in are still held,
    // so appending them again takes no memory.
    while (list.Count > countBefore - 1 - (text.End.HalfLine ? 1 : 0) && DropLastLine(list)) {
    }
    if (text.End.HalfLine) AppendLine(list, halfLine);
    AppendLine(list, {});
    text.Summary = summaryBefore;
    return AppendRead::ReadWhole;
  }
}

}  // namespace viewers
