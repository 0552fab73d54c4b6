// The web server over a real loopback socket: the answers to raw requests,
// good and hostile, the token rules, the limits, the live streams, and the
// JSON routes against the reports' own output for the same BBS.
#include "serve/serve.hpp"

#include <sys/stat.h>

#include "reports/output.hpp"
#include "serve/serve_fixture.hpp"
#include "serve/web_text.hpp"

namespace serve_test {
namespace {

using namespace std::chrono_literals;

// One exchange for the table tests: the request goes out byte for byte and the whole answer is
// searched, headers and body alike, so Holds and Lacks can name a header as well as page text. A
// row that leaves either out makes no claim about it.
struct RawCase {
  const char* Name;
  std::string Request;
  unsigned Status;
  std::string Holds = "";  // the answer holds this
  std::string Lacks = "";  // and never this
};

// The name a loopback client would send. It ends in its own CRLF because the requests are glued
// together from such lines. The rows that test a missing or foreign Host write their requests
// without it.
const std::string Host = "Host: 127.0.0.1\r\n";

// Builds a complete request without a body. Each line in `headers` must bring its own CRLF, since
// the text is put straight before the Connection line; a missing one would merge two headers.
// "Connection: close" asks the server to end the connection after this answer.
std::string Request(const std::string& line, const std::string& headers = "") {
  return line + "\r\n" + Host + headers + "Connection: close\r\n\r\n";
}

// One server answers the whole table, so a request that brought it down would also fail the rows
// after it.
TEST_F(ServedBbs, RawRequestsGetAClearAnswer) {
  StartServer();
  // Rows that test a limit overstep one limit at a time: the 3000-byte target gets 414, not the
  // 431 that the 9000-byte header gets. The encoded slashes show that a path is split before it is
  // decoded: "a%2F..%2F" stays inside one name and comes back in the message as "a/../", while a
  // plain "/../" is refused with 400.
  const RawCase cases[] = {
      {"the page", Request("GET / HTTP/1.1"), 200, "CLARA"},
      {"the page escapes a name's markup", Request("GET / HTTP/1.1"), 200,
       "&lt;b&gt;&quot;&#39;&amp;\xE2\x98\xBA&lt;/b&gt;", "<b>\""},
      {"and an attribute-breaking name", Request("GET / HTTP/1.1"), 200,
       "&quot;&gt;&lt;img src=x onerror=1&gt;", "<img src=x"},
      {"the JSON keeps names as text", Request("GET /api/callers HTTP/1.1"), 200,
       "\"name\":\"<b>\\\"'&\xE2\x98\xBA</b>\""},
      {"health", Request("GET /healthz HTTP/1.1"), 200, "{\"status\":\"ok\"}"},
      {"HEAD has no body", Request("HEAD / HTTP/1.1"), 200, "Content-Length: ", "<html"},
      {"nor has HEAD of the live page", Request("HEAD /live HTTP/1.1"), 200, "text/event-stream",
       "retry:"},
      {"or of the event stream", Request("HEAD /api/events/stream HTTP/1.1"), 200,
       "text/event-stream", "\r\n\r\nretry:"},
      {"the script is a file", Request("GET /static/page.js HTTP/1.1"), 200, "EventSource"},
      {"no such route", Request("GET /etc/passwd HTTP/1.1"), 404},
      {"no such API route", Request("GET /api/secrets HTTP/1.1"), 404},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 426, "Upgrade: HTTP/1.1"},
      {"garbage", "GARBAGE\r\n\r\n", 400},
      {"a bad version", "GET / HTTP/9\r\n" + Host + "\r\n", 400},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403, "", "CLARA"},
      {"headers over 8 KB", Request("GET / HTTP/1.1", "X-Pad: " + std::string(9000, 'a') + "\r\n"),
       431},
      {"a body", "POST /api/nodes HTTP/1.1\r\n" + Host + "Content-Length: 5\r\n\r\nhello", 413},
      {"a chunked body",
       "POST / HTTP/1.1\r\n" + Host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       413},
      {"PUT", Request("PUT / HTTP/1.1"), 405, "Allow: GET, HEAD"},
      {"DELETE", Request("DELETE /api/nodes HTTP/1.1"), 405},
      {"a dot-dot path", Request("GET /static/../../etc/passwd HTTP/1.1"), 400},
      {"an encoded dot-dot", Request("GET /user/%2e%2e HTTP/1.1"), 400},
      {"an encoded slash in a name is only a name",
       Request("GET /api/history/a%2F..%2F..%2Fetc%2Fpasswd HTTP/1.1"), 404,
       "no visit of a/../../etc/passwd"},
      {"an encoded slash is no path to a file", Request("GET /static/x%2F..%2Fpage.js HTTP/1.1"),
       404, "", "EventSource"},
      {"a NUL", Request("GET /user/MARA%00QUILL HTTP/1.1"), 400},
      {"a control byte", Request("GET /user/MARA%01 HTTP/1.1"), 400},
      {"overlong UTF-8", Request("GET /user/%C0%AF HTTP/1.1"), 400},
      {"cut UTF-8", Request("GET /user/%E2%82 HTTP/1.1"), 400},
      {"a broken escape", Request("GET /user/%zz HTTP/1.1"), 400},
      {"an absolute target", Request("GET http://127.0.0.1/ HTTP/1.1"), 400},
      {"an overlong target", Request("GET /" + std::string(3000, 'a') + " HTTP/1.1"), 414},
      {"an absurd Range", Request("GET / HTTP/1.1", "Range: bytes=--99999999999999999x\r\n"), 416},
      {"a plain Range is answered whole", Request("GET /healthz HTTP/1.1", "Range: bytes=0-3\r\n"),
       200, "{\"status\":\"ok\"}"},
      {"an absurd Accept-Encoding", Request("GET / HTTP/1.1", "Accept-Encoding: <x>\r\n"), 400},
      {"a plain Accept-Encoding", Request("GET /healthz HTTP/1.1", "Accept-Encoding: gzip, br\r\n"),
       200},
      {"Expect", Request("GET / HTTP/1.1", "Expect: 100-continue\r\n"), 417},
      {"an unknown parameter", Request("GET /api/callers?path=/etc HTTP/1.1"), 400},
      {"a bad period", Request("GET /api/stats?by=week HTTP/1.1"), 400},
      {"a bad day", Request("GET /api/events?since=yesterday HTTP/1.1"), 400},
      {"no such BBS", Request("GET /api/nodes?bbs=2 HTTP/1.1"), 404},
      {"the user record never shows the password", Request("GET /user/MARA%20QUILL HTTP/1.1"), 200,
       "Port Ellery", "SECRET"},
      {"nor does its JSON", Request("GET /api/user/MARA%20QUILL HTTP/1.1"), 200, "Port Ellery",
       "SECRET"},
      {"an unknown user", Request("GET /api/user/NOBODY HTTP/1.1"), 404, "\"error\""},
      {"no such node: JSON without the command line's help",
       Request("GET /api/callers?node=3 HTTP/1.1"), 400, "{\"error\":\"node 3", "--help"},
      {"a parameter given twice to the API: JSON",
       Request("GET /api/callers?node=1&node=2 HTTP/1.1"), 400,
       "{\"error\":\"node: given more than once\"}", "Malformed"},
      {"and to the live page", Request("GET /live?bbs=1&bbs=1 HTTP/1.1"), 400,
       "{\"error\":\"bbs: given more than once\"}"},
      {"an overlong API target: JSON", Request("GET /api/" + std::string(3000, 'a') + " HTTP/1.1"),
       414, "{\"error\":\"target too long\"}"},
      {"a parameter given twice to the page: plain text", Request("GET /?bbs=1&bbs=1 HTTP/1.1"),
       400, "Malformed target.", "{\"error\""},
  };
  for (const RawCase& c : cases) {
    // Puts the row's name into each failure message below; the checks share their lines, so the
    // line alone would not tell which request failed.
    SCOPED_TRACE(c.Name);
    const std::string answer = Exchange(c.Request);
    EXPECT_EQ(StatusOf(answer), c.Status) << answer.substr(0, 400);
    if (!c.Holds.empty()) {
      EXPECT_NE(answer.find(c.Holds), std::string::npos) << answer.substr(0, 400);
    }
    // The guard is needed: searching for an empty string finds it at position 0, so a row without
    // Lacks would otherwise fail each time.
    if (!c.Lacks.empty()) {
      EXPECT_EQ(answer.find(c.Lacks), std::string::npos);
    }
    // Every answer carries the page's safety headers.
    EXPECT_NE(answer.find("X-Content-Type-Options: nosniff"), std::string::npos);
    // Only the start of the policy is compared, so further directives may follow it. The check
    // runs for refusals too, such as the 400 for garbage that never reached a route.
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'; script-src 'self'"),
              std::string::npos);
  }
}

