// quendal-bench-fixed-server: the baseline of the device load figures. An HTTP server on
// the same library and threading as quendal-device (one io_context per thread, keep-alive,
// a deadline per request) that answers every request with one fixed response, so the
// difference to the device is the device's own work.
// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
//
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServerOptions.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<const std::string> body)
      : m_stream(std::move(socket)), m_body(std::move(body)) {}
  void Start() { Read(); }

 private:
  void Read() {
    m_parser.emplace();
    // Room for the largest request of the transfer benchmarks (a Write of 1 MiB in base64).
    m_parser->body_limit(16 * 1024 * 1024);
    m_stream.expires_after(std::chrono::seconds(30));
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) return Close();
    const auto& request = m_parser->get();
    m_response = {};
    m_response.version(request.version());
    m_response.keep_alive(request.keep_alive());
    m_response.result(http::status::ok);
    m_response.set(http::field::content_type, "text/xml; charset=\"utf-8\"");
    m_response.body() = *m_body;
    m_response.prepare_payload();
    http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code writeError, std::size_t) {
      if (writeError || !self->m_response.keep_alive()) return self->Close();
      self->Read();
    });
  }

  void Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  http::response<http::string_body> m_response;
  std::shared_ptr<const std::string> m_body;
};

// Accepts on the first io_context and hands each connection to the next one in turn. When the
// listening socket is ready it takes in what is queued there, up to kAcceptBatch connections a
// turn, as a server built for bursts of new connections does.
class Listener {
 public:
  static constexpr int kAcceptBatch = 64;

  Listener(std::vector<std::unique_ptr<asio::io_context>>& contexts, tcp::endpoint at,
           std::shared_ptr<const std::string> body)
      : m_contexts(contexts), m_acceptor(*contexts[0], at), m_body(std::move(body)) {
    m_acceptor.non_blocking(true);
  }
  unsigned short Port() const { return m_acceptor.local_endpoint().port(); }
  void Accept() {
    m_acceptor.async_accept(Next(), [this](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        Serve(std::move(socket));
        for (int more = 1; more < kAcceptBatch; ++more) {
          tcp::socket queued = m_acceptor.accept(Next(), ec);
          if (ec) break;
          Serve(std::move(queued));
        }
      }
      if (m_acceptor.is_open()) Accept();
    });
  }

 private:
  asio::io_context& Next() { return *m_contexts[m_next++ % m_contexts.size()]; }
  void Serve(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Session>(std::move(socket), m_body)->Start();
  }

  std::vector<std::unique_ptr<asio::io_context>>& m_contexts;
  tcp::acceptor m_acceptor;
  std::shared_ptr<const std::string> m_body;
  std::size_t m_next = 0;
};

constexpr char kAbout[] = "A fixed-response HTTP server, the baseline of the device load benchmarks.";

}  // namespace

int main(int argc, char** argv) {
  const bench::ServerOptions options = bench::ParseServerOptions(argc, argv, kAbout, true);
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < options.threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  for (auto& c : contexts) work.push_back(asio::make_work_guard(*c));

  beast::error_code ec;
  const auto address = asio::ip::make_address(options.host, ec);
  if (ec) {
    std::fprintf(stderr, "%s: not an address: %s\n", argv[0], options.host.c_str());
    return 2;
  }
  std::unique_ptr<Listener> listener;
  try {
    listener = std::make_unique<Listener>(contexts, tcp::endpoint(address, options.port),
                                          std::make_shared<const std::string>(options.body));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot listen on %s:%u: %s\n", argv[0], options.host.c_str(), options.port, e.what());
    return 1;
  }
  listener->Accept();

  asio::signal_set signals(*contexts[0], SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    for (auto& c : contexts) c->stop();
  });
  std::cout << "listening on http://" << options.host << ':' << listener->Port() << options.path << std::endl;

  std::vector<std::thread> threads;
  for (int i = 1; i < options.threads; ++i) threads.emplace_back([&, i] { contexts[i]->run(); });
  contexts[0]->run();
  for (auto& t : threads) t.join();
  return 0;
}
