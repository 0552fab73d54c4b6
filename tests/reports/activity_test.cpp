// The activity reports on the small fixture BBS with two more nodes: one with a
// caller on now, one whose call ran past midnight and left no log-off line, and
// one whose directory is missing. Golden output in each format, the JSON parsed
// back, the CSV read by python3's csv module, and the statuses.
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "report_fixture.hpp"

namespace reports_test {
namespace {

class ActivityBbs : public ReportBbs {
 protected:
  void SetUp() override {
    ReportBbs::SetUp();
    NodeThree = System + "NODE3/";
    std::filesystem::create_directories(NodeThree);
    fixture::WriteFile(System + "TOV.CFG",
                       fixture::DosText({NodeOne, NodeTwo, NodeThree, System + "NODE4/"}));
    // Node 2: CLARA's call is on the list; ZED called today and is on now.
    fixture::WriteFile(NodeTwo + "SYSTEM.LOG",
                       fixture::DosText({Stars(), "15-Mar-94 09:00  CLARA online at 9600 baud",
                                         Stars(), "01-Jun-26 11:40  ZED online at 2400 baud",
                                         "01-Jun-26 11:45  Download: X.ZIP (3 KB)"}) +
                           "01-Jun-26 11:4");  // a line the BBS is still writing
    // Node 3: the call began the day before the record's date, logged a minute early.
    fixture::WriteFile(NodeThree + "SLCALLER.BBS",
                       fixture::CallerFileBytes({{"DORA", 2400, "06-01-26", "23:55", "00:10"}}));
    fixture::WriteFile(NodeThree + "SYSTEM.LOG",
                       fixture::DosText({Stars(), "31-May-26 23:54  DORA online at 2400 baud",
                                         "01-Jun-26 00:05  Upload: Y.ZIP (1 KB)"}));
  }
  std::string NodeThree;
};

struct GoldenCase {
  std::vector<std::string> Args;  // the system directory is added at the end
  const char* Expected;
};

const GoldenCase GoldenCases[] = {
    {{"nodes"},
     R"golden(Node  State    Name                                 Date       Time   Speed                 Today
   1  off      BOB, "THE" BUILDER                   15-Mar-94  10:30  at 14400 baud            0
   2  on       ZED                                  01-Jun-26  11:40  at 2400 baud             1
   3  off      DORA                                 06-01-26   00:10  at 2400 baud             0
   4  unknown                                                                                  ?
)golden"},
    {{"nodes", "--format", "csv"},
     "node,state,name,date,date_text,time,time_text,speed_text,calls_today\r\n"
     "1,off,\"BOB, \"\"THE\"\" BUILDER\",1994-03-15,15-Mar-94,10:30,10:30,at 14400 baud,0\r\n"
     "2,on,ZED,2026-06-01,01-Jun-26,11:40,11:40,at 2400 baud,1\r\n"
     "3,off,DORA,2026-06-01,06-01-26,00:10,00:10,at 2400 baud,0\r\n"
     "4,unknown,,,,,,,\r\n"},
    {{"nodes", "--format", "json"},
     R"golden({"nodes":[{"calls_today":0,"date":"1994-03-15","date_text":"15-Mar-94","name":"BOB, \"THE\" BUILDER","node":1,"speed_text":"at 14400 baud","state":"off","time":"10:30","time_text":"10:30"},{"calls_today":1,"date":"2026-06-01","date_text":"01-Jun-26","name":"ZED","node":2,"speed_text":"at 2400 baud","state":"on","time":"11:40","time_text":"11:40"},{"calls_today":0,"date":"2026-06-01","date_text":"06-01-26","name":"DORA","node":3,"speed_text":"at 2400 baud","state":"off","time":"00:10","time_text":"00:10"},{"calls_today":null,"date":null,"date_text":"","name":null,"node":4,"speed_text":"","state":"unknown","time":null,"time_text":""}]}
)golden"},
    {{"history", "BOB, \"THE\" BUILDER"},
     R"golden(Node  Date       LogOn  LogOff  Msgs   Del  Down    Up   Pvt Pages
   1  15-Mar-94  10:00  10:30      1     0     1     0     0     0
Total                              1     0     1     0     0     0
1 visit
First call: 15-Mar-94 10:00 on node 1
Last call: 15-Mar-94 10:00 on node 1
)golden"},
    {{"history", "DORA", "--all-nodes", "--format", "csv"},
     "node,date,date_text,log_on,log_off,messages_entered,messages_deleted,downloads,uploads,"
     "private_uploads,sysop_pages\r\n"
     "3,2026-05-31,31-May-26,23:54,,0,0,0,1,0,0\r\n"},
    {{"history", "MARA QUILL", "--format", "json"},
     R"golden({"first_call":{"date":"1994-03-14","date_text":"14-Mar-94","log_on":"08:00","log_on_text":"08:00","node":1},"last_call":{"date":"1994-03-14","date_text":"14-Mar-94","log_on":"08:00","log_on_text":"08:00","node":1},"name":"MARA QUILL","total":{"counts":{"downloads":0,"messages_deleted":0,"messages_entered":0,"private_uploads":0,"sysop_pages":0,"uploads":0},"visits":1},"visits":[{"counts":{"downloads":0,"messages_deleted":0,"messages_entered":0,"private_uploads":0,"sysop_pages":0,"uploads":0},"date":"1994-03-14","date_text":"14-Mar-94","log_off":"08:20","log_off_date":"1994-03-14","log_off_text":"08:20","log_on":"08:00","log_on_text":"08:00","node":1,"speed_text":"at the local console"}]}
)golden"},
    // New users from NEWUSER.ASW, errors from ERRORS.LOG, minutes from log-on
    // to log-off line (CLARA's call has none; the call on now has none yet).
    {{"stats", "--all-nodes"},
     R"golden(Period       Calls Callers     New    Msgs    Down      Up     Pvt   Pages  Errors Minutes
1994-03-02       0       0       0       0       0       0       0       0       1       0
1994-03-11       0       0       0       0       0       0       0       0       1       0
1994-03-14       1       1       0       0       0       0       0       0       0      20
1994-03-15       2       2       2       1       1       0       0       0       0      30
2026-05-31       1       1       0       0       0       0       0       0       0       0
2026-06-01       1       1       0       0       1       1       0       0       0       0
)golden"},
    {{"stats", "--by", "node", "--all-nodes", "--format", "csv"},
     "node,calls,callers,new_users,messages_entered,downloads,uploads,private_uploads,sysop_pages,"
     "errors,minutes_online\r\n"
     "1,2,2,0,1,1,0,0,0,2,50\r\n"
     "2,2,2,0,0,1,0,0,0,0,0\r\n"
     "3,1,1,0,0,0,1,0,0,0,0\r\n"},
    {{"stats", "--by", "hour", "--since", "2026-05-31", "--all-nodes", "--format", "json"},
     R"golden([{"callers":1,"calls":1,"downloads":0,"errors":0,"messages_entered":0,"minutes_online":0,"new_users":0,"period":"2026-05-31 23","private_uploads":0,"sysop_pages":0,"uploads":0},{"callers":0,"calls":0,"downloads":0,"errors":0,"messages_entered":0,"minutes_online":0,"new_users":0,"period":"2026-06-01 00","private_uploads":0,"sysop_pages":0,"uploads":1},{"callers":1,"calls":1,"downloads":1,"errors":0,"messages_entered":0,"minutes_online":0,"new_users":0,"period":"2026-06-01 11","private_uploads":0,"sysop_pages":0,"uploads":0}]
)golden"},
    {{"stats", "--node", "2", "--until", "1994-12-31"},
     R"golden(Period       Calls Callers     New    Msgs    Down      Up     Pvt   Pages  Errors Minutes
1994-03-15       1       1       2       0       0       0       0       0       0       0
)golden"},
    // Merged by date and time; an event of NEWUSER.ASW is of node 0.
    {{"events", "--all-nodes", "--kind", "logon,logoff,download,error,new_user"},
     R"golden(   1  1994-03-02 02:14  error            Version : Tarnwick 2.10, node 1
   1  1994-03-11 23:02  error            Version : Tarnwick 2.10, node 1
   1  1994-03-14 08:00  logon            [MARA QUILL] 14-Mar-94 08:00  MARA QUILL online at the local console
   1  1994-03-14 08:20  logoff           [MARA QUILL] 14-Mar-94 08:20  MARA QUILL offline
   0  1994-03-15 ?      new_user         [BOB, "THE" BUILDER] ** BOB, "THE" BUILDER answered 15-Mar-94
   0  1994-03-15 ?      new_user         [ADA LOVELACE] ** ADA LOVELACE answered 15-Mar-94
   2  1994-03-15 09:00  logon            [CLARA] 15-Mar-94 09:00  CLARA online at 9600 baud
   1  1994-03-15 10:00  logon            [BOB, "THE" BUILDER] 15-Mar-94 10:00  BOB, "THE" BUILDER online at 14400 baud
   1  1994-03-15 10:09  download         [BOB, "THE" BUILDER] 15-Mar-94 10:09  Download: TIDES.ZIP
   1  1994-03-15 10:30  logoff           [BOB, "THE" BUILDER] 15-Mar-94 10:30  BOB, "THE" BUILDER offline
   3  2026-05-31 23:54  logon            [DORA] 31-May-26 23:54  DORA online at 2400 baud
   2  2026-06-01 11:40  logon            [ZED] 01-Jun-26 11:40  ZED online at 2400 baud
   2  2026-06-01 11:45  download         [ZED] 01-Jun-26 11:45  Download: X.ZIP (3 KB)
)golden"},
    {{"events", "--kind", "message_entered,download", "--format", "csv"},
     "node,kind,date,date_text,time,time_text,caller,line,speed_text,file,size_text,message,"
     "module\r\n"
     "1,message_entered,1994-03-15,15-Mar-94,10:05,10:05,\"BOB, \"\"THE\"\" BUILDER\",15-Mar-94 "
     "10:05  "
     "Message #12 entered in area 1,,,,,\r\n"
     "1,download,1994-03-15,15-Mar-94,10:09,10:09,\"BOB, \"\"THE\"\" BUILDER\",15-Mar-94 10:09  "
     "Download: TIDES.ZIP,,TIDES.ZIP,,,\r\n"},
    {{"events", "--node", "3", "--format", "jsonl"},
     R"golden({"caller":null,"date":null,"date_text":"","kind":"other","line":"****************************************","node":3,"time":null,"time_text":""}
{"caller":"BOB, \"THE\" BUILDER","date":"1994-03-15","date_text":"15-Mar-94","kind":"new_user","line":"** BOB, \"THE\" BUILDER answered 15-Mar-94","node":0,"time":null,"time_text":""}
{"caller":"ADA LOVELACE","date":"1994-03-15","date_text":"15-Mar-94","kind":"new_user","line":"** ADA LOVELACE answered 15-Mar-94","node":0,"time":null,"time_text":""}
{"caller":"DORA","date":"2026-05-31","date_text":"31-May-26","kind":"logon","line":"31-May-26 23:54  DORA online at 2400 baud","node":3,"speed_text":"at 2400 baud","time":"23:54","time_text":"23:54"}
{"caller":"DORA","date":"2026-06-01","date_text":"01-Jun-26","file":"Y.ZIP","kind":"upload","line":"01-Jun-26 00:05  Upload: Y.ZIP (1 KB)","node":3,"size_text":"1 KB","time":"00:05","time_text":"00:05"}
)golden"},
    // The line node 2's BBS is still writing is not shown.
    {{"events", "--node", "2", "--since", "2026-06-01", "--format", "json"},
     R"golden({"events":[
{"caller":"ZED","date":"2026-06-01","date_text":"01-Jun-26","kind":"logon","line":"01-Jun-26 11:40  ZED online at 2400 baud","node":2,"speed_text":"at 2400 baud","time":"11:40","time_text":"11:40"},
{"caller":"ZED","date":"2026-06-01","date_text":"01-Jun-26","file":"X.ZIP","kind":"download","line":"01-Jun-26 11:45  Download: X.ZIP (3 KB)","node":2,"size_text":"3 KB","time":"11:45","time_text":"11:45"}
]}
)golden"},
};

