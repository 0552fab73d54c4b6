// The whole BBS on one screen: a row per node, today's figures with a bar of
// calls per hour, and the merged timeline of every node's events, followed live.
#pragma once

#include <functional>

#include "bbs/events.hpp"
#include "overview/system_data.hpp"

namespace overview {

// What Enter opens, given by the shell: a node's caller list, and the user
// view of the caller of a timeline event (its node's row given with it).
struct OverviewActions {
  std::function<void(const NodeRow& node)> OpenNode;
  std::function<void(const NodeRow& node, const TimelineEntry& entry)> OpenCaller;
};

// Shows the screen until Esc, then puts back the screen it was opened over.
void ShowOverview(const OverviewActions& actions);

}  // namespace overview
