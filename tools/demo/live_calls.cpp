// The calls follow a timetable of their own (steady clock, from the seed), so
// which node takes a call and what the caller does do not depend on how fast
// the files are written; only the times written into the files are the wall
// clock's. The stop signals stay blocked all along and are taken only while the
// player waits, so a stop never falls inside a write; the calls in progress
// then end as when their callers hang up.
#include "demo/live_calls.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "demo/board.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace demo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t CallerRecordSize = 86;
// The BBS keeps the last callers: it appends each call's record, and once the
// file holds LastCallersBound records it writes it again holding the last
// KeptCallers (the fifteen the list shows), the new one last.
constexpr std::size_t KeptCallers = 15;
constexpr std::size_t LastCallersBound = 2 * KeptCallers;

constexpr double LongestCallSeconds = 45 * 60;
constexpr std::uint64_t NewUserOdds = 8;  // one call in eight is a new user's
constexpr std::uint64_t ErrorOdds = 10;   // one call in ten logs an error
constexpr int FirstMessageNumber = 1049;  // after the demo's last
// Behind its timetable by more than this, the player was stopped (Ctrl-Z) rather
// than slow: far more than a burst of calls at the fastest rate takes to write.
constexpr auto LongestLag = std::chrono::seconds(10);

// Why the calls cannot go on; its text is the line for standard error.
struct PlayFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Reason() {
  return std::strerror(errno);
}

// --- the wall clock, in the files' formats ---------------------------------------

struct WallTime {
  std::tm Local{};
  std::int64_t Minute = 0;  // minutes since the epoch
};

WallTime Now() {
  WallTime now;
  const std::time_t seconds = std::time(nullptr);
  localtime_r(&seconds, &now.Local);
  now.Minute = static_cast<std::int64_t>(seconds) / 60;
  return now;
}

// MM-DD-YY, as the caller record holds it.
std::string RecordDate(const WallTime& at) {
  return TwoDigits(at.Local.tm_mon + 1) + "-" + TwoDigits(at.Local.tm_mday) + "-" +
         TwoDigits(at.Local.tm_year % 100);
}

// DD-Mon-YY, as the text files hold it.
std::string TextDate(const WallTime& at) {
  return TwoDigits(at.Local.tm_mday) + "-" + MonthNames[at.Local.tm_mon] + "-" +
         TwoDigits(at.Local.tm_year % 100);
}

std::string HoursMinutes(const WallTime& at) {
  return TwoDigits(at.Local.tm_hour) + ":" + TwoDigits(at.Local.tm_min);
}

std::string Stamp(const WallTime& at) {
  return LogStamp(at.Local.tm_mday, at.Local.tm_mon + 1, at.Local.tm_year,
                  at.Local.tm_hour * 60 + at.Local.tm_min);
}

// --- the board's files -------------------------------------------------------------

// Writes all the bytes with one call (a regular file takes them whole unless
// the disk is full; the rest is tried once more so that the failure is seen).
void WriteAll(int fd, const std::string& bytes, off_t offset, const std::string& file) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n <= 0) throw PlayFailure("cannot write " + file + ": " + Reason());
    done += static_cast<std::size_t>(n);
  }
}

void AppendText(const std::string& file, const std::string& bytes) {
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw PlayFailure("cannot open " + file + ": " + Reason());
  ssize_t n = write(fd, bytes.data(), bytes.size());
  const std::string reason = n < 0 ? Reason() : "the disk is full";
  close(fd);
  if (n != static_cast<ssize_t>(bytes.size()))
    throw PlayFailure("cannot write " + file + ": " + reason);
}

void AppendLines(const std::string& file, const std::vector<std::string>& lines) {
  AppendText(file, fixture::DosText(lines));
}

