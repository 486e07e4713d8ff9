#include "Listener.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "EndpointAuthority.h"
#include "PlainHttpSession.h"
#include "ServerLog.h"
#include "TlsHttpSession.h"

namespace device {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

// When the listening socket is ready, what is queued there is taken in up to this many
// connections a turn, so that a burst of new connections neither waits a turn of the loop
// each nor starves the connections already in.
constexpr int kAcceptBatch = 64;

Tcp::endpoint ResolveListenAddress(asio::io_context& ioc, const ServerConfig& config) {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(config.host, ec);
  if (!ec) return {address, config.port};
  Tcp::resolver resolver(ioc);
  const auto results = resolver.resolve(config.host, std::to_string(config.port), ec);
  if (ec || results.empty()) {
    throw std::runtime_error("cannot resolve " + config.host + ": " + (ec ? ec.message() : "no address"));
  }
  return results.begin()->endpoint();
}

}  // namespace

Listener::Listener(const Loops& loops, const ServerContext& context)
    : m_loops(loops),
      m_context(context),
      m_table(*context.table),
      m_acceptor(*loops.front()),
      m_backOff(*context.table, context.config.quiet) {
  const ServerConfig& config = context.config;
  const Tcp::endpoint endpoint = ResolveListenAddress(*loops.front(), config);
  const std::string where = endpoint.address().is_v6() ? "[" + config.host + "]:" + std::to_string(config.port)
                                                       : config.host + ":" + std::to_string(config.port);
  boost::system::error_code ec;
  m_acceptor.open(endpoint.protocol(), ec);
  if (!ec) m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m_acceptor.bind(endpoint, ec);
  if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // The batches of accepts after the first stop at an empty queue instead of blocking.
  if (!ec) m_acceptor.non_blocking(true, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
}

std::string Listener::Authority() const { return EndpointAuthority(m_acceptor.local_endpoint()); }

// An exception on the way (out of memory for a new session, say) loses the connection it
// was for, never the accepting: the next accept is armed after the same back-off as a failed
// one, or the listen queue would fill and the device take no connection again.
void Listener::Accept() {
  try {
    if (m_context.config.armFault) m_context.config.armFault();
    m_acceptor.async_accept(NextLoop(), [this](boost::system::error_code ec, Tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) return OnAcceptError(ec);
      try {
        m_backOff.Succeeded();
        Admit(std::move(socket));
        for (int more = 1; more < kAcceptBatch; ++more) {
          Tcp::socket queued(NextLoop());
          m_acceptor.accept(queued, ec);
          if (ec == asio::error::would_block || ec == asio::error::try_again) break;
          if (ec) return OnAcceptError(ec);
          Admit(std::move(queued));
        }
      } catch (const std::exception& e) {
        return OnAcceptError(e.what(), false);
      }
      Accept();
    });
  } catch (const std::exception& e) {
    OnAcceptError(e.what(), false);
  }
}

// Serves a new connection; when the table is full, the longest-idle connection goes to make
// room, and with every connection in the middle of a request the new one is closed.
void Listener::Admit(Tcp::socket socket) {
  if (m_context.config.admitFault) m_context.config.admitFault();
  if (!m_table.HasRoom()) {
    const std::shared_ptr<ConnectionTable::Member> longestIdle = m_table.TakeLongestIdle();
    if (!longestIdle) {
      if (!m_context.config.quiet) {
        WriteLogLine(LogTimestamp() + " " + PeerAuthority(socket) + " refused: connection limit of " +
                     std::to_string(m_table.Limit()) + " reached (--max-connections) and no connection idle");
      }
      boost::system::error_code ignored;
      socket.close(ignored);
      return;
    }
    longestIdle->Evict();
  }
  if (m_context.tls != nullptr) {
    ServeTlsHttp(std::move(socket), m_context, ++m_connections);
  } else {
    ServePlainHttp(std::move(socket), m_context, ++m_connections);
  }
}

void Listener::OnAcceptError(boost::system::error_code ec) {
  OnAcceptError(ec.message(), ec == asio::error::no_descriptors || ec.value() == ENFILE);
}

void Listener::OnAcceptError(const std::string& reason, bool outOfDescriptors) {
  m_retry.emplace(*m_loops.front(), m_backOff.Failed(reason, outOfDescriptors));
  m_retry->async_wait([this](boost::system::error_code waitError) {
    if (!waitError) Accept();
  });
}

}  // namespace device
