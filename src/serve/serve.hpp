// tov serve: the BBSes on a web page and a JSON API, read-only, live.
#pragma once

#include "reports/reports.hpp"

namespace serve {

// Runs the server the request asks for until SIGINT or SIGTERM; the exit status
// (UsageError for a listen address off the loopback without a token file, or a
// token file others may read).
int Serve(reports::Output& out, const reports::Request& request);

}  // namespace serve
