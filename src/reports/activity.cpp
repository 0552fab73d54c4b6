/*
 * Reads a node's log as a stream of events, works out which nodes a report covers, and turns
 * counts and days into report form. A reader is built on the log file and each event goes to the
 * caller's callback, where AddCounts can sum the counts for CountsJson or CountsFields to write.
 * Failures come back as a status from Fail. InParallel keeps its state in locals that its threads
 * share by reference, so it joins them before returning.
 */
#include "reports/activity.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "bbs/state.hpp"
#include "bbs/user_facts.hpp"
#include "reports/place.hpp"

namespace reports {
namespace {

constexpr const char* LogFile = "SYSTEM.LOG";

}  // namespace

void AddCounts(bbs::VisitCounts& total, const bbs::VisitCounts& counts) {
  total.MessagesEntered += counts.MessagesEntered;
  total.MessagesDeleted += counts.MessagesDeleted;
  total.Downloads += counts.Downloads;
  total.Uploads += counts.Uploads;
  total.PrivateUploads += counts.PrivateUploads;
  total.SysopPages += counts.SysopPages;
}

nlohmann::json CountsJson(const bbs::VisitCounts& c) {
  return {{"messages_entered", c.MessagesEntered},
          {"messages_deleted", c.MessagesDeleted},
          {"downloads", c.Downloads},
          {"uploads", c.Uploads},
          {"private_uploads", c.PrivateUploads},
          {"sysop_pages", c.SysopPages}};
}

// CSV columns go by position, so this order must stay in step with the headings.
std::vector<std::string> CountsFields(const bbs::VisitCounts& c) {
  return {std::to_string(c.MessagesEntered), std::to_string(c.MessagesDeleted),
          std::to_string(c.Downloads),       std::to_string(c.Uploads),
          std::to_string(c.PrivateUploads),  std::to_string(c.SysopPages)};
}

int ReadNodeLog(Output& out, int node, bool quiet, const bbs::TakeEvent& take,
                const std::string& onlyCaller) {
  // The path does not depend on the node argument, so that node's directory must be set
  // beforehand.
  const std::string file = bbs::NodeFile(LogFile);
  if (!CheckFile(file).Found) {
    if (!quiet) return NotFound(out, LogFile, file);
    // Even when quiet, a log that is there but refuses to open is a failure, not an empty result.
    if (const bbs::FileFailure refusal = OpenRefusal(file)) return Fail(out, refusal);
    return NothingToReport;
  }
  bbs::EventReader reader =
      bbs::MakeEventReader(bbs::EventSource::SystemLog, node, file, out.Today);
  reader.OnlyCaller = onlyCaller;
  if (const bbs::FileFailure failure = bbs::ReadOnEvents(reader, take)) return Fail(out, failure);
  bbs::EndOpenEntry(reader, take);
  return Printed;
}

int NodesAsked(Output& out, int node, bool allNodes, std::vector<int>& nodes) {
  if (!allNodes) {
    nodes = {node};
    return Printed;
  }
  bbs::FileFailure failure;
  nodes = NodeNumbers(failure);
  if (failure) return Fail(out, failure);
  return Printed;
}

void InParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic increment gives each index to one thread only.
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // hardware_concurrency may return 0, hence the floor of 1. Three items on eight cores give three
  // threads: two in the pool and the caller.
  const std::size_t threads =
      std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those there (and this one) do the rest
    }
  }
  worker();
  for (std::thread& thread : pool) thread.join();
}

std::string CsvRowOf(const std::vector<std::string>& fields) {
  std::string row;
  for (const std::string& field : fields) {
    // Comparing addresses, not texts, finds the first field: a, empty, b gives a,,b.
    if (&field != &fields.front()) row += ',';
    if (field.empty()) continue;  // a row of one empty field is written "" to be a row at all
    std::string cell = CsvRow({field});
    cell.resize(cell.size() - 2);  // its CR LF
    row += cell;
  }
  return row + "\r\n";
}

bool ValidDay(const std::string& day) {
  if (day.empty()) return true;
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  // With digits assured here, std::stoi below cannot throw.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (day[i] < '0' || day[i] > '9') return false;
  // The same day as the files' dates give it, so a comparison of texts orders days.
  const std::string asFiles = day.substr(5, 2) + "-" + day.substr(8, 2) + "-" + day.substr(2, 2);
  // 2024-03-05 becomes 03-05-24, which lacks the century, so 2024-12-31 goes along to supply it.
  const platform::DateTime century{std::stoi(day.substr(0, 4)), 12, 31, 0, 0, 0};
  return bbs::IsoDate(asFiles, century) == day;
}

}  // namespace reports
