#include "SessionTicket.h"

#include <openssl/ssl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace soap {

namespace {

// libcurl's own read lets OpenSSL take in a ticket (and libcurl cache it); a ticket carries
// no application data, so the read finds none and says to try again. False for anything else.
bool TakeIn(CURL* curl) {
  char byte = 0;
  std::size_t got = 0;
  return curl_easy_recv(curl, &byte, 1, &got) == CURLE_AGAIN;
}

}  // namespace

void AwaitSessionTicket(CURL* curl, long budgetMs) noexcept {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
  // A connection made to connect only is the handle's again once it is read from; then
  // libcurl tells its TLS session.
  if (!TakeIn(curl)) return;
  curl_tlssessioninfo* info = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
      info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
    return;
  const SSL* ssl = static_cast<const SSL*>(info->internals);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(budgetMs);
  while (!SSL_SESSION_is_resumable(SSL_get0_session(ssl))) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    pollfd ready{socket, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || !TakeIn(curl)) return;
  }
}

}  // namespace soap
