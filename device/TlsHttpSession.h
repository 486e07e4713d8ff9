// https: the connection's stream is a TLS stream over the TCP stream, with the server's TLS
// context.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>

#include "ServerContext.h"

namespace device {

// Serves an accepted connection over https until it closes; number names it in the log.
// context.tls must be set.
void ServeTlsHttp(boost::asio::ip::tcp::socket socket, const ServerContext& context, std::uint64_t number);

}  // namespace device