// Every caller's name on the page links to that caller: a name with a "/" or a
// control byte (shown as its glyph) reaches the user page and the visits too.
TEST_F(ServedBbs, EachNameOnThePageLinksToItsCaller) {
  // Each name breaks a link in its own way if it is copied raw: a "/" would split the path, an ESC
  // is a control byte, and a "%" would be read as the start of an escape.
  const std::string names[] = {HostileName, "AC/DC", "ROGUE\x1b[1m", "100% BOB"};
  std::vector<fixture::CallerSpec> callers;
  std::vector<std::string> log;
  for (const std::string& name : names) {
    callers.push_back({name, 2400, "03-16-94", "10:00", "10:20"});
    // The log tells the same visit as the caller record above, on 16 March from 10:00 to 10:20, so
    // the two files of node 2 agree. Both are written before the server starts, and the first page
    // can already show them.
    log.insert(log.end(),
               {reports_test::Stars(), "16-Mar-94 10:00  " + name + " online at 2400 baud",
                "16-Mar-94 10:20  " + name + " offline"});
  }
  fixture::WriteFile(NodeTwo + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
  fixture::WriteFile(NodeTwo + "SYSTEM.LOG", fixture::DosText(log));
  StartServer();
  const std::string page = BodyOf(Get("/"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The order matters. Utf8 comes first so that a control byte is encoded as its glyph; encoded
    // as itself it would be refused, as "%01" is in the raw requests. The HTML escaping is added
    // only for the search in the page, because a browser undoes it before it follows the link.
    const std::string encoded = serve::EncodeUrlPart(reports::Utf8(name));
    // A missing link ends the test here, since the requests below would then try an address the
    // page does not offer.
    ASSERT_NE(page.find("href=\"/user/" + serve::EscapeHtml(encoded) + "\""), std::string::npos);
    const std::string user = Get("/user/" + encoded);
    // The status speaks of the user record alone: the same 404 page must still list the visit,
    // which the next check looks for.
    EXPECT_EQ(StatusOf(user), 404u) << user.substr(0, 300);  // no such user in USERS.BBS
    EXPECT_NE(user.find("<td>16-Mar-94</td><td>10:00</td><td>10:20</td>"), std::string::npos);
    const std::string visits = Get("/api/history/" + encoded + "?node=2");
    EXPECT_EQ(StatusOf(visits), 200u) << visits.substr(0, 300);
  }
}

// Three requests go out in one piece, and only the last asks for the connection to be closed. The
// first two must therefore leave it open and leave the unread bytes in place for the next request.
TEST_F(ServedBbs, PipelinedRequestsAreAnsweredInOrder) {
  StartServer();
  const std::string answer =
      Exchange("GET /healthz HTTP/1.1\r\n" + Host + "\r\nGET /api/nodes HTTP/1.1\r\n" + Host +
               "\r\nGET /nowhere HTTP/1.1\r\n" + Host + "Connection: close\r\n\r\n");
  // Each search starts just past the previous hit, so the three status lines must come in this
  // order: 200, 200, 404.
  const std::size_t first = answer.find("HTTP/1.1 200");
  const std::size_t second = answer.find("HTTP/1.1 200", first + 1);
  const std::size_t third = answer.find("HTTP/1.1 404", second + 1);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos) << answer;
  // The first two answers have the same status line, so only their bodies can show that health was
  // answered before the nodes.
  EXPECT_LT(answer.find("{\"status\":\"ok\"}"), answer.find("{\"nodes\":"));
}

// The API gives the reports' JSON byte for byte.
TEST_F(ServedBbs, JsonRoutesAreTheReportsOutput) {
  StartServer();
  // Each target stands beside the command line it must equal. A route without a node takes all of
  // them, hence "--all-nodes" in those rows, while "?node=2" becomes "--node 2". The history and
  // user rows also show that "%20" and "%22" are decoded before the name is looked up.
  const struct {
    const char* Target;
    std::vector<std::string> Report;
  } cases[] = {
      {"/api/nodes", {"nodes"}},
      {"/api/callers", {"callers", "--all-nodes"}},
      {"/api/callers?node=2", {"callers", "--node", "2"}},
      {"/api/stats", {"stats", "--all-nodes"}},
      {"/api/stats?by=node&since=1994-03-15",
       {"stats", "--all-nodes", "--by", "node", "--since", "1994-03-15"}},
      {"/api/events?since=1994-03-15", {"events", "--all-nodes", "--since", "1994-03-15"}},
      {"/api/events?kind=download", {"events", "--all-nodes", "--kind", "download"}},
      {"/api/history/BOB,%20%22THE%22%20BUILDER",
       {"history", "BOB, \"THE\" BUILDER", "--all-nodes"}},
      {"/api/user/MARA%20QUILL", {"user", "MARA QUILL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    // The words are copied because the table is const, then get the ending common to all rows:
    // "/api/callers?node=2" is compared with callers --node 2 --format json and the system
    // directory.
    std::vector<std::string> words = c.Report;
    words.insert(words.end(), {"--format", "json", System});
    const reports_test::RunResult report = reports_test::RunTov(words);
    // If the report itself fails there is nothing to compare with, so the test stops and prints
    // the report's own error.
    ASSERT_EQ(report.Status, 0) << report.Err;
    const std::string answer = Get(c.Target);
    EXPECT_EQ(StatusOf(answer), 200u);
    EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), report.Out);
  }
}

TEST_F(ServedBbs, ATokenIsNeededWhenOneIsKept) {
  // At 32 characters this is within the 16 to 256 that a token file may hold. The login row counts
  // on its length: "token=" and the token make a body of 6 + 32 = 38 bytes.
  const std::string token = "0123456789abcdef0123456789abcdef";
  StartServer(token);
  // The near misses differ in kind: the wrong token has the right length but is shifted by one
  // character, and the prefix is its first 20 characters. The cookie row puts another cookie in
  // front, so the token must be found by name and not by place. A refused API call gets a Bearer
  // challenge, a refused page gets the login form.
  const RawCase cases[] = {
      {"JSON without the token", Request("GET /api/callers HTTP/1.1"), 401,
       "WWW-Authenticate: Bearer", "CLARA"},
      {"the stream without it", Request("GET /api/events/stream HTTP/1.1"), 401},
      {"the page without it: a form, no data", Request("GET / HTTP/1.1"), 401, "<form", "CLARA"},
      {"a user page without it", Request("GET /user/MARA%20QUILL HTTP/1.1"), 401, "<form",
       "Port Ellery"},
      {"a wrong token",
       Request("GET /api/callers HTTP/1.1", "Authorization: Bearer " + token.substr(1) + "0\r\n"),
       401},
      {"a prefix of the token",
       Request("GET /api/callers HTTP/1.1",
               "Authorization: Bearer " + token.substr(0, 20) + "\r\n"),
       401},
      {"the token as Bearer",
       Request("GET /api/callers HTTP/1.1", "Authorization: Bearer " + token + "\r\n"), 200,
       "CLARA"},
      {"the token as the cookie",
       Request("GET / HTTP/1.1", "Cookie: theme=dark; tov_token=" + token + "\r\n"), 200, "CLARA"},
      {"any Host with the token",
       "GET /api/nodes HTTP/1.1\r\nHost: bbs.example\r\nAuthorization: Bearer " + token +
           "\r\nConnection: close\r\n\r\n",
       200},
      {"health needs none", Request("GET /healthz HTTP/1.1"), 200},
      {"the login form sets the cookie",
       "POST /login HTTP/1.1\r\n" + Host +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(6 + token.size()) + "\r\nConnection: close\r\n\r\ntoken=" + token,
       303, "Set-Cookie: tov_token=" + token + "; Path=/; HttpOnly; SameSite=Strict"},
      {"a wrong login",
       "POST /login HTTP/1.1\r\n" + Host +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
           "11\r\nConnection: close\r\n\r\ntoken=guess",
       401, "<form", "Set-Cookie"},
      {"a login body over the limit",
       "POST /login HTTP/1.1\r\n" + Host +
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: 5000\r\nConnection: close\r\n\r\n" +
           std::string(5000, 'a'),
       413},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string answer = Exchange(c.Request);
    EXPECT_EQ(StatusOf(answer), c.Status) << answer.substr(0, 300);
    if (!c.Holds.empty()) {
      EXPECT_NE(answer.find(c.Holds), std::string::npos) << answer.substr(0, 600);
    }
    if (!c.Lacks.empty()) {
      EXPECT_EQ(answer.find(c.Lacks), std::string::npos);
    }
  }
}

// The time limit must cover the whole request, not the gap between bytes: this client is never
// silent for long, yet it has to be dropped.
TEST_F(ServedBbs, ASlowClientIsDropped) {
  serve::Limits limits;
  limits.RequestTime = 300ms;
  StartServer("", limits);
  Client slow(Port);
  ASSERT_TRUE(slow.Connected);
  // These are 54 bytes, so at one each 100 ms the request would take about 5.4 s.
  const std::string request = Request("GET / HTTP/1.1");
  std::size_t sent = 0;
  // One byte each 100 ms: the request would take seconds; the server gives 300 ms.
  while (sent < request.size() && !slow.ClosedByServer(100ms)) slow.Send(request.substr(sent++, 1));
  EXPECT_TRUE(slow.Closed);
  // Half the request is 27 bytes, or about 2.7 s of sending. The limit of 300 ms falls after some
  // three bytes, which leaves a wide margin for a busy machine while still ruling out a client
  // that was let finish.
  EXPECT_LT(sent, request.size() / 2) << "the slow client was not dropped";
  EXPECT_EQ(slow.Received.find("CLARA"), std::string::npos);
}

TEST_F(ServedBbs, ConnectionsAndLiveClientsHaveCaps) {
  serve::Limits limits;
  limits.MaxConnections = 3;
  limits.MaxLive = 2;
  StartServer("", limits);
  // Two live streams and a kept-alive connection take the three places.
  std::vector<std::unique_ptr<Client>> held;
  // Each stream is read up to its "retry:" line before the next client connects, so its place is
  // surely taken when the later connections are counted.
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<Client>(Port));
    held.back()->Send("GET /api/events/stream HTTP/1.1\r\n" + Host + "\r\n");
    EXPECT_EQ(StatusOf(held.back()->Read(5000ms, "retry:")), 200u);
  }
  // This request does not ask for a close, so after its answer the connection stays open and keeps
  // the third place.
  held.push_back(std::make_unique<Client>(Port));
  held.back()->Send("GET /healthz HTTP/1.1\r\n" + Host + "\r\n");
  EXPECT_EQ(StatusOf(held.back()->Read(5000ms, "ok\"}")), 200u);
  // The fourth connection is refused although it asks only for health, which needs neither a token
  // nor a live place.
  const std::string beyond = Get("/healthz");
  EXPECT_EQ(StatusOf(beyond), 503u) << beyond;
  // With the kept-alive one gone, a third live stream is over the live cap.
  held.pop_back();
  std::string third;
  // The server learns of the dropped connection in its own time, so the request is repeated, with
  // at most 50 pauses of 20 ms, about one second in all.
  for (int tries = 0; tries < 50 && StatusOf(third) != 503; ++tries) {
    third = Exchange("GET /api/events/stream HTTP/1.1\r\n" + Host + "\r\n", 2000ms);
    if (StatusOf(third) != 503) std::this_thread::sleep_for(20ms);  // the close not yet seen
  }
  EXPECT_EQ(StatusOf(third), 503u) << third;
  // The connection cap answers 503 as well, so the status alone would not show which cap was met;
  // the text must name the live clients.
  EXPECT_NE(third.find("live clients"), std::string::npos);
}

