// The checks of a request's head that decide, before its body is read, whether the device
// can read the request at all: framing (Host, Transfer-Encoding against Content-Length) and
// the length of the request target. Without sockets or a parser: the server and the framing
// fuzzer call the same functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// A request target longer than this gets 414.
inline constexpr std::size_t kTargetLimit = 8 * 1024;
// A chunk extension (what follows the chunk size on its line) longer than this gets 400.
inline constexpr std::size_t kChunkExtensionLimit = 1024;

struct RequestHead {
  std::string_view method;
  std::string_view target;
  unsigned version = 11;                            // 10 for HTTP/1.0, 11 for HTTP/1.1
  std::vector<std::string_view> hosts;              // every Host field, in order
  std::vector<std::string_view> transferEncodings;  // every Transfer-Encoding field, in order
  std::size_t contentLengths = 0;                   // how many Content-Length fields
};

// An answer that refuses a request; the connection closes after it.
struct Refusal {
  unsigned status = 400;
  std::string reason;  // one line, for the client and the log
};

// Empty when the device can go on and read the body.
std::optional<Refusal> CheckRequestHead(const RequestHead& head);

// Bytes to drop before a request line: one empty line (CRLF, or a bare LF) that a client sent
// after the previous request is ignored. 0 when data does not start with one; kNeedMoreBytes
// when data is just "\r" and the next byte decides.
inline constexpr std::size_t kNeedMoreBytes = static_cast<std::size_t>(-1);
std::size_t EmptyLineBefore(std::string_view data);

}  // namespace device