std::string AsText(const fixture::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The caller's record into SLCALLER.BBS, under a write lock on the whole file
// as a BBS that locks its records holds it (tov's delete takes the same lock):
// appended, or, once the file holds LastCallersBound records, the file cut to
// nothing and written again with the last ones in one write, as the BBS does.
// False when wait() gave up while another program held the lock.
template <typename Wait>
bool KeepCaller(const std::string& file, const fixture::Bytes& record, Wait wait) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw PlayFailure("cannot open " + file + ": " + Reason());
  struct FdCloser {
    int Fd;
    ~FdCloser() { close(Fd); }
  } closer{fd};
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLK, &lock) != 0) {
    if (errno != EACCES && errno != EAGAIN)
      throw PlayFailure("cannot lock " + file + ": " + Reason());
    if (!wait()) return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) throw PlayFailure("cannot read " + file + ": " + Reason());
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size / CallerRecordSize < LastCallersBound) {
    WriteAll(fd, AsText(record), static_cast<off_t>(size), file);
    return true;
  }
  std::string kept(KeptCallers * CallerRecordSize, '\0');
  const std::size_t from = (size / CallerRecordSize - (KeptCallers - 1)) * CallerRecordSize;
  const std::size_t length = (KeptCallers - 1) * CallerRecordSize;
  if (pread(fd, kept.data(), length, static_cast<off_t>(from)) != static_cast<ssize_t>(length))
    throw PlayFailure("cannot read " + file + ": " + Reason());
  std::copy(record.begin(), record.end(), kept.begin() + static_cast<long>(length));
  if (ftruncate(fd, 0) != 0) throw PlayFailure("cannot cut " + file + ": " + Reason());
  WriteAll(fd, kept, 0, file);
  return true;
}

// A string[width] at the start of a record, its length byte cut to the field.
std::string FieldText(const fixture::Bytes& bytes, std::size_t offset, std::size_t width) {
  std::size_t length = std::min<std::size_t>(bytes[offset], width);
  return std::string(bytes.begin() + static_cast<long>(offset + 1),
                     bytes.begin() + static_cast<long>(offset + 1 + length));
}

// The names at the start of each whole record of the file.
std::vector<std::string> NamesIn(const std::string& file, std::size_t recordSize) {
  fixture::Bytes bytes = fixture::ReadFile(file);
  std::vector<std::string> names;
  for (std::size_t at = 0; at + recordSize <= bytes.size(); at += recordSize)
    names.push_back(FieldText(bytes, at, 35));
  return names;
}

// --- the demo BBS --------------------------------------------------------------------

struct Board {
  std::string System;              // canonical, ends in '/'
  std::vector<std::string> Nodes;  // line N of TOV.CFG for node N, canonical, each ending in '/'
};

