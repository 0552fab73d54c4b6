// The web server on Boost.Beast: a session per connection that reads a request's
// header, refuses what it does not take, answers from the site and reads the
// next; a live session holds only its socket and the messages not yet taken.
#include "serve/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "platform/server.hpp"

namespace serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

// Messages a live client may have waiting before it counts as gone.
constexpr std::size_t LiveBacklog = 64;
// Refusals (503) being written at once; beyond, a connection is closed at once.
constexpr int MaxRefusing = 64;
// How long a refused client is given to read its 503.
constexpr std::chrono::milliseconds RefusalTime{1000};

constexpr const char* Policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The Host header names this machine's loopback (a page of another site that
// had its name point here must not read the BBS through a sysop's browser).
bool LoopbackHost(std::string_view host) {
  std::string name;
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = std::string(host.substr(1, close - 1));
  } else {
    name = std::string(host.substr(0, host.rfind(':')));
  }
  return Lowered(name) == "localhost" || LoopbackAddress(name);
}

// A Range header is taken (and answered with the whole) only in its plain
// form; anything else is refused rather than guessed at.
bool PlainRange(std::string_view range) {
  if (range.substr(0, 6) != "bytes=" || range.size() > 100) return false;
  int ranges = 0;
  bool digits = false;
  for (char c : range.substr(6)) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '-') {
      ++ranges;
    } else if (c != ',' && c != ' ') {
      return false;
    }
  }
  return digits && ranges >= 1 && ranges <= 8;
}

// An Accept-Encoding of tokens and weights (none is used: answers are sent as they are).
bool PlainEncodings(std::string_view encodings) {
  if (encodings.size() > 256) return false;
  for (char c : encodings)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' ||
          c == ';' || c == '=' || c == '.' || c == ' ' || c == '*' || c == '-' || c == '_' ||
          c == '\t'))
      return false;
  return true;
}

unsigned StatusOfParseError(const ErrorCode& error) {
  if (error == http::error::header_limit || error == http::error::buffer_overflow) return 431;
  if (error == http::error::body_limit) return 413;
  return 400;
}

}  // namespace

class Session;

