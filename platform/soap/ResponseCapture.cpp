#include "ResponseCapture.h"

#include <algorithm>
#include <cstring>

namespace soap {

void ResponseCapture::Begin(MemoryStream& body) noexcept {
  m_body = &body;
  m_bodyBytes = m_headerBytes = m_statusLineBytes = 0;
  m_overCap = false;
}

size_t ResponseCapture::OnBody(char* data, size_t size, size_t count, void* capture) {
  auto* self = static_cast<ResponseCapture*>(capture);
  const size_t bytes = size * count;
  // A body without a Content-Length is only stopped here; returning short fails the transfer.
  if (bytes > kMaxBodyBytes - self->m_bodyBytes) {
    self->m_overCap = true;
    return 0;
  }
  // The answer's announced length is its room, so that the body is copied in once.
  if (self->m_bodyBytes == 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(self->m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        static_cast<std::size_t>(length) <= kMaxBodyBytes)
      self->m_body->Reserve(static_cast<std::size_t>(length));
  }
  if (FAILED(self->m_body->Write(data, static_cast<ULONG>(bytes)))) return 0;
  self->m_bodyBytes += bytes;
  return bytes;
}

size_t ResponseCapture::OnHeader(char* data, size_t size, size_t count, void* capture) {
  auto* self = static_cast<ResponseCapture*>(capture);
  const size_t bytes = size * count;
  if (bytes > kMaxHeaderBytes - self->m_headerBytes) {
    self->m_overCap = true;
    return 0;
  }
  self->m_headerBytes += bytes;
  // An interim answer (100 Continue) has its own status line: the last one is the answer's.
  if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    self->m_statusLineBytes = std::min(bytes, kMaxStatusLineBytes);
    std::memcpy(self->m_statusLine, data, self->m_statusLineBytes);
  }
  return bytes;
}

}  // namespace soap
