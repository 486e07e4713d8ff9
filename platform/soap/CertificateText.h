// A certificate's names and dates as the client shows them, in a reason or in the trace.
#pragma once

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string>

namespace soap {

// One line, RFC 2253 order (CN first), control characters escaped; "" for none.
std::string NameText(const X509_NAME* name);
// "2026-01-01 00:00:00 UTC"; "?" when it cannot be read.
std::string TimeText(const ASN1_TIME* time);
// "subject …, issuer …, valid … UTC to … UTC".
std::string CertificateText(const X509* certificate);

}  // namespace soap