// A caller the BBS writes reaches the page's stream and the events stream.
TEST_F(ServedBbs, AnAppendedCallerReachesTheLiveClients) {
  StartServer();
  Client page(Port), events(Port);
  page.Send("GET /live HTTP/1.1\r\n" + Host + "\r\n");
  events.Send("GET /api/events/stream HTTP/1.1\r\n" + Host + "\r\n");
  // Both clients must have their first answer before the files change. Otherwise the new caller
  // could already be in the first page, and nothing would show that a change is sent on.
  EXPECT_NE(page.Read(5000ms, "event: page").find("text/event-stream"), std::string::npos);
  EXPECT_EQ(StatusOf(events.Read(5000ms, "retry:")), 200u);
  // The BBS keeps a visit in two files, so both are appended to. The record writes the day as
  // month-day-year, "06-01-26", and the log as "01-Jun-26"; they must mean the same day, the one
  // the tests treat as today.
  fixture::AppendFile(
      NodeOne + "SLCALLER.BBS",
      fixture::CallerRecordBytes({"NEWLY ARRIVED", 9600, "06-01-26", "11:50", "11:59"}));
  const std::string logon =
      fixture::DosText({"01-Jun-26 11:50  NEWLY ARRIVED online at 9600 baud"});
  fixture::AppendFile(NodeOne + "SYSTEM.LOG", fixture::Bytes(logon.begin(), logon.end()));
  EXPECT_NE(page.Read(5000ms, "NEWLY ARRIVED").find("NEWLY ARRIVED"), std::string::npos);
  const std::string stream = events.Read(5000ms, "NEWLY ARRIVED");
  EXPECT_NE(stream.find("data: {\"caller\":\"NEWLY ARRIVED\""), std::string::npos) << stream;
}