TEST_F(ActivityBbs, EveryActivityReportPrintsItsGoldenOutput) {
  const auto before = Tree(Root);
  for (const GoldenCase& c : GoldenCases) {
    std::vector<std::string> args = c.Args;
    args.push_back(System);
    std::string shown;
    for (const std::string& arg : c.Args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, c.Expected);
  }
  EXPECT_TRUE(Tree(Root) == before) << "a report changed a file of the BBS";
}

// What JSON and CSV readers get back agrees with the text the BBS wrote.
TEST_F(ActivityBbs, ReadersGetTheNodesAndTheVisitsBack) {
  const auto nodes = nlohmann::json::parse(RunTov({"nodes", "--format", "json", System}).Out);
  ASSERT_EQ(nodes["nodes"].size(), 4u);
  EXPECT_EQ(nodes["nodes"][0]["name"], "BOB, \"THE\" BUILDER");
  EXPECT_EQ(nodes["nodes"][1]["state"], "on");
  EXPECT_TRUE(nodes["nodes"][3]["calls_today"].is_null());
  const auto rows = CsvReadBack(RunTov({"nodes", "--format", "csv", System}).Out, Root);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][2], "BOB, \"THE\" BUILDER");
  EXPECT_EQ(rows[2][1], "on");

  const auto history = nlohmann::json::parse(
      RunTov({"history", "DORA", "--all-nodes", "--format", "json", System}).Out);
  ASSERT_EQ(history["visits"].size(), 1u);
  EXPECT_EQ(history["visits"][0]["node"], 3);
  EXPECT_TRUE(history["visits"][0]["log_off"].is_null());
  EXPECT_EQ(history["total"]["counts"]["uploads"], 1);
  const auto visits =
      CsvReadBack(RunTov({"history", "BOB, \"THE\" BUILDER", "--format", "csv", System}).Out, Root);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[1][5], "1");  // messages entered
  EXPECT_EQ(visits[1][7], "1");  // downloads

  // The same calls and uploads, counted by day or by node.
  const auto days =
      nlohmann::json::parse(RunTov({"stats", "--all-nodes", "--format", "json", System}).Out);
  const auto byNode = CsvReadBack(
      RunTov({"stats", "--all-nodes", "--by", "node", "--format", "csv", System}).Out, Root);
  std::uint64_t dayCalls = 0, nodeCalls = 0, dayUploads = 0, nodeUploads = 0;
  for (const auto& day : days) {
    dayCalls += day["calls"].get<std::uint64_t>();
    dayUploads += day["uploads"].get<std::uint64_t>();
  }
  for (std::size_t row = 1; row < byNode.size(); ++row) {
    nodeCalls += std::stoull(byNode[row][1]);
    nodeUploads += std::stoull(byNode[row][6]);
  }
  EXPECT_EQ(dayCalls, 5u);
  EXPECT_EQ(nodeCalls, dayCalls);
  EXPECT_EQ(nodeUploads, dayUploads);

  // Every JSON Lines line is a document of its own; the CSV has a row per event.
  const std::string lines = RunTov({"events", "--all-nodes", "--format", "jsonl", System}).Out;
  const auto all =
      nlohmann::json::parse(RunTov({"events", "--all-nodes", "--format", "json", System}).Out);
  std::size_t count = 0;
  for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_EQ(nlohmann::json::parse(lines.substr(at, end - at)), all["events"][count++]);
  EXPECT_EQ(count, all["events"].size());
  const auto events =
      CsvReadBack(RunTov({"events", "--all-nodes", "--format", "csv", System}).Out, Root);
  EXPECT_EQ(events.size(), count + 1);
}

