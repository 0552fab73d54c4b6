// What the web server serves: the BBSes' data as the reports give it (their
// JSON, byte for byte), the page and the user page made from it, and what a
// change of the files sends to the live clients. Reads only; a name in a URL is
// looked up by the reports, never joined to a path.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/watch.hpp"
#include "serve/web_text.hpp"

namespace serve {

// The kinds of live client.
enum class LiveKind {
  None,
  Page,    // the page: its sections made again after each change
  Events,  // /api/events/stream: each new event of the logs
};

// An answer to one request, before the server adds its own headers.
struct Answer {
  unsigned Status = 200;
  std::string ContentType = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> Body;
  std::vector<std::pair<std::string, std::string>> Headers;
  LiveKind Live = LiveKind::None;  // not None: the request opens a live stream
  int Bbs = 0;                     // of this BBS
};

// An error of the API: {"error": message} as JSON.
Answer ApiError(unsigned status, const std::string& message);

// What one look at the files sends to the live clients of one BBS.
struct Broadcast {
  int Bbs = 0;
  std::shared_ptr<const std::string> Page;    // the page's message (an SSE event)
  std::shared_ptr<const std::string> Events;  // the new events (SSE messages), or null
};

// The clock of the site: the day "today" means and the day two-digit years are
// read against (tests give a fixed one).
using Clock = platform::DateTime (*)();

class Site {
 public:
  Site(std::vector<std::string> directories, std::string token, Clock clock);

  // The directories whose changes matter (system and node directories).
  std::vector<std::string> WatchedDirectories();

  // The answer to a request whose target was checked; authorized when the
  // token was given or none is asked. body is the login form's (empty else).
  Answer Respond(std::string_view method, const Target& target, bool authorized,
                 std::string_view body, std::string_view contentType);

  // Looks at the files of every BBS; for each that changed, what its live
  // clients are sent.
  std::vector<Broadcast> Look();

  // The page's message as it is now, sent to a live page when it connects.
  std::shared_ptr<const std::string> PageMessage(int bbs);

  // How many of today's events are held for the BBS (the page's newest).
  std::size_t EventsKept(int bbs) const;

  int BbsCount() const { return static_cast<int>(Boards.size()); }

  // One BBS's data as last read.
  struct Board {
    std::string Directory;
    std::vector<platform::FileStamp> Stamps;
    std::string Day;
    bool Read = false;
    std::map<std::string, Answer> Cache;  // API answers and pages since the last change
    std::deque<std::string> EventLines;   // today's newest events (JSON), as last sent
    std::uint64_t EventCount = 0;         // and how many today had in all
    std::shared_ptr<const std::string> PageMessage;
    std::map<std::string, std::string> Sections;  // the page's parts, as HTML
  };

 private:
  bool Reread(Board& board, bool& eventsChanged, std::vector<std::string>& newEvents);
  Answer Page(int bbs, bool authorized);
  Answer UserPage(int bbs, const std::string& name);
  Answer Api(int bbs, const std::string& route, const Target& target);
  Answer Login(std::string_view body, std::string_view contentType);

  std::vector<Board> Boards;
  std::string Token;
  Clock Today;
};

}  // namespace serve
