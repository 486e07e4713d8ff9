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
  recorder->Record(certificate, SSL_get_version(ssl), verified ? 0 : X509_STORE_CTX_get_error(store));
  return verified;
}

}  // namespace

void PeerCertificate::WatchHandshakes(void* sslContext) noexcept {
  auto* ssl = static_cast<SSL_CTX*>(sslContext);
  if (SSL_CTX_set_ex_data(ssl, RecorderIndex(), this) != 1) return;
  // libcurl has chosen the mode (whether the peer is verified); only the callback is added.
  SSL_CTX_set_verify(ssl, SSL_CTX_get_verify_mode(ssl), &OnVerify);
}

PeerCertificate::~PeerCertificate() = default;

void PeerCertificate::CertificateFree::operator()(x509_st* certificate) const noexcept { X509_free(certificate); }

void PeerCertificate::Clear() noexcept {
  m_certificate.reset();
  m_protocol = "";
  m_error = 0;
  m_failed = false;
}

void PeerCertificate::Record(x509_st* certificate, const char* protocol, int error) noexcept {
  // Once a certificate failed, a later callback (OpenSSL goes on when the mode lets it) does
  // not hide it.
  if (m_failed || X509_up_ref(certificate) != 1) return;
  m_certificate.reset(certificate);
  m_protocol = protocol ? protocol : "";
  m_error = error;
  m_failed = error != 0;
}

std::string PeerCertificate::Describe() const {
  if (!m_certificate) return {};
  const X509* certificate = m_certificate.get();
  const std::string subject = NameText(X509_get_subject_name(certificate));
  const std::string issuer = NameText(X509_get_issuer_name(certificate));
  if (subject.empty() && issuer.empty()) return {};
  return "certificate subject " + subject + ", issuer " + issuer + ", valid " +
         TimeText(X509_get0_notBefore(certificate)) + " to " + TimeText(X509_get0_notAfter(certificate)) + ", " +
         m_protocol;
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
