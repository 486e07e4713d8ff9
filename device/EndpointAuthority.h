#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace device {

// host:port of an endpoint, an IPv6 host in brackets.
std::string EndpointAuthority(const boost::asio::ip::tcp::endpoint& endpoint);

// The authority of the socket's peer, "?" when the socket cannot tell (it was reset already).
std::string PeerAuthority(const boost::asio::ip::tcp::socket& socket);

}  // namespace device
