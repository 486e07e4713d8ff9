#pragma once

#include <boost/asio/ssl/context.hpp>

#include "HttpServer.h"

namespace device {

// TLS 1.2 and 1.3 only, with the certificate chain and the key of config. Throws
// TlsSetupError naming the file and the reason when they cannot be used.
boost::asio::ssl::context MakeTlsContext(const ServerConfig& config);

}  // namespace device