// The JSON records of several files are made as they are read and wait in
// their queues as records; the text report's events wait as events. Both merge
// in one order: by date and time, equal moments in the order of the files
// (node 1 before node 3), an unstamped line behind the line before it, a new
// user's day without a time before that day's times.
TEST_F(ActivityBbs, JsonEventsMergeInTheOrderOfTheTextReport) {
  fixture::WriteFile(
      NodeThree + "SYSTEM.LOG",
      fixture::DosText({Stars(), "14-Mar-94 08:00  ADA online at 2400 baud",
                        "a line without its stamp", "15-Mar-94 10:05  Read 2",
                        "15-Mar-94 ?  a time that is none", "15-Mar-94 10:30  ADA offline"}));
  auto moments = [](const std::string& text, bool json) {
    std::vector<std::string> all;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      if (!json) {
        all.push_back(line.substr(0, 39));  // node, date, time, kind
        continue;
      }
      const auto e = nlohmann::json::parse(line);
      auto orNone = [](const nlohmann::json& v) {
        return v.is_null() ? std::string("?") : v.get<std::string>().substr(0, 5);
      };
      std::string row = std::to_string(e["node"].get<int>());
      row.insert(0, 4 - row.size(), ' ');
      std::string date = e["date"].is_null() ? "?" : e["date"].get<std::string>();
      std::string time = orNone(e["time"]), kind = e["kind"];
      row += "  " + date + std::string(10 - date.size(), ' ') + " " + time +
             std::string(5 - time.size(), ' ') + "  " + kind + std::string(15 - kind.size(), ' ');
      all.push_back(row);
    }
    return all;
  };
  const auto text = moments(RunTov({"events", "--all-nodes", System}).Out, false);
  const auto json =
      moments(RunTov({"events", "--all-nodes", "--format", "jsonl", System}).Out, true);
  EXPECT_EQ(json, text);
  // The ties and the lines without a time are there to be ordered.
  EXPECT_NE(std::find(text.begin(), text.end(), "   3  1994-03-14 08:00  logon          "),
            text.end());
  EXPECT_NE(std::find(text.begin(), text.end(), "   0  1994-03-15 ?      new_user       "),
            text.end());
  EXPECT_GT(text.size(), 15u);
}

