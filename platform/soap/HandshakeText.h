// What a verbose client shows of a full TLS handshake: the protocol and cipher it agreed on,
// then each certificate of the chain the peer sent, its own first (as certificate 0).
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace soap {

// ssl is the connection in its handshake, chain the certificates the peer sent; each line
// without its end, with what came from the peer shown printable.
std::vector<std::string> HandshakeText(const SSL* ssl, STACK_OF(X509) * chain);

}  // namespace soap
