// Takes in the response of one exchange as libcurl hands it over: the body into a stream,
// the headers only counted but for the status line, kept for the reason of a failure. Either
// over its cap stops the transfer.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string_view>

#include "MemoryStream.h"

namespace soap {

class ResponseCapture {
 public:
  // The most a response may hold: body, and separately its headers.
  static constexpr std::size_t kMaxBodyBytes = 16u << 20;
  static constexpr std::size_t kMaxHeaderBytes = 256u << 10;
  static constexpr std::size_t kMaxStatusLineBytes = 128;

  // curl is not owned and outlives the capture.
  explicit ResponseCapture(CURL* curl) noexcept : m_curl(curl) {}

  // An exchange starts whose body goes to body, which stays alive until it ends.
  void Begin(MemoryStream& body) noexcept;
  // Whether the body or the headers went over their cap.
  bool OverCap() const noexcept { return m_overCap; }
  // The last status line of the exchange as received, cut at kMaxStatusLineBytes; "" before one.
  std::string_view StatusLine() const noexcept { return {m_statusLine, m_statusLineBytes}; }

  // libcurl's write and header functions, with the capture as their data.
  static size_t OnBody(char* data, size_t size, size_t count, void* capture);
  static size_t OnHeader(char* data, size_t size, size_t count, void* capture);

 private:
  CURL* m_curl;
  MemoryStream* m_body = nullptr;
  std::size_t m_bodyBytes = 0;
  std::size_t m_headerBytes = 0;
  bool m_overCap = false;
  char m_statusLine[kMaxStatusLineBytes] = {};
  std::size_t m_statusLineBytes = 0;
};

}  // namespace soap