std::vector<std::string> TextLines(std::string text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// The path with symbolic links, "." and ".." resolved, ending in '/'.
std::string Canonical(const std::string& directory) {
  std::string path = fs::canonical(directory).string();
  return path.back() == '/' ? path : path + "/";
}

// Both canonical: the directory is the system directory or one below it.
bool Inside(const std::string& directory, const std::string& system) {
  return directory.compare(0, system.size(), system) == 0;
}

// The demo in the directory (or the directory its system directory): TOV.CFG,
// and every node's directory inside the system directory's tree with the demo
// board's CONFIG.BBS in it, so that no real BBS gets invented callers and a
// copied demo, whose TOV.CFG still names the original's nodes, writes in
// neither. The paths are kept canonical: the ones checked are the ones written.
Board FindBoard(const std::string& directory) {
  const std::string root =
      directory.empty() || directory.back() == '/' ? directory : directory + "/";
  Board board;
  if (IsFile(root + "BBS/TOV.CFG"))
    board.System = root + "BBS/";
  else if (IsFile(root + "TOV.CFG"))
    board.System = root;
  else
    throw PlayFailure(directory + " holds no demo BBS: neither " + root + "BBS/TOV.CFG nor " +
                      root + "TOV.CFG is there (tov-demo-bbs " + directory + " writes one)");
  board.System = Canonical(board.System);
  const std::vector<std::string> lines = TextLines(fixture::ReadText(board.System + "TOV.CFG"));
  if (lines.empty()) throw PlayFailure(board.System + "TOV.CFG names no node");
  const fixture::Bytes demoConfig = fixture::ConfigBytes(NewUserLevel, SysopName, BbsName);
  for (const std::string& line : lines) {
    std::string node = line.empty() || line.back() == '/' ? line : line + "/";
    std::error_code ignored;
    const std::string number = std::to_string(board.Nodes.size() + 1);
    if (line.empty() || !fs::is_directory(node, ignored))
      throw PlayFailure("node " + number + " of " + board.System + "TOV.CFG (\"" + line +
                        "\") is no directory");
    node = Canonical(node);
    if (!Inside(node, board.System))
      throw PlayFailure("node " + number + " of " + board.System + "TOV.CFG is " + node +
                        ", outside " + board.System +
                        ": calls are played only in the demo's own directories (a copied "
                        "demo's TOV.CFG names the original's; tov-demo-bbs DIR writes one "
                        "that names its own)");
    if (fixture::ReadFile(node + "CONFIG.BBS") != demoConfig)
      throw PlayFailure(node +
                        "CONFIG.BBS is not the demo board's: calls are played only on a "
                        "BBS that tov-demo-bbs wrote");
    board.Nodes.push_back(node);
  }
  return board;
}

// --- what a call does ------------------------------------------------------------------

struct Member {
  std::string Name;
  std::uint16_t Speed = 0;  // 0 for the sysop at the console
};

enum class StepKind { Answers, Event, Error, LogOff };

struct Step {
  Clock::time_point Due;
  StepKind Kind;
  std::string Text;    // Event: the log line's text; Error: the error
  std::string Module;  // Error only
};

struct Call {
  Member Caller;
  bool NewUser = false;
  Answers Given;
  WallTime LogOn;
  std::deque<Step> Steps;  // in order of Due, LogOff last
};

struct Line {
  int Node = 0;
  std::string Directory;
  std::optional<Call> Online;
  // When each caller last logged on here: the visit search takes the log-on
  // minute or the minute before, so nobody calls twice on a node within that.
  std::map<std::string, std::int64_t> LastLogOn;
};

const std::uint16_t Speeds[] = {2400, 9600, 14400, 16800, 19200, 28800, 38400};

struct Area {
  int Number;
  const char* Name;
};
const Area Areas[] = {{1, "General"}, {2, "Poetry"}, {3, "Trading"}, {4, "Boats"}};
const char* const Files[] = {"HLUTIL12.ZIP", "TIDES94.ZIP", "SAILS.ZIP", "SEACHART.ARJ",
                             "KNOTS.GIF",    "PRICES.ZIP",  "CHESS.ZIP", "LANTERN.ZIP",
                             "REGATTA.GIF",  "BUOYS.TXT",   "FERRY.ZIP", "GALES95.ZIP"};
struct ErrorText {
  const char* Error;
  const char* Module;
};
const ErrorText Errors[] = {
    {"Carrier lost during a Zmodem upload", "TRANSFER"},
    {"Time-out waiting for the caller's answer", "LOGON"},
    {"Modem did not answer ATZ", "MODEM"},
    {"Message base index out of date, rebuilt", "MSGBASE"},
    {"Carrier lost during a Zmodem download", "TRANSFER"},
};
const char* const FirstNames[] = {"Agatha",   "Basil",    "Cornelius", "Delphine", "Edmund",
                                  "Flora",    "Gideon",   "Hester",    "Isidore",  "Jemima",
                                  "Lionel",   "Maude",    "Nathaniel", "Ottoline", "Peregrine",
                                  "Rosalind", "Septimus", "Theodora",  "Ulric",    "Verity"};
const char* const LastNames[] = {
    "Ashcombe", "Bramwell",  "Crowther", "Dunstable",   "Eversley",    "Fairweather",  "Gorringe",
    "Hollis",   "Inglewood", "Jessop",   "Kettering",   "Larkspur",    "Merriweather", "Nettleton",
    "Oakhurst", "Pemberton", "Quayle",   "Ravensworth", "Saltonstall", "Tregarthen"};
const char* const Towns[] = {"Port Ellery",   "Gullhaven",  "Saltmarsh",    "Lower Brackwater",
                             "Kestrel Point", "Saint-Avel", "Nordby Sound", "Upper Brackwater"};
const char* const Heard[] = {"A friend at the harbour office.", "The list in the library.",
                             "The FidoNet nodelist.", "A notice at the yacht club."};
const char* const Computers[] = {"A 386SX with a 2400 modem.", "An Amiga 500.",
                                 "A 486DX with a 14400 modem.", "A borrowed laptop."};
const char* const Wanted[] = {"Sailing files and tide tables.", "Poetry.", "The trading area.",
                              "Games, and someone to play chess with."};
const char* const Passwords[] = {"SEAGULL", "BEACON", "HAWSER", "COMPASS", "DRIFTWOOD", "PELICAN"};

template <typename T, std::size_t N>
constexpr std::uint64_t CountOf(const T (&)[N]) {
  return N;
}

bool Overlaps(const std::string& a, const std::string& b) {
  return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

class Player {
 public:
  Player(const PlayOptions& options, Board board) : Options(options), Random(options.Seed) {
    Bbs = std::move(board);
    for (std::size_t i = 0; i < Bbs.Nodes.size(); ++i)
      Lines.push_back({static_cast<int>(i + 1), Bbs.Nodes[i], std::nullopt, {}});
    for (const std::string& name : NamesIn(Bbs.System + "USERS.BBS", fixture::UserRecordSize))
      Members.push_back({name, name == SysopName ? std::uint16_t{0} : Pick(Speeds)});
    // Names that are taken, on the lists too (an account that is gone).
    for (const Member& member : Members) Taken.push_back(member.Name);
    for (const std::string& node : Bbs.Nodes)
      for (const std::string& name : NamesIn(node + "SLCALLER.BBS", CallerRecordSize))
        Taken.push_back(name);
    for (Line& line : Lines) RecallLogOns(line);
    sigemptyset(&Stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Stops, signal);
  }

  int Play() {
    sigprocmask(SIG_BLOCK, &Stops, nullptr);
    signal(SIGPIPE, SIG_IGN);  // what is told on standard output may go nowhere
    std::printf(
        "Playing about %g calls a minute on the %zu nodes of %s (writing in %s); "
        "Ctrl-C ends.\n",
        Options.Rate, Lines.size(), Bbs.System.c_str(), WrittenDirectories().c_str());
    std::fflush(stdout);
    Clock::time_point nextStart = Clock::now();
    for (;;) {
      if (Stopped) return HangUp();
      Line* stepLine = nullptr;
      for (Line& line : Lines)
        if (line.Online &&
            (!stepLine || line.Online->Steps.front().Due < stepLine->Online->Steps.front().Due))
          stepLine = &line;
      Line* freeLine = nullptr;
      for (Line& line : Lines)
        if (!line.Online && !freeLine) freeLine = &line;
      const bool moreCalls = Options.Count == 0 || Started < Options.Count;
      const bool startNext =
          moreCalls && freeLine && (!stepLine || nextStart < stepLine->Online->Steps.front().Due);
      if (!startNext && !stepLine) return PlayEnded;
      const Clock::time_point due = startNext ? nextStart : stepLine->Online->Steps.front().Due;
      if (Clock::now() - due > LongestLag) {
        // Stopped for a while (Ctrl-Z): the timetable goes on from now instead
        // of playing every missed call at once.
        Postpone(Clock::now() - due, nextStart);
        continue;
      }
      if (!WaitUntil(due)) {
        Stopped = true;
      } else if (startNext) {
        StartCall(*freeLine, nextStart);
        nextStart += Interval();
      } else {
        TakeStep(*stepLine);
      }
    }
  }

 private:
  // --- chance, from the seed alone ---
  std::uint64_t Below(std::uint64_t n) { return Random() % n; }
  double Unit() { return static_cast<double>(Random() >> 11) * 0x1.0p-53; }
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  template <typename T, std::size_t N>
  T Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

  // At most a thousand million seconds, whatever the rate.
  std::chrono::nanoseconds Span(double seconds) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(seconds, 1e9) * 1e9));
  }

  // The system directory and every node's, as they are written in.
  std::string WrittenDirectories() const {
    std::vector<std::string> all{Bbs.System};
    for (const std::string& node : Bbs.Nodes)
      if (std::find(all.begin(), all.end(), node) == all.end()) all.push_back(node);
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i)
      text += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + all[i];
    return text;
  }

  // After a stop: every call in progress ends as when its caller hangs up, with
  // its log-off line and record, so that no node is left with a caller on.
  int HangUp() {
    for (Line& line : Lines)
      if (line.Online && !LogOff(line, Now())) break;
    return PlayEnded;
  }

  void Postpone(Clock::duration by, Clock::time_point& nextStart) {
    nextStart += by;
    for (Line& line : Lines)
      if (line.Online)
        for (Step& step : line.Online->Steps) step.Due += by;
  }
  double MeanInterval() const { return 60.0 / Options.Rate; }
  std::chrono::nanoseconds Interval() { return Span(MeanInterval() * Between(0.5, 1.5)); }

  // Waits for the moment; false when a stop signal came first.
  bool WaitUntil(Clock::time_point due) {
    for (;;) {
      const auto left = std::max(due - Clock::now(), Clock::duration::zero());
      const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
      timespec wait{};
      wait.tv_sec = static_cast<std::time_t>(whole.count());
      wait.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole).count());
      if (sigtimedwait(&Stops, nullptr, &wait) > 0) return false;
      if (Clock::now() >= due) return true;
    }
  }

  // Today's log-ons already in the node's SYSTEM.LOG (an earlier run's, a call
  // a stop cut short), so that a caller played now is not taken for one of them.
  void RecallLogOns(Line& line) {
    const WallTime now = Now();
    const std::string today = TextDate(now) + " ";
    const int nowMinute = now.Local.tm_hour * 60 + now.Local.tm_min;
    const std::string marker = " online at ";
    for (const std::string& text : TextLines(fixture::ReadText(line.Directory + "SYSTEM.LOG"))) {
      const std::size_t online = text.find(marker);
      if (text.compare(0, today.size(), today) != 0 || online == std::string::npos) continue;
      const std::size_t at = today.size();  // HH:MM, two spaces, the name
      if (text.size() < at + 7 || text[at + 2] != ':' || online < at + 7) continue;
      const int minute =
          std::atoi(text.substr(at, 2).c_str()) * 60 + std::atoi(text.substr(at + 3, 2).c_str());
      const std::string name = text.substr(at + 7, online - (at + 7));
      std::int64_t& last = line.LastLogOn[name];
      last = std::max(last, now.Minute - (nowMinute - minute));
    }
  }

  bool Free(const std::string& name, const Line& line, std::int64_t minute) const {
    for (const Line& other : Lines)
      if (other.Online && other.Online->Caller.Name == name) return false;
    auto last = line.LastLogOn.find(name);
    return last == line.LastLogOn.end() || minute - last->second > 1;
  }

  std::string NewName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = Pick(FirstNames);
      name += std::string(" ") + Pick(LastNames);
      if (std::none_of(Taken.begin(), Taken.end(),
                       [&](const std::string& taken) { return Overlaps(name, taken); }))
        return name;
    }
    for (std::size_t number = Taken.size();; ++number) {
      std::string digits = std::to_string(number);
      std::string name =
          "New Caller " + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
      if (std::none_of(Taken.begin(), Taken.end(),
                       [&](const std::string& taken) { return Overlaps(name, taken); }))
        return name;
    }
  }

  // A new account, as the BBS opens it during the first call: the extended
  // record first, so that the user record never points past SUSERS.BBS.
  void OpenAccount(const Member& member) {
    const std::string extFile = Bbs.System + "SUSERS.BBS";
    fixture::UserSpec user;
    user.UserName = member.Name;
    user.Domicile = Pick(Towns);
    user.Password = Pick(Passwords);
    user.DataNumber = "555-0" + std::to_string(100 + Below(900));
    user.VoiceNumber = "555-0" + std::to_string(100 + Below(900));
    user.SecurityLevel = static_cast<std::uint16_t>(NewUserLevel);
    user.TimesOnLine = 1;
    user.Settings = 0x04 | 0x08 | 0x20;  // screen clears, more prompt, ANSI graphics
    user.ExtIndex =
        static_cast<std::int16_t>(fixture::ReadFile(extFile).size() / fixture::UserExtRecordSize);
    AppendText(extFile, AsText(fixture::UserExtRecordBytes(fixture::UserExtSpec{})));
    AppendText(Bbs.System + "USERS.BBS", AsText(fixture::UserRecordBytes(user)));
  }

  Member ChooseCaller(const Line& line, const WallTime& now, bool& newUser) {
    newUser = Below(NewUserOdds) == 0;
    std::vector<const Member*> free;
    for (const Member& member : Members)
      if (Free(member.Name, line, now.Minute)) free.push_back(&member);
    const std::uint64_t pick = Random();
    if (!newUser && !free.empty()) return *free[pick % free.size()];
    newUser = true;
    Member member{NewName(), Pick(Speeds)};
    Taken.push_back(member.Name);
    return member;
  }

  std::string EventText() {
    const Area area = Pick(Areas);
    const std::string inArea = " in area " + std::to_string(area.Number) + " (" + area.Name + ")";
    const std::string size = " (" + std::to_string(4 + Below(300)) + " KB)";
    switch (Below(10)) {
      case 0:
      case 1:
        return "Read " + std::to_string(1 + Below(60)) + " messages" + inArea;
      case 2:
        return "Message #" + std::to_string(NextMessage++) + " entered" + inArea;
      case 3:
      case 4:
        return std::string("Download: ") + Pick(Files) + size;
      case 5:
        return std::string("Upload: ") + Pick(Files) + size;
      case 6:
        return "Sysop paged";
      case 7:
        return "Bulletin " + std::to_string(1 + Below(5)) + " read";
      case 8:
        return std::string("Pvt upld: ") + Pick(Files) + " for " + SysopName;
      default:
        return "Time limit warning";
    }
  }

  // The call's timetable from its start, in the order it is played.
  std::deque<Step> Timetable(Clock::time_point start, bool newUser) {
    const double length = std::min(
        MeanInterval() * static_cast<double>(Lines.size()) * Between(0.3, 0.8), LongestCallSeconds);
    std::vector<Step> steps;
    if (newUser) steps.push_back({start + Span(length * 0.1), StepKind::Answers, "", ""});
    const std::uint64_t events = 1 + Below(5);
    for (std::uint64_t i = 0; i < events; ++i)
      steps.push_back(
          {start + Span(length * Between(0.15, 0.95)), StepKind::Event, EventText(), ""});
    if (Below(ErrorOdds) == 0) {
      const ErrorText error = Pick(Errors);
      steps.push_back(
          {start + Span(length * Between(0.15, 0.95)), StepKind::Error, error.Error, error.Module});
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.Due < b.Due; });
    steps.push_back({start + Span(length), StepKind::LogOff, "", ""});
    return {steps.begin(), steps.end()};
  }

  void StartCall(Line& line, Clock::time_point start) {
    Call call;
    call.LogOn = Now();
    call.Caller = ChooseCaller(line, call.LogOn, call.NewUser);
    call.Given = {Pick(Heard), Pick(Computers), Pick(Wanted), "Yes"};
    call.Steps = Timetable(start, call.NewUser);
    ++Started;
    if (call.NewUser) {
      OpenAccount(call.Caller);
      Members.push_back(call.Caller);
    }
    line.LastLogOn[call.Caller.Name] = call.LogOn.Minute;
    const std::string log = line.Directory + "SYSTEM.LOG";
    AppendLines(log, {OpeningLine});
    AppendLines(log,
                {Stamp(call.LogOn) + OnlineText(call.Caller.Name, call.Caller.Speed, line.Node)});
    line.Online = std::move(call);
  }

  void TakeStep(Line& line) {
    Call& call = *line.Online;
    const Step step = call.Steps.front();
    call.Steps.pop_front();
    const WallTime now = Now();
    const std::string log = line.Directory + "SYSTEM.LOG";
    switch (step.Kind) {
      case StepKind::Answers:
        AppendLines(Bbs.System + "NEWUSER.ASW",
                    AnswersBlock(call.Caller.Name, TextDate(now), HoursMinutes(now), call.Given));
        AppendLines(log, {Stamp(now) + "New user questionnaire answered"});
        return;
      case StepKind::Event:
        AppendLines(log, {Stamp(now) + step.Text});
        return;
      case StepKind::Error: {
        char time[9];
        std::strftime(time, sizeof time, "%H:%M:%S", &now.Local);
        AppendLines(line.Directory + "ERRORS.LOG",
                    ErrorEntry(RecordDate(now), time, step.Text, step.Module, line.Node));
        return;
      }
      case StepKind::LogOff:
        LogOff(line, now);
        return;
    }
  }

  // While another program holds the caller file's lock: true to go on waiting.
  // A first stop only marks the player stopped (the record is still due); a
  // second gives the record up, so that a lock held for good cannot keep the
  // player from ending.
  bool WaitForLock() {
    if (WaitUntil(Clock::now() + std::chrono::milliseconds(10))) return true;
    if (Stopped) return false;
    Stopped = true;
    return true;
  }

  // False when a second stop gave the caller's record up.
  bool LogOff(Line& line, const WallTime& now) {
    Call& call = *line.Online;
    AppendLines(line.Directory + "SYSTEM.LOG", {Stamp(now) + OfflineText(call.Caller.Name)});
    fixture::CallerSpec record;
    record.Name = call.Caller.Name;
    record.Speed = call.Caller.Speed;
    record.Date = RecordDate(now);
    record.LogOn = HoursMinutes(call.LogOn);
    record.LogOff = HoursMinutes(now);
    const bool kept =
        KeepCaller(line.Directory + "SLCALLER.BBS", fixture::CallerRecordBytes(record),
                   [this] { return WaitForLock(); });
    if (!kept) return false;
    std::printf("node %d  %s %s-%s  %s%s\n", line.Node, record.Date.c_str(), record.LogOn.c_str(),
                record.LogOff.c_str(), record.Name.c_str(), call.NewUser ? " (new user)" : "");
    std::fflush(stdout);
    line.Online.reset();
    return true;
  }

  const PlayOptions& Options;
  std::mt19937_64 Random;
  Board Bbs;
  std::vector<Line> Lines;
  std::vector<Member> Members;
  std::vector<std::string> Taken;
  int NextMessage = FirstMessageNumber;
  std::uint64_t Started = 0;
  bool Stopped = false;  // a stop signal came: the calls in progress end
  sigset_t Stops{};
};

}  // namespace

int PlayCalls(const PlayOptions& options) {
  try {
    Player player(options, FindBoard(options.Directory));
    return player.Play();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tov-demo-bbs: %s\n", e.what());
    return PlayImpossible;
  }
}

}  // namespace demo
