// Whom a libcurl handle trusts for https: the system's store, a file of certificates given
// besides it, and whether the certificate and the host name are checked at all. It holds
// for the requests and for Connect's probe alike.
#pragma once

#include <curl/curl.h>

#include <string>

#include "ComTypes.h"

namespace soap {

class TlsTrust {
 public:
  // curl is not owned and outlives the trust; what it was built to trust is the default.
  explicit TlsTrust(CURL* curl);

  // The PEM file (UTF-8) trusted besides the system's store, "" for none. E_INVALIDARG for a
  // name with a zero byte. The file is read at the first handshake that needs it, and then
  // shared by every connection of the process until it changes (CaStore.h): one that is
  // missing or holds no certificate fails the handshake.
  HRESULT SetCaFile(std::string file);
  const std::string& CaFile() const noexcept { return m_caFile; }
  void SetVerify(bool on) noexcept;
  bool Verify() const noexcept { return m_verify; }
  // Why the CA file could not be used in the last transfer, "" when it could or none is set;
  // libcurl's own message then says no more than that the set-up failed.
  const std::string& Failure() const noexcept { return m_failure; }
  void BeginTransfer() noexcept { m_failure.clear(); }
  // Gives sslContext (an OpenSSL SSL_CTX, as libcurl's SSL context function gets it) the CA
  // file's shared store, for the handle's SSL context function to call on every connection;
  // nothing without a CA file. Not CURLE_OK when the store cannot be had (Failure says why).
  CURLcode ApplyTo(void* sslContext) noexcept;

 private:
  CURL* m_curl;
  std::string m_caFile;
  // The system's store as libcurl was built to find it: a bundle file, a directory of hashed
  // certificates.
  std::string m_defaultCaInfo;
  std::string m_defaultCaPath;
  bool m_verify = true;
  std::string m_failure;
};

}  // namespace soap
