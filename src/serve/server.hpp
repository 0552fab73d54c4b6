// The web server: one thread, one event loop, every connection a few buffers
// (Boost.Beast parses and writes HTTP). Limits on everything a client chooses:
// header size, no body, time to send a request, connections, live clients.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "serve/site.hpp"

namespace serve {

struct Limits {
  int MaxConnections = 1000;                     // beyond: 503
  int MaxLive = 600;                             // live pages and event streams; beyond: 503
  std::chrono::milliseconds RequestTime{10000};  // to send a whole request (or wait for the next)
  std::chrono::milliseconds WriteTime{10000};    // to take an answer or a live message
  std::chrono::milliseconds Heartbeat{25000};    // a comment line to live clients
  std::chrono::milliseconds Settle{30};          // a burst of writes is one change
  std::chrono::milliseconds LookEvery{1000};     // the look without inotify events
};

// The largest request line and headers taken (beyond: 431).
constexpr std::size_t MaxHeaderBytes = 8 * 1024;
// The largest body taken, and only by the login form (others: 413).
constexpr std::size_t MaxLoginBody = 1024;

class Server {
 public:
  // Binds the address and port (port 0: one the system picks); throws
  // std::runtime_error with the reason when it cannot.
  Server(Site& site, const std::string& address, unsigned short port, std::string token,
         Limits limits);
  ~Server();

  // The port it listens on.
  unsigned short Port() const;

  // Serves until Stop, SIGINT or SIGTERM.
  void Run();

  // Ends Run; may be called from another thread.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> Shared;
};

// True for an address on the loopback (127.0.0.0/8, ::1) or "localhost".
bool LoopbackAddress(const std::string& address);

}  // namespace serve
