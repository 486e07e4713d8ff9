/*
 * Formats endpoints as text, a peer's by way of its socket.
 */
#include "EndpointAuthority.h"

namespace device {

std::string EndpointAuthority(const boost::asio::ip::tcp::endpoint& endpoint) {
  const std::string host = endpoint.address().to_string();
  // ::1 with port 8801 gives [::1]:8801.
  return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.port());
}

std::string PeerAuthority(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  // With ec passed, a failed lookup does not throw.
  const boost::asio::ip::tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "?" : EndpointAuthority(peer);
}

}  // namespace device
