// What the device showed of itself in the TLS handshake of the last connection a handle
// opened: its certificate (or the one of its chain that failed verification), the verdict on
// it and the protocol, for the reason of a TLS failure (as `curl -v` would show them). It
// watches the handshake from libcurl's SSL context function, with OpenSSL.
#pragma once

#include <curl/curl.h>

#include <string>

namespace soap {

class PeerCertificate {
 public:
  // curl is not owned and outlives the recorder, which must not move while the handle is used.
  explicit PeerCertificate(CURL* curl);
  PeerCertificate(const PeerCertificate&) = delete;
  PeerCertificate& operator=(const PeerCertificate&) = delete;

  // Forgets the last handshake; each exchange starts with it.
  void Clear() noexcept;
  // "certificate subject CN=dev, issuer CN=Plant CA, valid 2026-01-01 00:00:00 UTC to
  // 2027-01-01 00:00:00 UTC, TLSv1.3"; "" when no handshake got as far as a certificate.
  std::string Describe() const;
  // Whether verification failed because no trusted CA vouches for the certificate: the
  // cure is to trust its CA.
  bool Untrusted() const noexcept;

  // What the handshake's verify callback found: for OpenSSL's callback only.
  void Record(const std::string& subject, const std::string& issuer, const std::string& validity,
              const std::string& protocol, int error);

 private:
  std::string m_subject;
  std::string m_issuer;
  std::string m_validity;
  std::string m_protocol;
  int m_error = 0;  // OpenSSL's X509_V_ERR_*; 0 when it verified
  bool m_failed = false;
};

}  // namespace soap
