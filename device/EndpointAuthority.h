#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace device {

// host:port of an endpoint, an IPv6 host in brackets.
std::string EndpointAuthority(const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace device