struct Server::State {
  State(Site& site, std::string token, Limits limits)
      : Web(site), Token(std::move(token)), Limit(limits) {}
  Site& Web;
  std::string Token;
  Limits Limit;
  int Connections = 0;
  int Refusing = 0;
  std::unordered_set<Session*> LiveSessions;
  // After what the sessions touch when the loop's end destroys them.
  net::io_context Io{1};
  tcp::acceptor Acceptor{Io};
  net::steady_timer LookTimer{Io};
  net::steady_timer SettleTimer{Io};
  net::steady_timer HeartbeatTimer{Io};
  net::steady_timer AcceptPause{Io};
  bool Settling = false;
  std::optional<net::posix::stream_descriptor> Watch;
  net::signal_set Signals{Io, SIGINT, SIGTERM, SIGHUP};  // a closed terminal too: a clean stop
  std::shared_ptr<const std::string> Ping = std::make_shared<const std::string>(":\n\n");
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::State& state, bool counted)
      : Stream(std::move(socket)), S(state), Counted(counted) {
    if (Counted)
      ++S.Connections;
    else
      ++S.Refusing;
  }
  ~Session() {
    if (Counted)
      --S.Connections;
    else
      --S.Refusing;
    if (Live != LiveKind::None) S.LiveSessions.erase(this);
  }

  void Start() { ReadHeader(); }

  // Answers 503 without reading a request, then gives the client a moment.
  void Refuse() {
    Answer busy = Plain(503, "Too many connections; try again later.\n");
    busy.Headers.push_back({"Retry-After", "5"});
    Send(busy, false, false);
  }

  // A live client of this BBS and kind.
  bool Follows(int bbs, LiveKind kind) const { return Live == kind && Bbs == bbs; }

  // Queues a message for a live client; one that lets too many wait is dropped.
  void Push(const std::shared_ptr<const std::string>& message) {
    if (Closed || !message) return;
    if (Waiting.size() >= LiveBacklog) return Close();
    Waiting.push_back(message);
    if (!Writing) WriteNext();
  }

 private:
  static Answer Plain(unsigned status, const char* text) {
    Answer answer;
    answer.Status = status;
    answer.Body = std::make_shared<const std::string>(text);
    return answer;
  }

  void ReadHeader() {
    Parser.emplace();
    Parser->header_limit(static_cast<std::uint32_t>(MaxHeaderBytes));
    Parser->body_limit(MaxLoginBody);
    Stream.expires_after(S.Limit.RequestTime);
    http::async_read_header(
        Stream, Buffer, *Parser,
        [self = shared_from_this()](ErrorCode error, std::size_t) { self->OnHeader(error); });
  }

  void OnHeader(const ErrorCode& error) {
    if (error) return Ended(error);
    const auto& request = Parser->get();
    if (Parser->is_done()) return Handle();
    // A body: only the login form sends one, and a small one.
    if (request.method() != http::verb::post || request.target() != "/login")
      return Send(Plain(413, "No request body is taken.\n"), false, false);
    http::async_read(Stream, Buffer, *Parser,
                     [self = shared_from_this()](ErrorCode bodyError, std::size_t) {
                       if (bodyError) return self->Ended(bodyError);
                       self->Handle();
                     });
  }

  // A read that ended without a request: a closed or timed-out connection is
  // closed; a malformed request is answered and then closed.
  void Ended(const ErrorCode& error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == net::error::operation_aborted || error == net::error::connection_reset ||
        error == net::error::eof)
      return Close();
    Send(Plain(StatusOfParseError(error), "Malformed request.\n"), false, false);
  }

  void Handle() {
    const auto& request = Parser->get();
    const bool head = request.method() == http::verb::head;
    if (request.version() != 11) {
      Answer upgrade = Plain(426, "This server speaks HTTP/1.1.\n");
      upgrade.Headers.push_back({"Upgrade", "HTTP/1.1"});
      return Send(upgrade, false, head);
    }
    const bool keep = request.keep_alive();
    if (request.method() != http::verb::get && !head && request.method() != http::verb::post) {
      Answer refused = Plain(405, "Only GET and HEAD here.\n");
      refused.Headers.push_back({"Allow", "GET, HEAD"});
      return Send(refused, keep, head);
    }
    if (request.count(http::field::host) != 1)
      return Send(Plain(400, "One Host header is needed.\n"), false, head);
    if (S.Token.empty() && !LoopbackHost(View(request[http::field::host])))
      return Send(Plain(403, "This server answers its loopback names only.\n"), false, head);
    if (request.count(http::field::content_encoding) || request.count(http::field::expect))
      return Send(Plain(417, "No request body is taken.\n"), false, head);
    if (request.count(http::field::range) && !PlainRange(View(request[http::field::range])))
      return Send(Plain(416, "Only a plain byte range is taken (and answered whole).\n"), false,
                  head);
    if (request.count(http::field::accept_encoding) &&
        !PlainEncodings(View(request[http::field::accept_encoding])))
      return Send(Plain(400, "Malformed Accept-Encoding.\n"), false, head);
    unsigned refusal = 400;
    std::string reason;
    const std::string_view raw = View(request.target());
    const std::optional<Target> target = ParseTarget(raw, refusal, &reason);
    if (!target) {
      // The API's clients are scripts: they get its errors as JSON like the rest.
      if (raw.rfind("/api/", 0) == 0 || raw == "/live" || raw.rfind("/live?", 0) == 0)
        return Send(ApiError(refusal, reason), false, head);
      return Send(Plain(refusal, "Malformed target.\n"), false, head);
    }
    Answer answer;
    try {
      answer = S.Web.Respond(request.method() == http::verb::post ? "POST" : "GET", *target,
                             Authorized(request), request.body(),
                             View(request[http::field::content_type]));
    } catch (const std::exception&) {
      // A document the site could not make is this request's failure, not the server's.
      return Send(Plain(500, "The answer could not be made.\n"), false, head);
    }
    if (answer.Live != LiveKind::None) return head ? SendStreamHead(keep) : StartLive(answer);
    Send(answer, keep, head);
  }

  bool Authorized(const http::request<http::string_body>& request) const {
    if (S.Token.empty()) return true;
    const std::string_view authorization = View(request[http::field::authorization]);
    if (authorization.substr(0, 7) == "Bearer " && SameToken(authorization.substr(7), S.Token))
      return true;
    return SameToken(CookieValue(View(request[http::field::cookie]), "tov_token"), S.Token);
  }

  template <class Message>
  void SetHeaders(Message& message, const Answer& answer) {
    message.set(http::field::server, "tov");
    message.set(http::field::content_type, answer.ContentType);
    message.set(http::field::cache_control, "no-store");
    message.set("Content-Security-Policy", Policy);
    message.set("X-Content-Type-Options", "nosniff");
    message.set("X-Frame-Options", "DENY");
    message.set("Referrer-Policy", "no-referrer");
    message.set("Cross-Origin-Resource-Policy", "same-origin");
    for (const auto& [name, value] : answer.Headers) message.set(name, value);
  }

  void Send(const Answer& answer, bool keep, bool head) {
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.Status), 11);
    SetHeaders(*response, answer);
    response->keep_alive(keep);
    const std::size_t length = answer.Body ? answer.Body->size() : 0;
    if (!head && answer.Body) response->body() = *answer.Body;
    response->content_length(length);
    Stream.expires_after(Counted ? S.Limit.WriteTime : RefusalTime);
    http::async_write(Stream, *response,
                      [self = shared_from_this(), response, keep](ErrorCode error, std::size_t) {
                        if (error) return self->Close();
                        if (keep) return self->ReadHeader();
                        self->Linger();
                      });
  }

  // After the last answer: the sending side is shut, and what the client still
  // sends is read away until it closes, so the answer is not lost to a reset.
  void Linger() {
    ErrorCode ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Stream.expires_after(RefusalTime);
    Stream.async_read_some(net::buffer(Drain),
                           [self = shared_from_this()](ErrorCode error, std::size_t) {
                             if (error) return self->Close();
                             self->Linger();
                           });
  }

  // HEAD of a live route: the stream's header and nothing after it (a HEAD
  // answer has no body), no live client taken on, no length to tell.
  void SendStreamHead(bool keep) {
    auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
    Answer stream;
    stream.ContentType = "text/event-stream";
    SetHeaders(*response, stream);
    response->keep_alive(keep);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
    Stream.expires_after(S.Limit.WriteTime);
    http::async_write_header(
        Stream, *serializer,
        [self = shared_from_this(), response, serializer, keep](ErrorCode error, std::size_t) {
          if (error) return self->Close();
          if (keep) return self->ReadHeader();
          self->Linger();
        });
  }

  void StartLive(const Answer& answer) {
    if (static_cast<int>(S.LiveSessions.size()) >= S.Limit.MaxLive) {
      Answer busy = Plain(503, "Too many live clients; try again later.\n");
      busy.Headers.push_back({"Retry-After", "5"});
      return Send(busy, false, false);
    }
    Live = answer.Live;
    Bbs = answer.Bbs;
    S.LiveSessions.insert(this);
    auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
    Answer stream;
    stream.ContentType = "text/event-stream";
    SetHeaders(*response, stream);
    // No length: the stream lasts until one side closes it.
    response->keep_alive(false);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
    // The request's buffers are not needed again.
    Parser.reset();
    Buffer = beast::flat_buffer();
    Stream.expires_after(S.Limit.WriteTime);
    http::async_write_header(
        Stream, *serializer,
        [self = shared_from_this(), response, serializer](ErrorCode error, std::size_t) {
          if (error) return self->Close();
          self->Stream.expires_never();
          self->WatchForClose();
          self->Push(std::make_shared<const std::string>("retry: 2000\n\n"));
          if (self->Live == LiveKind::Page) self->Push(self->S.Web.PageMessage(self->Bbs));
        });
  }

  // A live client sends nothing more: anything readable is its close (or junk).
  void WatchForClose() {
    Stream.socket().async_wait(tcp::socket::wait_read,
                               [self = shared_from_this()](ErrorCode) { self->Close(); });
  }

  void WriteNext() {
    Writing = true;
    Stream.expires_after(S.Limit.WriteTime);
    net::async_write(Stream, net::buffer(*Waiting.front()),
                     [self = shared_from_this()](ErrorCode error, std::size_t) {
                       self->Writing = false;
                       if (error || self->Closed) return self->Close();
                       self->Waiting.pop_front();
                       if (self->Waiting.empty())
                         self->Stream.expires_never();
                       else
                         self->WriteNext();
                     });
  }

  void Close() {
    if (Closed) return;
    Closed = true;
    if (Live != LiveKind::None) S.LiveSessions.erase(this);
    Waiting.clear();
    ErrorCode ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    Stream.close();
  }

  beast::tcp_stream Stream;
  Server::State& S;
  bool Counted;
  beast::flat_buffer Buffer{2 * MaxHeaderBytes};
  std::optional<http::request_parser<http::string_body>> Parser;
  LiveKind Live = LiveKind::None;
  int Bbs = 0;
  std::deque<std::shared_ptr<const std::string>> Waiting;
  bool Writing = false;
  bool Closed = false;
  char Drain[512];
};

