// What the activity reports share: a node's events read whole, the six counts
// added up and written, and the log's dates and times in each format.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "bbs/events.hpp"
#include "reports/output.hpp"

namespace reports {

// Adds the counts of one line or one visit to a total.
void AddCounts(bbs::VisitCounts& total, const bbs::VisitCounts& counts);

// The six counts as a JSON object (messages_entered, messages_deleted,
// downloads, uploads, private_uploads, sysop_pages).
nlohmann::json CountsJson(const bbs::VisitCounts& counts);

// The six counts as CSV fields and as the text columns' cells.
std::vector<std::string> CountsFields(const bbs::VisitCounts& counts);

// Reads a node's SYSTEM.LOG (its NodeDirectory set) whole, each event handed
// to take; with a caller, as a reading for that caller's visits (see
// EventReader::OnlyCaller). Printed; NotFound's status when it is missing (its
// line written unless quiet); a failed read ends with its code.
int ReadNodeLog(Output& out, int node, bool quiet, const bbs::TakeEvent& take,
                const std::string& onlyCaller = {});

// The nodes asked for: one, or every node of TOV.CFG whose directory is there
// (each then opened in turn by the caller with OpenNode). Printed or a status.
int NodesAsked(Output& out, int node, bool allNodes, std::vector<int>& nodes);

// Runs work(i) once for each i below count, on a bounded pool: at most the
// machine's hardware threads, the calling thread one of them (alone for a count
// of one, or where no thread can be started); returns when every one is done.
// The work must not touch the core's state (NodeDirectory and the like) nor
// write to the report.
void InParallel(std::size_t count, const std::function<void(std::size_t)>& work);

// A CSV row of any number of fields, each written as CsvRow writes a field.
std::string CsvRowOf(const std::vector<std::string>& fields);

// True for an empty text or a day written YYYY-MM-DD.
bool ValidDay(const std::string& day);

}  // namespace reports
