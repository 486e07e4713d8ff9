// The server's event loops, its stop signals and what its connections share. The listener
// accepts, and the sessions (PlainHttpSession, TlsHttpSession over HttpSession) serve.
#include "HttpServer.h"

#include <pthread.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ConnectionTable.h"
#include "Listener.h"
#include "ServerContext.h"
#include "ServerLog.h"
#include "TlsContext.h"

namespace device {

namespace asio = boost::asio;

struct HttpServer::Impl {
  Impl(const ServerConfig& config, const RequestRouter& router)
      : table(config.maxConnections != 0 ? config.maxConnections : DefaultConnectionLimit()),
        bodies(config.bodyMemory),
        context{config, router, ""} {
    context.table = &table;
    context.bodies = &bodies;
    if (!config.tlsCertFile.empty() || !config.tlsKeyFile.empty()) {
      tls.emplace(MakeTlsContext(config));
      context.tls = &*tls;
    }
    for (unsigned i = 0; i < std::max(config.threads, 1u); ++i) {
      loops.push_back(std::make_unique<asio::io_context>(1));
      work.push_back(asio::make_work_guard(*loops.back()));
    }
    listener.emplace(loops, context);
    context.authority = listener->Authority();
  }

  // The table and the TLS context go after the sessions that use them.
  ConnectionTable table;
  BodyBudget bodies;
  std::optional<asio::ssl::context> tls;
  // The loops are declared first so that they go last: the listener, the signals and the
  // sessions in their queues all belong to them.
  Listener::Loops loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  ServerContext context;
  std::optional<Listener> listener;
  std::optional<asio::posix::stream_descriptor> signals;  // a signalfd of SIGINT, SIGTERM and SIGHUP
  signalfd_siginfo signalInfo{};
};

HttpServer::HttpServer(const ServerConfig& config, const RequestRouter& router)
    : m_impl(std::make_unique<Impl>(config, router)) {}

HttpServer::~HttpServer() = default;

std::string HttpServer::Authority() const { return m_impl->context.authority; }

void HttpServer::Run() {
  // The stop signals are taken from a descriptor, never by a handler: blocked, a second one
  // while the device stops stays pending and cannot end the process.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  const int signalFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0)
    throw std::runtime_error(std::string("cannot take SIGINT, SIGTERM and SIGHUP: ") + std::strerror(errno));
  m_impl->signals.emplace(*m_impl->loops.front(), signalFd);
  m_impl->signals->async_read_some(asio::buffer(&m_impl->signalInfo, sizeof m_impl->signalInfo),
                                   [this](boost::system::error_code ec, std::size_t) {
                                     if (!ec) Stop();
                                   });
  m_impl->listener->Accept();
  auto runLoop = [](asio::io_context& loop) {
    while (!loop.stopped()) {
      try {
        loop.run();
      } catch (const std::exception& e) {
        WriteLogLine(LogTimestamp() + " internal error: " + e.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < m_impl->loops.size(); ++i) threads.emplace_back(runLoop, std::ref(*m_impl->loops[i]));
  runLoop(*m_impl->loops.front());
  for (auto& thread : threads) thread.join();
}

void HttpServer::Stop() {
  for (auto& loop : m_impl->loops) loop->stop();
}

}  // namespace device
