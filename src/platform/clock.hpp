// The system clock.
#pragma once

namespace platform {

struct DateTime {
  int Year = 0;  // four digits
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// The local date and time of day.
DateTime Now();

}  // namespace platform
