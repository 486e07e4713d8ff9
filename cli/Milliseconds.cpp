/*
 * Formats a duration through floating-point division, keeping the microseconds as decimals.
 */
#include "Milliseconds.h"

#include <cstdio>

namespace cli {

std::string Milliseconds(std::chrono::microseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

}  // namespace cli
