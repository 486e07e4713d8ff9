// The log line of one request, as the server writes it when the request is answered, dropped
// or refused: who sent it on which connection, what it asked for, what it got and how long it
// took.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace device {

struct RequestLogLine {
  struct RequestLine {
    std::string_view method;
    std::string_view target;
  };

  std::string_view peer;  // host:port of the client
  std::uint64_t connection = 0;
  std::optional<RequestLine> requestLine;  // none before the request's head was read
  std::string_view operation;              // the SOAP operation; empty when none
  std::string_view address;                // what the operation read or wrote (LogAddress); empty when none
  std::string_view status;                 // the answer's status code, or "-" for no answer
  std::chrono::duration<double, std::milli> duration{};
  std::string_view note;  // empty when there is nothing to add

  // The line after timestamp, without its end. The method and the target come from the
  // client: their unprintable bytes become '?' and long ones are cut, so that no request can
  // forge a line or blow one up.
  std::string Text(std::string_view timestamp) const;
};

// Where an operation read or wrote, as its log line shows it: "127.0.0.1.1.1 801 16416+3 81"
// (netId, port, group+offset, bytes). The netId comes from the client: a space, a backslash
// and every byte outside printable ASCII become \xHH, so that it stays one field of one line.
std::string LogAddress(std::string_view netId, std::uint32_t port, std::uint32_t group, std::uint32_t offset,
                       std::uint64_t bytes);

}  // namespace device
