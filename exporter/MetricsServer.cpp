/*
 * Accepts connections on a single-threaded Asio loop and gives each one a metrics session. Impl's
 * constructor opens the listening socket, Run starts the chain of accepts and blocks in the loop,
 * and each accepted socket goes through Admit, which looks for room in the connection table first.
 * Sessions refer to Impl's context, table and scrape queue, so those must outlive them. A signal
 * ends the loop by way of Stop.
 */
#include "MetricsServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <utility>

#include "AcceptBackOff.h"
#include "ConnectionTable.h"
#include "HttpServer.h"
#include "MetricsSession.h"
#include "ScrapeQueue.h"
#include "ServerLog.h"

namespace exporter {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

// The timeouts come from a default-built device config, so they follow a change there; the other
// settings keep the defaults of ServerSettings.
ServerSettings DefaultServerSettings() {
  const device::ServerConfig device;
  ServerSettings settings;
  settings.requestTimeout = device.requestTimeout;
  settings.idleTimeout = device.idleTimeout;
  return settings;
}

struct MetricsServer::Impl {
  Impl(const ServerSettings& settings, Scrape scrape)
      : table(settings.maxConnections != 0 ? settings.maxConnections : device::DefaultConnectionLimit()),
        scrapes(std::move(scrape)),
        acceptor(loop),
        signals(loop, SIGINT, SIGTERM),
        retry(loop),
        backOff(table, settings.quiet) {
    context.settings = settings;
    context.table = &table;
    context.scrapes = &scrapes;
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(settings.host, ec);
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": not an IP address");
    const Tcp::endpoint endpoint(address, settings.port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(Tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  }

  // One accept is pending at a time, and its completion starts the next, directly or after
  // RetryLater's pause. The open check keeps a closed acceptor from starting a retry.
  void Accept() {
    acceptor.async_accept([this](boost::system::error_code ec, Tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (ec) return RetryLater(ec);
      backOff.Succeeded();
      Admit(std::move(socket));
      Accept();
    });
  }

  // Out of descriptors under a flood, say: trying again at once would spin and free nothing.
  void RetryLater(boost::system::error_code ec) {
    // no_descriptors is the process's own limit (EMFILE); ENFILE, the system-wide one, has no name
    // in Asio and is compared by value.
    retry.expires_after(backOff.Failed(ec.message(), ec == asio::error::no_descriptors || ec.value() == ENFILE));
    retry.async_wait([this](boost::system::error_code waitError) {
      if (!waitError && acceptor.is_open()) Accept();
    });
  }

  // Over the cap, the connection idle longest makes room; with none idle, the new one goes.
  void Admit(Tcp::socket socket) {
    if (!table.HasRoom()) {
      const auto longestIdle = table.TakeLongestIdle();
      if (!longestIdle) {
        if (!context.settings.quiet) {
          device::WriteLogLine(device::LogTimestamp() + " refused a connection: limit of " +
                               std::to_string(table.Limit()) + " reached and no connection idle");
        }
        return;
      }
      longestIdle->Evict();
    }
    // Numbers start at 1, and a refused connection uses none.
    ServeMetrics(std::move(socket), context, ++connections);
  }

  // The table goes after the sessions, the loop after the queue that holds some of them.
  device::ConnectionTable table;
  asio::io_context loop{1};
  SessionContext context;
  ScrapeQueue scrapes;
  Tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer retry;
  device::AcceptBackOff backOff;
  std::uint64_t connections = 0;
};

MetricsServer::MetricsServer(const ServerSettings& settings, Scrape scrape)
    : m_impl(std::make_unique<Impl>(settings, std::move(scrape))) {}

MetricsServer::~MetricsServer() = default;

// Asks the socket, not the settings, so a port of 0 shows as the one the system picked. Throws
// once Stop has closed the acceptor.
std::string MetricsServer::Authority() const {
  const Tcp::endpoint endpoint = m_impl->acceptor.local_endpoint();
  const std::string host = endpoint.address().to_string();
  return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.port());
}

void MetricsServer::Run() {
  m_impl->signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) Stop();
  });
  m_impl->Accept();
  m_impl->loop.run();
}

// Posted, because the acceptor, signals and timer must not be touched from another thread while
// the loop runs. stop() leaves pending handlers unrun; they are destroyed with the loop, and their
// hold on the sessions goes with them.
void MetricsServer::Stop() {
  asio::post(m_impl->loop, [this] {
    boost::system::error_code ignored;
    m_impl->acceptor.close(ignored);
    m_impl->signals.cancel(ignored);
    m_impl->retry.cancel();
    m_impl->loop.stop();
  });
}

}  // namespace exporter
