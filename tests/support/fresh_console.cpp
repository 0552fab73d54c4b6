/*
 * Puts globals of the platform, toolkit and shell back to fixed values, so what one test leaves in
 * them does not reach the next.
 */
#include "support/fresh_console.hpp"

#include <cstddef>

#include "platform/headless.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"

namespace support {

void FreshConsole(bool colourMode) {
  platform::test::Reset();
  screen::StartAttribute = 7;
  screen::ResetConsole();
  screen::ColourMode = colourMode;
  screen::TakeScreenSlots();
  screen::ScrollLockState = false;
  screen::ClockRedraw = false;
  screen::ClockMinute = 0;
  screen::ClockHourOfMonth = -1;
  screen::FileFound = false;
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The table counts months from 1: m = 3 takes months[2], "Mar", and element 0 is not written.
  for (std::size_t m = 1; m <= 12; ++m) screen::MonthNames[m] = months[m - 1];
  screen::SetDefaultColours();
  shell::DisplayMode = colourMode ? 3 : 7;
}

void FreshProgram(bool colourMode) {
  // Goes first, so that the DisplayMode FreshConsole sets from colourMode is the one that stands.
  shell::ResetProgramState();
  FreshConsole(colourMode);
}

}  // namespace support