// The events' JSON is written by hand for speed: byte for byte what nlohmann
// writes of the same values, for quotes, backslashes, control and PC bytes.
TEST_F(ActivityBbs, EventJsonIsWhatNlohmannWritesOfIt) {
  fixture::WriteFile(
      NodeThree + "SYSTEM.LOG",
      fixture::DosText({Stars(), "31-May-26 23:54  \"Q\\\x01\x7f\xe9\x82 online at 2400 baud",
                        "01-Jun-26 00:05  Upload: \"A\\B\".ZIP (\x9b KB)"}));
  const std::string lines = RunTov({"events", "--node", "3", "--format", "jsonl", System}).Out;
  std::size_t count = 0;
  for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = lines.substr(at, end - at);
    EXPECT_EQ(nlohmann::json::parse(line).dump(), line);
    ++count;
  }
  EXPECT_EQ(count, 5u);  // the opening line, two new users, the log-on, the upload
  const std::size_t logonAt = lines.find("{\"caller\":\"\\\"Q");
  ASSERT_NE(logonAt, std::string::npos);
  const auto logon =
      nlohmann::json::parse(lines.substr(logonAt, lines.find('\n', logonAt) - logonAt));
  EXPECT_EQ(logon["caller"], reports::Utf8("\"Q\\\x01\x7f\xe9\x82"));
  EXPECT_EQ(logon["kind"], "logon");
}