namespace {

void Accept(Server::State& s);

void AcceptLater(Server::State& s) {
  // Out of descriptors: wait a moment rather than spin on the failing accept.
  s.AcceptPause.expires_after(std::chrono::milliseconds(100));
  s.AcceptPause.async_wait([&s](ErrorCode error) {
    if (!error) Accept(s);
  });
}

void Accept(Server::State& s) {
  s.Acceptor.async_accept([&s](ErrorCode error, tcp::socket socket) {
    if (error == net::error::operation_aborted || !s.Acceptor.is_open()) return;
    if (error) return AcceptLater(s);
    ErrorCode ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (s.Connections < s.Limit.MaxConnections)
      std::make_shared<Session>(std::move(socket), s, true)->Start();
    else if (s.Refusing < MaxRefusing)
      std::make_shared<Session>(std::move(socket), s, false)->Refuse();
    Accept(s);
  });
}

std::vector<std::shared_ptr<Session>> LiveNow(Server::State& s) {
  std::vector<std::shared_ptr<Session>> sessions;
  for (Session* session : s.LiveSessions) sessions.push_back(session->shared_from_this());
  return sessions;
}

void LookNow(Server::State& s) {
  std::vector<Broadcast> changes;
  try {
    changes = s.Web.Look();
  } catch (const std::exception&) {
    return;  // looked at again within a second
  }
  if (changes.empty()) return;
  const std::vector<std::shared_ptr<Session>> sessions = LiveNow(s);
  for (const Broadcast& change : changes)
    for (const std::shared_ptr<Session>& session : sessions) {
      if (session->Follows(change.Bbs, LiveKind::Page)) session->Push(change.Page);
      if (session->Follows(change.Bbs, LiveKind::Events)) session->Push(change.Events);
    }
}

void LookEachInterval(Server::State& s) {
  s.LookTimer.expires_after(s.Limit.LookEvery);
  s.LookTimer.async_wait([&s](ErrorCode error) {
    if (error) return;
    LookNow(s);
    LookEachInterval(s);
  });
}

void WaitForWatch(Server::State& s) {
  s.Watch->async_wait(net::posix::stream_descriptor::wait_read, [&s](ErrorCode error) {
    if (error) return;
    platform::DrainDirectoryWatch(s.Watch->native_handle());
    if (!s.Settling) {
      s.Settling = true;
      s.SettleTimer.expires_after(s.Limit.Settle);
      s.SettleTimer.async_wait([&s](ErrorCode settleError) {
        s.Settling = false;
        if (!settleError) LookNow(s);
      });
    }
    WaitForWatch(s);
  });
}

void Beat(Server::State& s) {
  s.HeartbeatTimer.expires_after(s.Limit.Heartbeat);
  s.HeartbeatTimer.async_wait([&s](ErrorCode error) {
    if (error) return;
    for (const std::shared_ptr<Session>& session : LiveNow(s)) session->Push(s.Ping);
    Beat(s);
  });
}

tcp::endpoint EndpointOf(const std::string& address, unsigned short port) {
  ErrorCode error;
  const std::string host = Lowered(address) == "localhost" ? "127.0.0.1" : address;
  const net::ip::address ip = net::ip::make_address(host, error);
  if (error) throw std::runtime_error("not an IP address: " + address);
  return {ip, port};
}

}  // namespace

