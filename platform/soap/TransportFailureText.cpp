#include "TransportFailureText.h"

#include <algorithm>
#include <memory>

#include "CurlStatus.h"

namespace soap {

namespace {

// A handshake with a device that answers takes milliseconds; a plain server that waits for the
// end of a request it never gets would hold the failure's report for the whole timeout.
constexpr long kMaxProbeMs = 1000;

// Whether the host and port of an http:// url complete a TLS handshake, whoever the peer
// claims to be: only the protocol is asked, so nothing is trusted or sent but the hello.
bool SpeaksTls(std::string_view httpUrl, long timeoutMs) {
  timeoutMs = std::min(timeoutMs, kMaxProbeMs);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
  if (!probe) return false;
  const std::string url = "https://" + std::string(httpUrl.substr(7));
  curl_easy_setopt(probe.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(probe.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(probe.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(probe.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(probe.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(probe.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(probe.get(), CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(probe.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
  return curl_easy_perform(probe.get()) == CURLE_OK;
}

}  // namespace

std::string TransportFailureText(CURLcode code, std::string_view message, std::string_view url,
                                 const PeerCertificate& peer, long probeTimeoutMs) {
  std::string text(message.empty() ? std::string_view(curl_easy_strerror(code)) : message);
  const auto add = [&text](std::string_view part) {
    if (part.empty()) return;
    text += "; ";
    text += part;
  };
  if (StatusOf(code) == SOAP_E_TLS) {
    add(peer.Describe());
    if (peer.Untrusted()) add(kUntrustedHint);
    // OpenSSL's words for a first answer that is no TLS record, as a plain HTTP server gives.
    if (url.starts_with("https://") && text.find("wrong version number") != std::string::npos) add(kSpeaksHttpHint);
  } else if (code == CURLE_GOT_NOTHING && url.starts_with("http://") && SpeaksTls(url, probeTimeoutMs)) {
    add(kSpeaksHttpsHint);
  }
  return text;
}

}  // namespace soap
