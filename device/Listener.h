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
  using Clock = std::chrono::steady_clock;

  boost::asio::io_context& NextLoop() { return *m_loops[m_connections % m_loops.size()]; }
  void Admit(boost::asio::ip::tcp::socket socket);
  void OnAcceptError(boost::system::error_code ec);
  // Logs (at most once a second) and arms the next accept after a back-off.
  void OnAcceptError(const std::string& reason);

  const Loops& m_loops;
  const ServerContext& m_context;
  ConnectionTable& m_table;
  boost::asio::ip::tcp::acceptor m_acceptor;
  std::optional<boost::asio::steady_timer> m_retry;
  std::uint64_t m_connections = 0;
  std::uint64_t m_failuresInRow = 0;     // failed accepts since the last that worked
  std::uint64_t m_failuresUnlogged = 0;  // failed accepts since the last log line about them
  Clock::time_point m_lastFailureLine;
  bool m_loggedFailure = false;
};

}  // namespace device
