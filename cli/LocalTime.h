// The time of a sample as the watch prints it, in every format.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// The local wall-clock time, ISO-8601 with milliseconds and the offset from UTC.
std::string LocalTime(std::chrono::system_clock::time_point when);

}  // namespace cli
