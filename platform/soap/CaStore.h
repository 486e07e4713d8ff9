// The certificates an https connection trusts when a CA file is given besides the system's
// store: that file and the system's directory of hashed certificates, in one OpenSSL store
// shared by every connection of the process. libcurl would read and decode the file again
// for each connection (twice a command: Connect's probe and the request); here it is read
// once, and again only when the file changes (its size, time or inode).
#pragma once

#include <openssl/x509_vfy.h>

#include <string>

namespace soap {

// The store for file and dir, with a reference for the caller (X509_STORE_free). Null when
// file cannot be read or holds no certificate; reason says so then. Thread-safe.
X509_STORE* SharedCaStore(const std::string& file, const std::string& dir, std::string& reason);

}  // namespace soap
