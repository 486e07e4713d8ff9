// The reason of an exchange that libcurl could not complete: its message, and what tells the
// user the cure where it is known. A TLS failure names the certificate the device showed and
// the protocol, and a certificate no trusted CA vouches for says that its CA is to be given;
// an http:// endpoint whose device closed without a word is probed for https, and an https://
// endpoint whose device answered in plain HTTP says so.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "PeerCertificate.h"

namespace soap {

inline constexpr std::string_view kUntrustedHint =
    "the device's certificate is not trusted: give its CA with --ca-file or ca-file in the settings";
inline constexpr std::string_view kSpeaksHttpsHint = "the endpoint is http:// but the device speaks https";
inline constexpr std::string_view kSpeaksHttpHint = "the endpoint is https:// but the device speaks http";

// One line: message (libcurl's, or the code's text when it has none), then each part that
// applies after "; ". url is the endpoint the exchange went to; the probe for https (a
// connection of its own, closed after the handshake) takes at most probeTimeoutMs, and never
// more than a second. Throws std::bad_alloc.
std::string TransportFailureText(CURLcode code, std::string_view message, std::string_view url,
                                 const PeerCertificate& peer, long probeTimeoutMs);

}  // namespace soap
