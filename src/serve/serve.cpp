// The serve command: its listen address and token checked, the BBSes found as
// the reports find theirs, then the server until it is stopped.
#include "serve/serve.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.hpp"
#include "platform/server.hpp"
#include "reports/place.hpp"
#include "serve/server.hpp"

namespace serve {
namespace {

// "ADDR:PORT" or "[V6]:PORT" into its parts; false when it is neither.
bool SplitListen(const std::string& listen, std::string& address, unsigned short& port) {
  // The last colon splits the two parts, so the colons inside "[::1]:8080" stay with the address.
  // No port, or more than five characters after the colon, is refused here, which keeps the sum
  // below at 99999 at most.
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon + 1 == listen.size() || colon + 6 < listen.size())
    return false;
  address = listen.substr(0, colon);
  // Brackets come off so the address can be parsed as an IP address; "[]" leaves an empty one,
  // which the last check refuses.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  long number = 0;
  for (char c : listen.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  // Five digits can still pass 65535, so the range is checked before the cast, which would
  // otherwise wrap. Port 0 passes.
  if (number > 65535 || address.empty()) return false;
  port = static_cast<unsigned short>(number);
  return true;
}

// The token kept in the file, its line end taken off; empty with the reason in problem.
std::string ReadToken(const std::string& file, std::string& problem) {
  // The file's own problem is looked for before its content is read, and its text goes back to the
  // caller as the reason.
  problem = platform::PrivateFileProblem(file);
  if (!problem.empty()) return "";
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string token = text.str();
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' '))
    token.pop_back();
  if (!WellFormedToken(token)) {
    problem =
        "the token must be 16 to 256 letters, digits or - . _ ~ + / = (e.g. openssl rand -hex 32)";
    return "";
  }
  return token;
}

}  // namespace

int Serve(reports::Output& out, const reports::Request& request) {
  std::string address;
  unsigned short port = 0;
  if (!SplitListen(request.Listen, address, port))
    return reports::Usage(out, "--listen " + request.Listen + ": not ADDR:PORT");
  std::string token;
  // With no token file the token stays empty, and the server then asks for none but checks the
  // Host header; that is why only a loopback address goes without.
  if (!request.TokenFile.empty()) {
    std::string problem;
    token = ReadToken(request.TokenFile, problem);
    if (token.empty())
      return reports::Usage(out, "--token-file " + request.TokenFile + ": " + problem);
  } else if (!LoopbackAddress(address)) {
    return reports::Usage(
        out, "--listen " + request.Listen + " is off the loopback: it needs --token-file");
  }
  std::vector<std::string> directories = request.Directories;
  if (directories.empty()) {
    const std::string tarn = platform::Environment("TARN");
    directories.push_back(tarn.empty() ? "." : tarn);
  }
  // Each BBS is tried before the port is bound, so the first that cannot be found ends the command
  // with its own status.
  for (const std::string& directory : directories)
    if (const int found = reports::FindSystem(out, directory); found != reports::Printed)
      return found;
  // The 128 above the counted connections leave room for the 64 refusals that may be written at
  // once, the listening socket and the files the reports open.
  platform::RaiseOpenFileLimit(request.MaxConnections + 128L);
  Limits limits;
  limits.MaxConnections = request.MaxConnections;
  limits.MaxLive = request.MaxLive;
  try {
    // The server keeps a reference to the site, so the site is made first and destroyed last.
    Site site(directories, token, platform::Now);
    Server server(site, address, port, token, limits);
    const std::string shown =
        address.find(':') != std::string::npos ? "[" + address + "]" : address;
    // The port is asked of the server, since port 0 lets the system pick another than the one
    // given.
    std::fprintf(out.Stream, "tov serve: http://%s:%u/%s\n", shown.c_str(), server.Port(),
                 token.empty() ? "" : " (token needed)");
    // Run does not return until the server stops, so an unflushed line could stay unseen all that
    // time.
    std::fflush(out.Stream);
    server.Run();
  } catch (const std::exception& error) {
    reports::ErrorLine(out, std::string("tov serve: ") + error.what());
    return 1;
  }
  return reports::Printed;
}

}  // namespace serve
