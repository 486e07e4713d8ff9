// The body of one POST, handed to libcurl as it reads it. libcurl sends a request again on a
// fresh connection when a kept-alive one drops before the answer, rewinding the body first;
// the body refuses that rewind once any of it has gone out, so that a request the service may
// already have acted on (a Write) is sent once, and its caller decides whether to try again.
#pragma once

#include <curl/curl.h>

#include <cstddef>

namespace soap {

class RequestBody {
 public:
  // Sets the handle to read from this body; it must outlive the transfer.
  void Begin(CURL* curl, const char* data, std::size_t size) noexcept;
  // Whether libcurl wanted to send the body again in the last transfer, and was refused.
  bool RefusedAgain() const noexcept { return m_refused; }

  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* body);
  static int OnSeek(void* body, curl_off_t offset, int origin);

 private:
  const char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_position = 0;
  bool m_refused = false;
};

}  // namespace soap
