/*
 * Formats a time point as local time with milliseconds and UTC offset.
 */
#include "LocalTime.h"

#include <cstdio>
#include <ctime>

namespace cli {

std::string LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm
  char text[48];
  // A zone of "+0530" is split after three characters into "+05:30". Before 1970 the remainder is
  // negative, so -250 becomes 750.
  std::snprintf(text, sizeof text, "%s.%03d%.3s:%s", date, static_cast<int>(ms < 0 ? ms + 1000 : ms), zone, zone + 3);
  return text;
}

}  // namespace cli
