// Connect's probe completes a TLS handshake and closes; the request's connection comes after.
// Under TLS 1.3 the server sends the ticket that would let that connection resume the probe's
// session only after the handshake, so a probe that closed at once left the request a full
// handshake of its own. The probe waits for the ticket first, briefly.
#pragma once

#include <curl/curl.h>

namespace soap {

// On a handle that has just connected with CURLOPT_CONNECT_ONLY over TLS, reads what the
// server sends until the session can be resumed (at once under TLS 1.2, or when a server
// sends no ticket and the budget runs out), within budgetMs. libcurl caches the session as
// it arrives. Does nothing for a plain connection or a TLS library other than OpenSSL.
void AwaitSessionTicket(CURL* curl, long budgetMs) noexcept;

}  // namespace soap
