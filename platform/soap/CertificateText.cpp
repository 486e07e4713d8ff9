/*
 * Turns OpenSSL's name and time structures into text, which CertificateText joins into one line; a
 * missing or unreadable part becomes "" or "?" instead of an error.
 */
#include "CertificateText.h"

#include <openssl/bio.h>

#include <cstddef>
#include <ctime>
#include <memory>

namespace soap {

std::string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || !name) return {};
  // Characters past ASCII as UTF-8, control characters escaped: a certificate's names are
  // the peer's text.
  X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  // The BIO still owns these bytes and does not end them with a null, so they are copied by
  // length.
  const long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
  struct tm parts {};
  // Given a null time, ASN1_TIME_to_tm would fill in the current time, hence the check before it.
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "?";
  return text;
}

std::string CertificateText(const X509* certificate) {
  return "subject " + NameText(X509_get_subject_name(certificate)) + ", issuer " +
         NameText(X509_get_issuer_name(certificate)) + ", valid " + TimeText(X509_get0_notBefore(certificate)) +
         " to " + TimeText(X509_get0_notAfter(certificate));
}

}  // namespace soap
