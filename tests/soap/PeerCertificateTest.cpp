// The certificate recorder on certificates made in memory: what Describe names, which of
// several callbacks it keeps, and that the certificate it keeps outlives the caller's.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>

#include "PeerCertificate.h"

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Unsigned: the recorder reads only the names and the dates.
Certificate Made(const char* subject, const char* issuer) {
  Certificate certificate(X509_new(), &X509_free);
  const auto name = [](const char* cn) {
    X509_NAME* made = X509_NAME_new();
    X509_NAME_add_entry_by_txt(made, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return made;
  };
  X509_NAME* subjectName = name(subject);
  X509_NAME* issuerName = name(issuer);
  X509_set_subject_name(certificate.get(), subjectName);
  X509_set_issuer_name(certificate.get(), issuerName);
  X509_NAME_free(subjectName);
  X509_NAME_free(issuerName);
  ASN1_TIME_set_string(X509_getm_notBefore(certificate.get()), "20260101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(certificate.get()), "20270101120000Z");
  return certificate;
}

std::string Expected(const std::string& subject, const std::string& issuer, const std::string& protocol) {
  return "certificate subject CN=" + subject + ", issuer CN=" + issuer +
         ", valid 2026-01-01 00:00:00 UTC to 2027-01-01 12:00:00 UTC, " + protocol;
}

TEST(PeerCertificate, NamesWhatTheCallbacksFoundAndKeepsTheFirstFailure) {
  const struct {
    const char* what;
    int firstError, secondError;
    const char* described;  // the subject Describe names
    bool untrusted;
  } rows[] = {
      {"both verified: the later one", 0, 0, "second", false},
      {"the first failed: it stays", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0, "first", true},
      {"the first failed, the second too: the first stays", X509_V_ERR_CERT_HAS_EXPIRED,
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "first", false},
      {"the second failed: it replaces the first", 0, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "second", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    soap::PeerCertificate recorder;
    {
      // The caller's references go before Describe: the recorder holds its own.
      Certificate first = Made("first", "Plant CA");
      Certificate second = Made("second", "Plant CA");
      recorder.Record(first.get(), "TLSv1.3", row.firstError);
      recorder.Record(second.get(), "TLSv1.2", row.secondError);
    }
    EXPECT_EQ(recorder.Describe(),
              Expected(row.described, "Plant CA", std::string(row.described) == "first" ? "TLSv1.3" : "TLSv1.2"));
    EXPECT_EQ(recorder.Untrusted(), row.untrusted);
    recorder.Clear();
    EXPECT_EQ(recorder.Describe(), "");
    EXPECT_FALSE(recorder.Untrusted());
    // After Clear a failure of the last exchange no longer holds the place.
    Certificate third = Made("third", "Other CA");
    recorder.Record(third.get(), "TLSv1.3", 0);
    EXPECT_EQ(recorder.Describe(), Expected("third", "Other CA", "TLSv1.3"));
  }
}

TEST(PeerCertificate, DescribesNothingBeforeAHandshake) {
  const soap::PeerCertificate recorder;
  EXPECT_EQ(recorder.Describe(), "");
  EXPECT_FALSE(recorder.Untrusted());
}

}  // namespace
