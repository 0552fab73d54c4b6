// The reports' two-node fixture BBS served on a loopback port the system picks,
// the server on a thread of its own, and raw requests sent over a socket with
// a timeout on every wait, so no test can hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "reports/report_fixture.hpp"
#include "serve/server.hpp"

namespace serve_test {

// A caller's name that would be markup if the page did not escape it: its
// tags, quotes and a control byte must come out as text.
inline const std::string HostileName = "<b>\"'&\x01</b>";
inline const std::string HostileScript = "\"><img src=x onerror=1>";

inline platform::DateTime FixedToday() {
  return reports_test::Today;
}

// A connection to the server; every wait ends after its timeout.
class Client {
 public:
  explicit Client(unsigned short port) {
    Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Connected = connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() {
    if (Socket >= 0) close(Socket);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Send(const std::string& bytes) {
    return send(Socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until the server closes, the text holds `until`, or the timeout.
  std::string Read(std::chrono::milliseconds timeout, const std::string& until = "") {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (!until.empty() && Received.find(until) != std::string::npos) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd ready{Socket, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
      char buffer[16384];
      const ssize_t n = recv(Socket, buffer, sizeof buffer, 0);
      if (n <= 0) {
        Closed = true;
        break;
      }
      Received.append(buffer, static_cast<std::size_t>(n));
    }
    return Received;
  }
  // True once the server closed the connection (looked at without waiting long).
  bool ClosedByServer(std::chrono::milliseconds wait) {
    Read(wait, "\x01\x02never");
    return Closed;
  }

  int Socket = -1;
  bool Connected = false;
  bool Closed = false;
  std::string Received;
};

// The status of the first answer in the text; 0 when there is none.
inline unsigned StatusOf(const std::string& response) {
  if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
  return static_cast<unsigned>(std::stoi(response.substr(9, 3)));
}

// The body of the first answer (after its header).
inline std::string BodyOf(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

class ServedBbs : public reports_test::ReportBbs {
 protected:
  void SetUp() override {
    ReportBbs::SetUp();
    fixture::WriteFile(
        NodeTwo + "SLCALLER.BBS",
        fixture::CallerFileBytes({{"CLARA", 9600, "03-15-94", "09:00", "09:30"},
                                  {HostileName, 2400, "03-16-94", "10:00", "10:20"},
                                  {HostileScript, 2400, "03-16-94", "11:00", "11:20"}}));
  }
  void TearDown() override {
    StopServer();
    ReportBbs::TearDown();
  }

  void StartServer(std::string token = "", serve::Limits limits = {}) {
    Web = std::make_unique<serve::Site>(std::vector<std::string>{System}, token, FixedToday);
    Http = std::make_unique<serve::Server>(*Web, "127.0.0.1", 0, token, limits);
    Port = Http->Port();
    Thread = std::thread([this] { Http->Run(); });
  }
  void StopServer() {
    if (!Http) return;
    Http->Stop();
    Thread.join();
    Http.reset();
    Web.reset();
  }

  // One request on a connection of its own; the whole text the server sent.
  std::string Exchange(const std::string& request,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    Client client(Port);
    EXPECT_TRUE(client.Connected);
    client.Send(request);
    return client.Read(timeout);
  }
  // A GET of the target, the connection closed after it.
  std::string Get(const std::string& target, const std::string& headers = "") {
    return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                    "Connection: close\r\n\r\n");
  }

  std::unique_ptr<serve::Site> Web;
  std::unique_ptr<serve::Server> Http;
  std::thread Thread;
  unsigned short Port = 0;
};

}  // namespace serve_test