struct StatusCase {
  std::vector<std::string> Args;
  int Status;
  const char* Error;
};

TEST_F(ActivityBbs, ActivityReportsEndWithTheirStatuses) {
  const StatusCase cases[] = {
      {{"history", "NOBODY"},
       reports::NothingToReport,
       "tov: no visit of NOBODY in SYSTEM.LOG of node 1\n"},
      {{"history", "NOBODY", "--all-nodes"},
       reports::NothingToReport,
       "tov: no visit of NOBODY in SYSTEM.LOG of any node\n"},
      {{"history", ""}, reports::UsageError, nullptr},
      {{"history", "X", "--node", "2", "--all-nodes"}, reports::UsageError, nullptr},
      {{"nodes", "--cp437", "--format", "json"}, reports::UsageError, nullptr},
      {{"stats", "--since", "1994-02-30"}, reports::UsageError, nullptr},
      {{"stats", "--by", "week"}, reports::UsageError, nullptr},
      {{"events", "--kind", "logon,lunch"}, reports::UsageError, nullptr},
      {{"events", "--kind", "logon,,upload"},
       reports::UsageError,
       "tov events: --kind: an empty kind between commas; see tov events --help\n"},
      {{"stats", "--since", "1994-03-16", "--until", "1994-03-14"},
       reports::UsageError,
       "tov stats: --until 1994-03-14 is before --since 1994-03-16; see tov stats --help\n"},
      {{"stats", "--format", "jsonl"}, reports::UsageError, nullptr},
      {{"answers", "X", "--format", "ansi"}, reports::UsageError, nullptr},
      {{"watch"}, reports::UsageError, nullptr},  // no --exec
      {{"watch", "--exec", "true", "--format", "json"}, reports::UsageError, nullptr},
      {{"watch", "--exec", "true", "--on", "logon,lunch"},
       reports::UsageError,
       "tov watch: --on: no such kind: lunch; see tov watch --help\n"},
      {{"watch", "--exec", "true", "--timeout", "0"}, reports::UsageError, nullptr},
      {{"watch", "--exec", "true", "--queue", "0"}, reports::UsageError, nullptr},
      {{"watch", "--exec", "true", "--queue", "99999999999"},
       reports::UsageError,
       "tov watch: --queue 99999999999: not a number, or out of range; see tov watch --help\n"},
      {{"watch", "--exec", "true", "--timeout", "soon"},
       reports::UsageError,
       "tov watch: --timeout soon: not a number, or out of range; see tov watch --help\n"},
      {{"watch", "--exec", "true", "--exec", "false"},
       reports::UsageError,
       "tov watch: --exec: given more than once; see tov watch --help\n"},
      {{"watch", "--exec", "true", "--format", "json", "DIR"},
       reports::UsageError,
       "tov watch: --format: tov watch prints no report (its commands do); see tov watch --help\n"},
      {{"watch", "--exec", "true", "--bogus", "x"},
       reports::UsageError,
       "tov watch: --bogus: no such option; see tov watch --help\n"},
      {{"watch", "--exec", "true", "ONE", "TWO"},
       reports::UsageError,
       "tov watch: TWO: one directory only; see tov watch --help\n"},
      {{"watch", "--exec", "true", "--on", ""},
       reports::UsageError,
       "tov watch: --on: an empty kind; see tov watch --help\n"},
      {{"events", "--kind", ""},
       reports::UsageError,
       "tov events: --kind: an empty kind; see tov events --help\n"},
      {{"callers", "--title", "Tides"},
       reports::UsageError,
       "tov callers: --title, --author and --group are for --format ansi only; see tov callers "
       "--help\n"},
  };
  for (const StatusCase& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back(System);
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    EXPECT_EQ(result.Out, "");
    if (c.Error) {
      EXPECT_EQ(result.Err, c.Error);
    }
  }
}

