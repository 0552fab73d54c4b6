#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "reports/reports.hpp"
#include "serve/serve.hpp"
#include "shell/command_line.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) {
  // Whatever still escapes must put a half-done rewrite back and the terminal with it.
  platform::EndEscapedExceptionsAsRuntimeErrors();
  reports::ServeCommand = serve::Serve;
  // A report's name as the first word prints that report, without a terminal.
  if (reports::IsReportCommand(argc, argv))
    return reports::RunReportCommand(argc, argv, stdout, stderr, platform::Now());
  shell::MoreUsage = reports::ReportsUsage();
  return shell::MainSequence(argc, argv);
}
