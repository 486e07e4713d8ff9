// Where an operation read or wrote, kept as its parts until a log line is written: most
// requests are never logged (--quiet), and then nothing is formatted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace device {

struct LoggedAddress {
  std::string netId;
  std::uint32_t port = 0;
  std::uint32_t group = 0;
  std::uint32_t offset = 0;
  std::uint64_t bytes = 0;
  bool known = false;  // false until the request's parameters gave it

  static LoggedAddress Of(std::string_view netId, std::uint32_t port, std::uint32_t group, std::uint32_t offset,
                          std::uint64_t bytes) {
    return LoggedAddress{std::string(netId), port, group, offset, bytes, true};
  }

  // As the log line shows it (LogAddress); empty when not known.
  std::string Text() const;
};

}  // namespace device
