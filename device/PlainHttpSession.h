// http: the connection's stream is the TCP stream itself.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>

#include "ServerContext.h"

namespace device {

// Serves an accepted connection over http until it closes; number names it in the log.
void ServePlainHttp(boost::asio::ip::tcp::socket socket, const ServerContext& context, std::uint64_t number);

}  // namespace device