bool LoopbackAddress(const std::string& address) {
  if (Lowered(address) == "localhost") return true;
  ErrorCode error;
  const net::ip::address ip = net::ip::make_address(address, error);
  if (error) return false;
  if (ip.is_v4()) return (ip.to_v4().to_uint() >> 24) == 127;
  const net::ip::address_v6 v6 = ip.to_v6();
  return v6.is_loopback() ||
         (v6.is_v4_mapped() &&
          (net::ip::make_address_v4(net::ip::v4_mapped, v6).to_uint() >> 24) == 127);
}

Server::Server(Site& site, const std::string& address, unsigned short port, std::string token,
               Limits limits)
    : Shared(std::make_shared<State>(site, std::move(token), limits)) {
  State& s = *Shared;
  const tcp::endpoint endpoint = EndpointOf(address, port);
  ErrorCode error;
  s.Acceptor.open(endpoint.protocol(), error);
  if (!error) s.Acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) s.Acceptor.bind(endpoint, error);
  if (!error) s.Acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error)
    throw std::runtime_error(address + ":" + std::to_string(port) + ": " + error.message());
  const int watch = platform::OpenDirectoryWatch(site.WatchedDirectories());
  if (watch >= 0) s.Watch.emplace(s.Io, watch);
}

Server::~Server() = default;

unsigned short Server::Port() const {
  ErrorCode error;
  return Shared->Acceptor.local_endpoint(error).port();
}

void Server::Run() {
  State& s = *Shared;
  Accept(s);
  LookEachInterval(s);
  Beat(s);
  if (s.Watch) WaitForWatch(s);
  s.Signals.async_wait([&s](ErrorCode error, int) {
    if (!error) s.Io.stop();
  });
  s.Io.run();
}

void Server::Stop() {
  Shared->Io.stop();
}

}  // namespace serve