// A burst of writes is one change for the live clients, not one each.
TEST_F(ServedBbs, ABurstOfWritesIsOneChange) {
  serve::Limits limits;
  limits.Settle = 1000ms;  // the whole burst falls within one settling
  // A minute is far longer than the waits in this test, so a look that comes by this interval
  // cannot add a page to the count.
  limits.LookEvery = 60000ms;
  StartServer("", limits);
  Client page(Port);
  page.Send("GET /live HTTP/1.1\r\n" + Host + "\r\n");
  // The first page has to be out before the burst begins, because the count below takes it as one
  // message.
  ASSERT_NE(page.Read(5000ms, "event: page").find("event: page"), std::string::npos);
  // A hundred pauses of 2 ms make about 200 ms, well inside the settling time of 1000 ms. The
  // minute is 10 + i % 50, which stays between 10 and 59 and so has two digits; number 50 starts
  // again at 11:10.
  for (int i = 0; i < 100; ++i) {
    const std::string logon =
        fixture::DosText({"01-Jun-26 11:" + std::to_string(10 + i % 50) + "  BURST CALLER " +
                          std::to_string(i) + " online at 9600 baud"});
    fixture::AppendFile(NodeOne + "SYSTEM.LOG", fixture::Bytes(logon.begin(), logon.end()));
    std::this_thread::sleep_for(2ms);  // writes apart, as a BBS writes a call's lines
  }
  const std::string stream = page.Read(5000ms, "BURST CALLER 99");
  // Without this the test could pass for the wrong reason: a server that sent nothing after the
  // first page would also stay under the limit of three.
  ASSERT_NE(stream.find("BURST CALLER 99"), std::string::npos);
  std::size_t messages = 0;
  for (std::size_t at = 0; (at = stream.find("event: page", at)) != std::string::npos; ++at)
    ++messages;
  EXPECT_LE(messages, 3u) << "the first page, then one (at most two) for a burst of 100 writes";
}

