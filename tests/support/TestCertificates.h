// A certificate authority and server certificates made at test time with the openssl
// command, in a temporary folder that goes with the object: nothing secret is kept in the
// tree. Every certificate is an EC P-256 key in PEM, signed by the CA unless said otherwise.
#pragma once

#include <string>

namespace testsupport {

class TestCertificates {
 public:
  struct Pair {
    std::string cert;  // PEM certificate
    std::string key;   // PEM private key, unencrypted
  };

  // Makes them all (a few tenths of a second). Throws std::runtime_error, with what openssl
  // wrote, when the openssl command is missing or fails.
  TestCertificates();
  // Removes the folder and everything in it.
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::string& Dir() const { return m_dir; }
  // The CA's certificate: the file a client trusts.
  const std::string& CaFile() const { return m_caFile; }
  // For 127.0.0.1 and localhost (subjectAltName IP:127.0.0.1, DNS:localhost), valid now.
  const Pair& Server() const { return m_server; }
  // The same names, but its validity ended before it began: expired whenever it is checked.
  const Pair& Expired() const { return m_expired; }
  // Valid, but only for wrong-host.example: a client of 127.0.0.1 or localhost refuses it.
  const Pair& WrongHost() const { return m_wrongHost; }
  // For 127.0.0.1 and localhost, signed by its own key and not by the CA: trusted only when
  // a client is given this certificate itself.
  const Pair& SelfSigned() const { return m_selfSigned; }

  // The openssl program found on PATH, "" when there is none.
  static std::string OpensslPath();

 private:
  std::string m_dir;
  std::string m_caFile;
  Pair m_server, m_expired, m_wrongHost, m_selfSigned;
};

}  // namespace testsupport
