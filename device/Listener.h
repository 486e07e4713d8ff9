// The server's listening socket: it accepts connections in batches, spreads them over the
// event loops, keeps them within the connection table's cap, and backs off when accepting
// fails.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AcceptBackOff.h"
#include "ServerContext.h"

namespace device {

class Listener {
 public:
  using Loops = std::vector<std::unique_ptr<boost::asio::io_context>>;

  // Binds and listens on the address of context.config, on the first loop. Throws
  // std::runtime_error naming the address when it cannot. loops and context must outlive
  // the listener; context.table must be set.
  Listener(const Loops& loops, const ServerContext& context);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // host:port as it listens (an IPv6 host in brackets), with the port the system picked.
  std::string Authority() const;

  // Accepts until its loop stops.
  void Accept();

 private:
  boost::asio::io_context& NextLoop() { return *m_loops[m_connections % m_loops.size()]; }
  void Admit(boost::asio::ip::tcp::socket socket);
  void OnAcceptError(boost::system::error_code ec);
  // Arms the next accept after the back-off's wait.
  void OnAcceptError(const std::string& reason, bool outOfDescriptors);

  const Loops& m_loops;
  const ServerContext& m_context;
  ConnectionTable& m_table;
  boost::asio::ip::tcp::acceptor m_acceptor;
  std::optional<boost::asio::steady_timer> m_retry;
  std::uint64_t m_connections = 0;
  AcceptBackOff m_backOff;
};

}  // namespace device
