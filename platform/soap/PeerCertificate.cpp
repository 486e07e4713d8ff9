#include "PeerCertificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <new>

namespace soap {

namespace {

// The recorder of a context, where the verify callback finds it.
int RecorderIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

std::string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || !name) return {};
  // One line, RFC 2253 order (CN first), characters past ASCII as UTF-8, control
  // characters escaped: a certificate's names are the peer's text.
  X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
  struct tm parts {};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "?";
  return text;
}

int OnVerify(int verified, X509_STORE_CTX* store) {
  // The leaf is recorded whatever the verdict; a failing certificate above it replaces it, and
  // is kept: it is the one the failure is about.
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (!ssl) return verified;
  auto* recorder = static_cast<PeerCertificate*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), RecorderIndex()));
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (!recorder || !certificate) return verified;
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

CURLcode OnSslContext(CURL*, void* context, void* recorder) {
  auto* ssl = static_cast<SSL_CTX*>(context);
  if (SSL_CTX_set_ex_data(ssl, RecorderIndex(), recorder) != 1) return CURLE_OK;
  // libcurl has chosen the mode (whether the peer is verified); only the callback is added.
  SSL_CTX_set_verify(ssl, SSL_CTX_get_verify_mode(ssl), &OnVerify);
  return CURLE_OK;
}

}  // namespace

PeerCertificate::PeerCertificate(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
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
