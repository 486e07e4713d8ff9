#include "TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace device {
namespace {

namespace ssl = boost::asio::ssl;

// Throws TlsSetupError naming file when it cannot be opened for reading.
void CheckReadable(const std::string& what, const std::string& file) {
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) throw TlsSetupError("cannot read the " + what + " file " + file + ": " + std::strerror(errno));
  std::fclose(stream);
}

}  // namespace

ssl::context MakeTlsContext(const ServerConfig& config) {
  ssl::context tls(ssl::context::tls_server);
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  if (SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION) != 1) {
    throw TlsSetupError("cannot restrict TLS to version 1.2 and later");
  }
  // The record buffers go back while a connection has nothing in flight: an idle kept-alive
  // connection holds the session's state only.
  SSL_CTX_set_mode(tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  // A record comes in one read of the socket, not one for its header and one for the rest.
  // What is read ahead of it stays with OpenSSL, and every wait for the socket is preceded by
  // a read that takes it from there.
  SSL_CTX_set_read_ahead(tls.native_handle(), 1);
  // An encrypted key fails to load rather than asking for a pass phrase on the terminal.
  tls.set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
  CheckReadable("certificate", config.tlsCertFile);
  CheckReadable("key", config.tlsKeyFile);
  boost::system::error_code ec;
  tls.use_certificate_chain_file(config.tlsCertFile, ec);
  if (ec)
    throw TlsSetupError("the certificate file " + config.tlsCertFile + " holds no PEM certificate: " + ec.message());
  tls.use_private_key_file(config.tlsKeyFile, ssl::context::pem, ec);
  const int reason = ec ? ERR_GET_REASON(static_cast<unsigned long>(ec.value())) : 0;
  if (reason == X509_R_KEY_VALUES_MISMATCH || reason == X509_R_KEY_TYPE_MISMATCH) {
    throw TlsSetupError("the key file " + config.tlsKeyFile + " holds the key of another certificate than the one in " +
                        config.tlsCertFile);
  }
  if (ec) {
    throw TlsSetupError("the key file " + config.tlsKeyFile + " holds no unencrypted PEM private key: " + ec.message());
  }
  return tls;
}

}  // namespace device
