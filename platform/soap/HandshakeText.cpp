/*
 * Builds the trace lines for a TLS handshake, passing the text of each through Printable because
 * certificate names are the peer's choice.
 */
#include "HandshakeText.h"

#include "CertificateText.h"
#include "Printable.h"

namespace soap {

std::vector<std::string> HandshakeText(const SSL* ssl, STACK_OF(X509) * chain) {
  std::vector<std::string> lines;
  const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
  lines.push_back("TLS " + text::Printable(SSL_get_version(ssl)) + ", cipher " +
                  text::Printable(cipher ? SSL_CIPHER_get_name(cipher) : "?"));
  // A null chain counts as empty, which leaves just the protocol and cipher line.
  const int count = chain ? sk_X509_num(chain) : 0;
  for (int i = 0; i < count; ++i)
    lines.push_back("certificate " + std::to_string(i) + ": " +
                    text::Printable(CertificateText(sk_X509_value(chain, i))));
  return lines;
}

}  // namespace soap