// For 0 to 99 only: 7 gives "07" and 59 gives "59". A larger number would make the first character
// something other than a digit.
std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// The logons of today in the order of their times, numbered from `from` on, as SYSTEM.LOG lines.
void AppendLogons(const std::string& log, int from, int count) {
  // The number gives the time: the hour is i / 100 and the minute is i % 100 scaled from 0..99 to
  // 0..59, so 999 becomes 09:59 and 1452 becomes 14:31. Times never go backwards, though
  // neighbours may share a minute. Numbers must stay below 2400, or the hour passes 23.
  std::vector<std::string> lines;
  for (int i = from; i < from + count; ++i)
    lines.push_back("01-Jun-26 " + TwoDigits(i / 100) + ":" + TwoDigits(i % 100 * 6 / 10) +
                    "  TAIL CALLER " + std::to_string(i) + " online at 9600 baud");
  const std::string text = fixture::DosText(lines);
  fixture::AppendFile(log, fixture::Bytes(text.begin(), text.end()));
}

// Counts hits that do not overlap, going on behind each one. `part` must not be empty: the
// position would then never advance and the loop would not end.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// However many events today holds, the server keeps only the newest the page
// shows, and still sends each new one to the live clients exactly once.
TEST_F(ServedBbs, TodaysEventsAreHeldOnlyAsFarAsThePageShowsThem) {
  // This test works on the Site directly, without a socket, so it decides itself when the files
  // are looked at. The thousand logons are in the log before the Site is made.
  AppendLogons(NodeOne + "SYSTEM.LOG", 0, 1000);
  // The fixed day makes the log's 01-Jun-26 count as today, whatever the clock of the machine
  // says.
  serve::Site site({System}, "", FixedToday);
  EXPECT_EQ(site.EventsKept(0), 200u);
  unsigned refusal = 0;
  const std::optional<serve::Target> root = serve::ParseTarget("/", refusal);
  ASSERT_TRUE(root);
  const std::string page = *site.Respond("GET", *root, true, "", "").Body;
  // The "<" ties each hit to text that ends right there in the markup, so an event is counted
  // where it is shown.
  EXPECT_EQ(Count(page, " online at 9600 baud<"), 200u);
  // Of the numbers 0 to 999 the newest 200 are 800 to 999; this and the next two checks test both
  // ends of that range and the first number outside it.
  EXPECT_NE(page.find("TAIL CALLER 999 online"), std::string::npos);
  EXPECT_NE(page.find("TAIL CALLER 800 online"), std::string::npos);
  EXPECT_EQ(page.find("TAIL CALLER 799 online"), std::string::npos);
  EXPECT_LT(page.find("TAIL CALLER 999 online"), page.find("TAIL CALLER 800 online"))
      << "newest first";

  struct Step {
    const char* Name;
    int Appended;
    std::size_t Sent;  // the events sent to the live clients
    int Newest;
  };
  // The steps build on each other and must run in this order. Three logons after 999 end at 1002;
  // the next 450 run from 1003 to 1452, of which only the last 200, from 1253 on, are sent.
  const Step steps[] = {
      {"a few new events are sent, each once", 3, 3, 1002},
      {"no change sends none", 0, 0, 0},
      {"more than the page shows at once: the newest it shows", 450, 200, 1452},
  };
  // The number the next logon gets; 0 to 999 are already in the log.
  int next = 1000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    if (step.Appended) {
      std::this_thread::sleep_for(10ms);  // a stamp apart from the last look
      AppendLogons(NodeOne + "SYSTEM.LOG", next, step.Appended);
      next += step.Appended;
    }
    std::string sent;
    // Looks once and joins the events of the broadcasts that have some; Events may be unset, as a
    // look that finds no new event has none to send.
    for (const serve::Broadcast& broadcast : site.Look())
      if (broadcast.Events) sent += *broadcast.Events;
    EXPECT_EQ(Count(sent, "data: "), step.Sent);
    if (step.Sent) {
      // The word " online" closes the number, so that a shorter number cannot match the beginning
      // of a longer one.
      EXPECT_NE(sent.find("TAIL CALLER " + std::to_string(step.Newest) + " online"),
                std::string::npos);
      // `next` has already moved on, so this is the newest number from before the step: 1003 - 3 -
      // 1 = 999 in the first, 1453 - 450 - 1 = 1002 in the last.
      EXPECT_EQ(sent.find("TAIL CALLER " + std::to_string(next - step.Appended - 1) + " online"),
                std::string::npos)
          << "an event sent before is not sent again";
    }
    // The number held stays at 200 after each step, whether nothing, a few or more than 200 events
    // came in.
    EXPECT_EQ(site.EventsKept(0), 200u);
  }
}

