// Durations as the watch prints them.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// Milliseconds with three decimals, such as "1.234" for 1234 µs.
std::string Milliseconds(std::chrono::microseconds duration);

}  // namespace cli
