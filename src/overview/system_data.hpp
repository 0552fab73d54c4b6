// What the whole-system screen shows, read from every node's files: a row per
// node, today's figures and the merged timeline. Each log is read from its end,
// a window at a time, never whole, so a log of any size costs the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/events.hpp"
#include "platform/clock.hpp"

namespace overview {

// What a node row says.
enum class NodeState { On, Idle, NoCalls, Problem };

struct NodeRow {
  int Number = 1;
  std::string Directory;  // native, ending in a separator
  NodeState State = NodeState::NoCalls;
  std::string Problem;  // Problem: what is wrong, in a few words
  std::string Name;     // on: the caller on now; idle: the last caller
  std::string Speed;    // on: "at 14400 baud" as the log says it; idle: the list's speed
  std::string When;     // on: the log-on time; idle: the day and time they left
  int CallsToday = 0;
  bool NewErrors = false;  // ERRORS.LOG has an entry newer than tov's start
};

// Today's figures of the whole BBS.
struct DayFigures {
  int Calls = 0, Callers = 0, NewUsers = 0, Messages = 0, Downloads = 0, Uploads = 0, Pages = 0,
      Errors = 0;
  std::array<int, 24> CallsByHour{};
};

// One timeline entry: the event and the text the timeline shows for it.
struct TimelineEntry {
  bbs::Event Event;
  std::string Text;
  // The log-on of the visit the event belongs to (YYYY-MM-DD, HH:MM); empty
  // outside a visit whose visit line was read.
  std::string VisitDate, VisitLogOn;
  std::string VisitLogOff;  // HH:MM of its log-off line; empty while the caller is on
};

struct SystemSnapshot {
  std::vector<NodeRow> Nodes;
  DayFigures Today;
  std::vector<TimelineEntry> Timeline;  // oldest first
  // What was read of each node's logs (in the order of Nodes) and of
  // NEWUSER.ASW, kept so that a change to one node's files reads that node alone.
  std::vector<std::vector<bbs::Event>> NodeEvents;
  std::vector<bbs::Event> NewUserEvents;
  std::string Day;  // YYYY-MM-DD: the day of the figures
  std::size_t TimelineLimit = 0;
};

// The moment tov started, as "YYYY-MM-DD HH:MM:SS", for the error mark.
inline std::string StartMoment;

// The moment as StartMoment writes it.
std::string MomentText(const platform::DateTime& at);

// The node directories: TOV.CFG's lines, or the system directory alone.
std::vector<NodeRow> NodeDirectories();

// Reads every node's files as they are now; `timelineLimit` entries at most
// are kept of each node (today's and the newest before them).
SystemSnapshot ReadSystem(const platform::DateTime& today, std::size_t timelineLimit);

// Reads again the nodes at these indexes of Nodes (and NEWUSER.ASW when asked),
// then makes the figures and the timeline again; a new day reads everything.
void ReadNodesAgain(SystemSnapshot& snapshot, const platform::DateTime& today,
                    const std::vector<std::size_t>& nodes, bool newUsers);

}  // namespace overview