// Days with nothing in them are a report too, as an empty list is: the empty
// document in every format, status 0, no word on standard error.
TEST_F(ActivityBbs, NothingInTheDaysAskedIsTheEmptyDocument) {
  for (const char* report : {"stats", "events"}) {
    for (const char* format : {"text", "csv", "json", "jsonl"}) {
      if (std::string(report) == "stats" && std::string(format) == "jsonl") continue;
      SCOPED_TRACE(std::string(report) + " " + format);
      const RunResult result =
          RunTov({report, "--since", "2030-01-01", "--format", format, System});
      EXPECT_EQ(result.Status, 0) << result.Err;
      EXPECT_EQ(result.Err, "");
      const std::string f = format;
      if (f == "json") {
        const auto document = nlohmann::json::parse(result.Out);
        const auto& list = std::string(report) == "stats" ? document : document["events"];
        EXPECT_TRUE(list.is_array() && list.empty()) << result.Out;
      } else if (f == "jsonl" || (f == "text" && std::string(report) == "events")) {
        EXPECT_EQ(result.Out, "");  // a line an event, and no header
      } else {
        EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 1) << result.Out;
      }
    }
  }
}

// Nodes read side by side, each adding its periods to the whole in parts of a
// few thousand callers: the distinct callers of a day are those of all nodes
// together, counted once, however the parts fell.
TEST_F(ActivityBbs, StatsOfManyCallersOnManyNodesCountEachCallerOnce) {
  const std::string system = Root + "/MANY/";
  constexpr int Nodes = 3, Calls = 5000;
  std::vector<std::string> directories;
  for (int node = 1; node <= Nodes; ++node) {
    const std::string directory = system + "N" + std::to_string(node) + "/";
    std::filesystem::create_directories(directory);
    directories.push_back(directory);
    std::vector<std::string> lines;
    for (int call = 0; call < Calls; ++call) {  // node n: callers 2000n to 2000n + 4999
      lines.push_back(Stars());
      lines.push_back("14-Mar-94 1" + std::to_string(call % 2) + ":00  C" +
                      std::to_string(2000 * node + call) + " online at 2400 baud");
    }
    fixture::WriteFile(directory + "SYSTEM.LOG", fixture::DosText(lines));
  }
  fixture::WriteFile(system + "TOV.CFG", fixture::DosText(directories));
  struct Case {
    std::vector<std::string> Args;
    std::string Rows;  // after the head, the first three fields of each row
  };
  const Case cases[] = {
      {{"--by", "day"}, "1994-03-14,15000,9000\r\n"},
      {{"--by", "hour"}, "1994-03-14 10,7500,4500\r\n1994-03-14 11,7500,4500\r\n"},
      {{"--by", "node"}, "1,5000,5000\r\n2,5000,5000\r\n3,5000,5000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    std::vector<std::string> args = {"stats", "--all-nodes", "--format", "csv"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back(system);
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    std::string rows;
    std::istringstream lines(result.Out);
    std::string line;
    std::getline(lines, line);  // the head
    while (std::getline(lines, line)) {
      std::size_t comma = 0;
      for (int field = 0; field < 3; ++field) comma = line.find(',', comma + 1);
      rows += line.substr(0, comma) + "\r\n";
    }
    EXPECT_EQ(rows, c.Rows) << result.Out;
  }
}

// tov nodes reads a log from its end, but a byte 26 further up ends its text
// there: the newest call is the last one before it, not one in the bytes after.
TEST_F(ActivityBbs, NodesSeeNoCallAfterAByte26FarUpTheLog) {
  const std::string node = Root + "/TAIL/";
  std::filesystem::create_directories(node);
  // The calls are of days before today: the first window from the end is enough.
  std::vector<std::string> filler(4000, "31-May-26 11:41  Read 1 messages in area 1");
  fixture::WriteFile(node + "SYSTEM.LOG",
                     fixture::DosText({Stars(), "30-May-26 10:00  DORA online at 2400 baud"}) +
                         "\x1a" + fixture::DosText(filler) +
                         fixture::DosText({Stars(), "31-May-26 23:54  ZED online at 2400 baud"}));
  const RunResult result = RunTov({"nodes", "--format", "json", node});
  EXPECT_EQ(result.Status, 0) << result.Err;
  const auto document = nlohmann::json::parse(result.Out);
  EXPECT_EQ(document["nodes"][0]["name"], "DORA") << result.Out;
  EXPECT_EQ(document["nodes"][0]["state"], "on") << result.Out;
}

// A directory with no BBS in it (a single node, or nodes of TOV.CFG that hold
// neither SLCALLER.BBS nor SYSTEM.LOG): the activity reports say so as the
// others do, with status 1 and nothing on standard output.
TEST_F(ActivityBbs, ADirectoryWithNoBbsIsToldAsTheOtherReportsTellIt) {
  const std::string empty = Root + "/EMPTY/", nodes = Root + "/NODES/";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(nodes + "N1");
  std::filesystem::create_directories(nodes + "N2");
  fixture::WriteFile(nodes + "TOV.CFG", fixture::DosText({nodes + "N1", nodes + "N2"}));
  struct Case {
    std::vector<std::string> Args;
    std::string Said;
  };
  const Case cases[] = {
      {{"nodes", empty}, "tov: SYSTEM.LOG not found: " + empty + "SYSTEM.LOG\n"},
      {{"nodes", "--format", "json", nodes}, "tov: no SYSTEM.LOG on any node\n"},
      {{"stats", empty}, "tov: SYSTEM.LOG not found: " + empty + "SYSTEM.LOG\n"},
      {{"events", empty}, "tov: SYSTEM.LOG not found: " + empty + "SYSTEM.LOG\n"},
      {{"events", "--all-nodes", nodes}, "tov: no SYSTEM.LOG on any node\n"},
      {{"stats", "--all-nodes", nodes}, "tov: no SYSTEM.LOG on any node\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const RunResult result = RunTov(c.Args);
    EXPECT_EQ(result.Status, reports::NothingToReport);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, c.Said);
  }
}

// --kind given again adds its kinds to those given before, with or without
// commas: the same events as one --kind of them all.
TEST_F(ActivityBbs, KindGivenAgainAddsItsKinds) {
  using Args = std::vector<std::string>;
  struct Case {
    Args Repeated, Once;
  };
  const Case cases[] = {
      {{"--kind", "logon", "--kind", "download"}, {"--kind", "logon,download"}},
      {{"--kind", "logon,logoff", "--kind", "error", "--kind", "new_user"},
       {"--kind", "logon,logoff,error,new_user"}},
      {{"--kind", "upload", "--kind", "upload"}, {"--kind", "upload"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Repeated));
    auto run = [&](const Args& kinds) {
      Args args = {"events", "--all-nodes", "--format", "csv"};
      args.insert(args.end(), kinds.begin(), kinds.end());
      args.push_back(System);
      return RunTov(args);
    };
    const RunResult repeated = run(c.Repeated), once = run(c.Once);
    EXPECT_EQ(repeated.Status, 0) << repeated.Err;
    EXPECT_EQ(repeated.Err, "");
    EXPECT_EQ(repeated.Out, once.Out);
    EXPECT_GT(std::count(once.Out.begin(), once.Out.end(), '\n'), 1) << once.Out;
  }
  // A kind given again is read as strictly as the first.
  const RunResult wrong = RunTov({"events", "--kind", "logon", "--kind", "lunch", System});
  EXPECT_EQ(wrong.Status, reports::UsageError);
  EXPECT_EQ(wrong.Err, "tov events: --kind: no such kind: lunch; see tov events --help\n");
  const RunResult empty = RunTov({"events", "--kind", "logon", "--kind", "", System});
  EXPECT_EQ(empty.Status, reports::UsageError);
  EXPECT_EQ(empty.Err, "tov events: --kind: an empty kind between commas; see tov events --help\n");
}

// NEWUSER.ASW may hold its answers in any order (the demo writes it newest
// first): its events are merged by date and time as the logs' are.
TEST_F(ActivityBbs, NewUsersWrittenNewestFirstAreMergedInDateOrder) {
  fixture::WriteFile(
      System + "NEWUSER.ASW",
      fixture::DosText({"** ZED answered 01-Jun-26 11:39", "** DORA answered 31-May-26",
                        "** CLARA answered 15-Mar-94 08:59"}));
  const RunResult result = RunTov({"events", "--all-nodes", "--kind", "logon,new_user", System});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(
      result.Out,
      R"golden(   1  1994-03-14 08:00  logon            [MARA QUILL] 14-Mar-94 08:00  MARA QUILL online at the local console
   0  1994-03-15 08:59  new_user         [CLARA] ** CLARA answered 15-Mar-94 08:59
   2  1994-03-15 09:00  logon            [CLARA] 15-Mar-94 09:00  CLARA online at 9600 baud
   1  1994-03-15 10:00  logon            [BOB, "THE" BUILDER] 15-Mar-94 10:00  BOB, "THE" BUILDER online at 14400 baud
   0  2026-05-31 ?      new_user         [DORA] ** DORA answered 31-May-26
   3  2026-05-31 23:54  logon            [DORA] 31-May-26 23:54  DORA online at 2400 baud
   0  2026-06-01 11:39  new_user         [ZED] ** ZED answered 01-Jun-26 11:39
   2  2026-06-01 11:40  logon            [ZED] 01-Jun-26 11:40  ZED online at 2400 baud
)golden");
}

// A FIFO or a directory in the place of ERRORS.LOG or NEWUSER.ASW ends the
// events with run-time error 5, as the other reports end (--follow too, at its start).
TEST_F(ActivityBbs, EventsOfAFileThatIsNoRegularFileEndWithError5) {
  struct Case {
    std::string File;
    bool Fifo;
  };
  for (const Case& c : {Case{NodeOne + "ERRORS.LOG", true}, Case{System + "NEWUSER.ASW", false}}) {
    for (const bool follow : {false, true}) {
      SCOPED_TRACE(c.File + (follow ? " --follow" : ""));
      std::filesystem::remove(c.File);
      if (c.Fifo)
        ASSERT_EQ(mkfifo(c.File.c_str(), 0600), 0);
      else
        std::filesystem::create_directory(c.File);
      std::vector<std::string> args = {"events", System};
      if (follow) args.insert(args.begin() + 1, "--follow");
      const RunResult result = RunTov(args);
      EXPECT_EQ(result.Status, 5);
      EXPECT_EQ(result.Out, "");
      EXPECT_NE(result.Err.find("run-time error 5: opening " + c.File), std::string::npos)
          << result.Err;
      std::filesystem::remove(c.File);
    }
  }
}

}  // namespace
}  // namespace reports_test