TEST_F(ServedBbs, ServeRefusesUnsafeStarts) {
  // The token itself is long enough, so its file mode is the only ground for refusal. The short
  // token below is the reverse: mode 0600, but three characters. The modes are set by chmod after
  // writing, so the umask has no say in them.
  const std::string open = Root + "/open-token";
  fixture::WriteFile(open, "0123456789abcdef0123456789abcdef\n");
  chmod(open.c_str(), 0644);
  const std::string shortToken = Root + "/short-token";
  fixture::WriteFile(shortToken, "abc\n");
  chmod(shortToken.c_str(), 0600);
  // Port 0 leaves the choice of a free port to the system, so no row can fail just because a port
  // is in use.
  const struct {
    const char* Name;
    std::string Listen;
    std::string TokenFile;
    const char* Says;
  } cases[] = {
      {"off the loopback without a token", "0.0.0.0:0", "", "needs --token-file"},
      {"IPv6 everywhere without a token", "[::]:0", "", "needs --token-file"},
      {"a token others may read", "127.0.0.1:0", open, "mode 0600"},
      {"a token too short", "127.0.0.1:0", shortToken, "16 to 256"},
      {"a token file not there", "127.0.0.1:0", Root + "/none", "No such file"},
      {"no port", "127.0.0.1", "", "not ADDR:PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string out, errors;
    reports::Output output;
    output.Report = "serve";
    // Both outputs go to strings, so the refusal can be read here and each row starts with empty
    // ones.
    output.Captured = &out;
    output.CapturedErrors = &errors;
    reports::Request request;
    request.Listen = c.Listen;
    request.TokenFile = c.TokenFile;
    request.Directories = {System};
    EXPECT_EQ(serve::Serve(output, request), reports::UsageError);
    EXPECT_NE(errors.find(c.Says), std::string::npos) << errors;
  }
}

TEST(WebText, EscapingAndTokens) {
  // The "&" in the middle becomes one "&amp;", and the entities made from the quotes around it are
  // not escaped a second time.
  EXPECT_EQ(serve::EscapeHtml("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // The wrong tokens are one character short, one too long, different only in case, and empty, so
  // neither a matching start nor a loose comparison is enough.
  const struct {
    std::string Given;
    bool Same;
  } tokens[] = {{"s3cret-token-0123", true},
                {"s3cret-token-012", false},
                {"s3cret-token-01234", false},
                {"S3cret-token-0123", false},
                {"", false}};
  for (const auto& t : tokens)
    EXPECT_EQ(serve::SameToken(t.Given, "s3cret-token-0123"), t.Same) << t.Given;
  // Two empty tokens are equal as strings but must not count as the same: a token that was never
  // set cannot be met by sending none.
  EXPECT_FALSE(serve::SameToken("", ""));
  // The value ends at the ";" and loses the space before it. The next check shows that a name must
  // match whole: "xtov_token" is another cookie although it ends the same way.
  EXPECT_EQ(serve::CookieValue("a=1; tov_token=xyz ; b=2", "tov_token"), "xyz");
  EXPECT_EQ(serve::CookieValue("xtov_token=1", "tov_token"), "");
  // Well-formed sequences of three and four bytes pass. Refused are overlong forms, a surrogate, a
  // code point past the end of Unicode, and control characters, including one that is written as a
  // valid two-byte sequence.
  const struct {
    std::string Bytes;
    bool Clean;
  } texts[] = {{"plain", true},         {"\xE2\x98\xBA", true},  {"\xC0\xAF", false},
               {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
               {"a\x1F", false},        {"\xC2\x85", false},     {"\xF0\x9F\x98\x80", true}};
  for (const auto& t : texts) EXPECT_EQ(serve::CleanUtf8(t.Bytes), t.Clean) << t.Bytes;
}

}  // namespace
}  // namespace serve_test
