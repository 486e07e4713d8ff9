#include "PeerCertificate.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <new>

#include "CertificateText.h"
#include "HandshakeText.h"
#include "WireTrace.h"

namespace soap {

namespace {

// The recorder of a context, where the verify callback finds it.
int RecorderIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Marks a connection whose full handshake the trace has named: OpenSSL calls back once for
// each certificate of the chain.
int TracedIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// A resumed session verifies nothing and so is not named again: its certificates were shown
// with the handshake that made it.
void TraceHandshake(const PeerCertificate& recorder, SSL* ssl, X509_STORE_CTX* store) {
  WireTrace* trace = recorder.Trace();
  if (!trace || !trace->Enabled() || SSL_get_ex_data(ssl, TracedIndex())) return;
  static char traced;
  if (SSL_set_ex_data(ssl, TracedIndex(), &traced) != 1) return;
  // The chain as the peer sent it, not as verification built it with a CA of the store.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  for (const std::string& line : HandshakeText(ssl, chain ? chain : X509_STORE_CTX_get0_untrusted(store)))
    trace->Note(line);
}

int OnVerify(int verified, X509_STORE_CTX* store) {
  // The leaf is recorded whatever the verdict; a failing certificate above it replaces it, and
  // is kept: it is the one the failure is about.
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (!ssl) return verified;
  auto* recorder = static_cast<PeerCertificate*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), RecorderIndex()));
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (!recorder || !certificate) return verified;
  try {
    TraceHandshake(*recorder, ssl, store);
  } catch (const std::bad_alloc&) {
    // The trace goes without the handshake's lines; the handshake goes on as it would.
  }
  const int depth = X509_STORE_CTX_get_error_depth(store);
  if (depth != 0 && verified) return verified;
  try {
    recorder->Record(NameText(X509_get_subject_name(certificate)), NameText(X509_get_issuer_name(certificate)),
                     TimeText(X509_get0_notBefore(certificate)) + " to " + TimeText(X509_get0_notAfter(certificate)),
                     SSL_get_version(ssl), verified ? 0 : X509_STORE_CTX_get_error(store));
  } catch (const std::bad_alloc&) {
    // The reason goes without the certificate; the handshake goes on as it would.
  }
  return verified;
}

}  // namespace

void PeerCertificate::WatchHandshakes(void* sslContext) noexcept {
  auto* ssl = static_cast<SSL_CTX*>(sslContext);
  if (SSL_CTX_set_ex_data(ssl, RecorderIndex(), this) != 1) return;
  // libcurl has chosen the mode (whether the peer is verified); only the callback is added.
  SSL_CTX_set_verify(ssl, SSL_CTX_get_verify_mode(ssl), &OnVerify);
}

void PeerCertificate::Clear() noexcept {
  m_subject.clear();
  m_issuer.clear();
  m_validity.clear();
  m_protocol.clear();
  m_error = 0;
  m_failed = false;
}

void PeerCertificate::Record(const std::string& subject, const std::string& issuer, const std::string& validity,
                             const std::string& protocol, int error) {
  // Once a certificate failed, a later callback (OpenSSL goes on when the mode lets it) does
  // not hide it.
  if (m_failed) return;
  m_subject = subject;
  m_issuer = issuer;
  m_validity = validity;
  m_protocol = protocol;
  m_error = error;
  m_failed = error != 0;
}

std::string PeerCertificate::Describe() const {
  if (m_subject.empty() && m_issuer.empty()) return {};
  return "certificate subject " + m_subject + ", issuer " + m_issuer + ", valid " + m_validity + ", " + m_protocol;
}

bool PeerCertificate::Untrusted() const noexcept {
  switch (m_error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return true;
    default:
      return false;
  }
}

}  // namespace soap
