/*
 * Feeds libcurl a POST body straight from the caller's memory, which must stay valid through the
 * transfer. OnRead advances the position by which OnSeek tells a harmless early rewind from a
 * repeat.
 */
#include "RequestBody.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace soap {

void RequestBody::Begin(CURL* curl, const char* data, std::size_t size) noexcept {
  m_data = data;
  m_size = size;
  m_position = 0;
  m_refused = false;
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &RequestBody::OnRead);
  curl_easy_setopt(curl, CURLOPT_READDATA, this);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &RequestBody::OnSeek);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
}

std::size_t RequestBody::OnRead(char* buffer, std::size_t size, std::size_t count, void* body) {
  auto& self = *static_cast<RequestBody*>(body);
  // With 100 bytes and a 64-byte buffer the calls give 64, 36, then 0, which libcurl takes as the
  // end.
  const std::size_t n = std::min(size * count, self.m_size - self.m_position);
  if (n != 0) std::memcpy(buffer, self.m_data + self.m_position, n);
  self.m_position += n;
  return n;
}

// A rewind to where the body stands is no second sending: nothing of it has gone out.
int RequestBody::OnSeek(void* body, curl_off_t offset, int origin) {
  auto& self = *static_cast<RequestBody*>(body);
  if (origin == SEEK_SET && offset == 0 && self.m_position == 0) return CURL_SEEKFUNC_OK;
  // Stays set until the next Begin, so the caller can still ask after the transfer fails.
  self.m_refused = true;
  return CURL_SEEKFUNC_FAIL;
}

}  // namespace soap
