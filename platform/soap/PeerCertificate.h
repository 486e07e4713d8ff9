// What the device showed of itself in the TLS handshake of the last connection a handle
// opened: its certificate (or the one of its chain that failed verification), the verdict on
// it and the protocol, for the reason of a TLS failure (as `curl -v` would show them). It
// watches the handshake of each TLS context its owner hands it from libcurl's SSL context
// function, with OpenSSL.
#pragma once

#include <memory>
#include <string>

struct x509_st;

namespace soap {

class WireTrace;

class PeerCertificate {
 public:
  PeerCertificate() = default;
  ~PeerCertificate();
  PeerCertificate(const PeerCertificate&) = delete;
  PeerCertificate& operator=(const PeerCertificate&) = delete;

  // Records the handshakes of sslContext (an OpenSSL SSL_CTX, as libcurl's SSL context
  // function gets it) here; the recorder must not move while a handshake on it may run.
  // It keeps the verify mode the context has.
  void WatchHandshakes(void* sslContext) noexcept;
  // Names each full handshake in trace while the trace is enabled; nullptr: none. The trace
  // must outlive the handshakes.
  void TraceTo(WireTrace* trace) noexcept { m_trace = trace; }
  WireTrace* Trace() const noexcept { return m_trace; }
  // Forgets the last handshake; each exchange starts with it.
  void Clear() noexcept;
  // "certificate subject CN=dev, issuer CN=Plant CA, valid 2026-01-01 00:00:00 UTC to
  // 2027-01-01 00:00:00 UTC, TLSv1.3"; "" when no handshake got as far as a certificate.
  std::string Describe() const;
  // Whether verification failed because no trusted CA vouches for the certificate: the
  // cure is to trust its CA.
  bool Untrusted() const noexcept;

  // What the handshake's verify callback found: for OpenSSL's callback only. The certificate
  // is kept (a reference of its own) and its text made only when Describe asks: most
  // handshakes succeed and are never described. protocol is OpenSSL's static name.
  void Record(x509_st* certificate, const char* protocol, int error) noexcept;

 private:
  struct CertificateFree {
    void operator()(x509_st* certificate) const noexcept;
  };
  std::unique_ptr<x509_st, CertificateFree> m_certificate;
  const char* m_protocol = "";
  int m_error = 0;  // OpenSSL's X509_V_ERR_*; 0 when it verified
  bool m_failed = false;
  WireTrace* m_trace = nullptr;
};

}  // namespace soap
