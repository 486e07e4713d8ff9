// With the framing fuzzer, the only file that includes Beast: it compiles slowly. One session class serves both plain
// and TLS connections; the plain one's code is exactly what it was without TLS.
#include "HttpServer.h"

#include <malloc.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "ConnectionTable.h"
#include "QuendalSettings.h"
#include "RequestHead.h"
#include "RequestReading.h"
#include "XmlText.h"

namespace device {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t kReadSize = 16 * 1024;
// After an error answer, what the client still sends is read and dropped for this long, so
// that closing does not reset the connection before the client has read the answer.
constexpr std::chrono::milliseconds kLingerTime{1000};
// When the listening socket is ready, what is queued there is taken in up to this many
// connections a turn, so that a burst of new connections neither waits a turn of the loop
// each nor starves the connections already in.
constexpr int kAcceptBatch = 64;
// After a failed accept (out of descriptors, say), the next try waits this long, twice as
// long after each failure in a row, at most kAcceptRetryMost.
constexpr std::chrono::milliseconds kAcceptRetryFirst{10};
constexpr std::chrono::milliseconds kAcceptRetryMost{1000};
constexpr std::chrono::seconds kAcceptLogEvery{1};
// Buffers of an answered request at least this large count towards giving memory back.
constexpr std::size_t kLargeRelease = 32 * 1024;
// Freed memory stays with the allocator, which returns on its own only what lies at the top
// of its heap: once this much has been released by answered requests, all that is free goes
// back to the system, so that idle connections cost what they hold and no more.
constexpr std::size_t kTrimAfter = std::size_t{4} << 20;

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

std::string EndpointAuthority(const tcp::endpoint& endpoint) {
  const std::string host = endpoint.address().to_string();
  return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.port());
}

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// One write(2) per line: lines of concurrent connections never interleave.
void WriteLogLine(std::string line) {
  line += '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

struct ServerContext {
  ServerConfig config;
  const RequestRouter& router;
  std::string authority;
  std::string serverName = std::string("quendal-device/") + kQuendalVersion;  // the Server header
  ssl::context* tls = nullptr;                                                // https when set
  ConnectionTable* table = nullptr;                                           // outlives the sessions
  mutable std::atomic<std::size_t> releasedSinceTrim{0};

  // Counts what an answered request released, and hands the free memory back to the system
  // when enough has come together.
  void NoteReleased(std::size_t bytes) const {
    if (bytes < kLargeRelease) return;
    if (releasedSinceTrim.fetch_add(bytes, std::memory_order_relaxed) + bytes < kTrimAfter) return;
    releasedSinceTrim.store(0, std::memory_order_relaxed);
    malloc_trim(0);
  }
};

// One connection: reads requests one after the other (pipelined ones from the buffer),
// answers each before it reads the next, and closes on a deadline, an error or a "close".
// Stream is beast::tcp_stream for http, TlsStream for https.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>>, public ConnectionTable::Member {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
  using std::enable_shared_from_this<Session<Stream>>::shared_from_this;
  using std::enable_shared_from_this<Session<Stream>>::weak_from_this;

 public:
  Session(tcp::socket socket, const ServerContext& context, std::uint64_t number)
      : stream_(Open(std::move(socket), context)), context_(context), table_(*context.table), number_(number) {
    beast::error_code ec;
    // Answers are single writes the client waits for: nothing to gain from Nagle's delay.
    Tcp().socket().set_option(tcp::no_delay(true), ec);
    const tcp::endpoint peer = Tcp().socket().remote_endpoint(ec);
    peer_ = ec ? "?" : EndpointAuthority(peer);
  }

  ~Session() {
    if (counted_) table_.Remove(ticket_);
  }

  // Counts the connection as the newest idle one and starts it on its loop.
  void Start() {
    ticket_ = table_.Add(weak_from_this());
    counted_ = true;
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if constexpr (kTls) {
        self->Handshake();
      } else {
        self->WaitForRequest();
      }
    });
  }

  // Closes the connection if it is still idle when its loop gets to it: at once when that is
  // the calling thread's loop, so that its descriptor is free for the next accept.
  void Evict() override {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->idle_) return;  // a request came first: the table counts it again
      if (!self->context_.config.quiet) {
        WriteLogLine(Now() + " " + self->peer_ + " #" + std::to_string(self->number_) +
                     " closed while idle: connection limit of " + std::to_string(self->table_.Limit()) +
                     " reached (--max-connections)");
      }
      self->Close();
    });
  }

 private:
  static Stream Open(tcp::socket socket, const ServerContext& context) {
    if constexpr (kTls) {
      return Stream(std::move(socket), *context.tls);
    } else {
      return Stream(std::move(socket));
    }
  }

  // The TCP stream under TLS, or the stream itself: deadlines and closing act on it.
  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

  // The handshake is under the request deadline: a client that connects and sends no hello,
  // or stalls halfway, is dropped like one that does not finish its request.
  void Handshake() {
    if (!context_.config.quiet) started_ = Clock::now();
    Tcp().expires_after(context_.config.requestTimeout);
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (ec == beast::error::timeout) {
        self->LogRequest("-", "dropped: no TLS handshake within " +
                                  std::to_string(self->context_.config.requestTimeout.count()) + " ms");
        return self->Close();
      }
      // A plain-http request, an old protocol version, a client that refuses the
      // certificate: the reason goes to the log. A client that just went away does not.
      if (ec && ec.category() == asio::error::get_ssl_category()) {
        self->LogRequest("-", "TLS handshake failed: " + ec.message());
      }
      if (ec) return self->Close();
      self->WaitForRequest();
    });
  }

  // The request deadline starts with a request's first byte; until then the connection is
  // idle and costs nothing but its socket: a plain one waits for the socket to turn readable
  // without a buffer, and gets one when its request comes. Over TLS the records are read
  // through the TLS layer, which holds buffers of its own anyway.
  void WaitForRequest() {
    if (buffer_.size() > 0) return ReadHeader();
    BecomeIdle();
    if constexpr (kTls) {
      Tcp().expires_after(context_.config.idleTimeout);
      stream_.async_read_some(buffer_.prepare(kReadSize),
                              [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->buffer_.commit(n);
                                if (ec) return self->Close();
                                self->BecomeBusy();
                                self->ReadHeader();
                              });
    } else {
      // A request that is there already (the first one of a new connection, mostly) is read
      // at once, without a turn of the loop in between.
      beast::error_code ec;
      if (Tcp().socket().available(ec) > 0 && !ec) return StartRequest();
      idleTimer_.expires_after(context_.config.idleTimeout);
      idleTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Close();
      });
      Tcp().socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
        self->idleTimer_.cancel();
        if (ec) return self->Close();
        self->StartRequest();
      });
    }
  }

  // A plain connection's request has come: it gets its read buffer.
  void StartRequest() {
    BecomeBusy();
    buffer_.reserve(kReadSize);
    ReadHeader();
  }

  void BecomeIdle() {
    idle_ = true;
    table_.MarkIdle(ticket_);
  }

  void BecomeBusy() {
    idle_ = false;
    table_.MarkBusy(ticket_);
  }

  // What an answered request leaves behind goes before the connection waits again: the
  // request and its parser, the answer, and the read buffer's room beyond the bytes of a
  // pipelined request, so that a connection that sent one large request and waits holds
  // nothing of it.
  void ReleaseRequest() {
    std::size_t released = buffer_.capacity() - buffer_.size();
    if (parser_) released += parser_->get().body().capacity();
    if (response_) released += response_->body().capacity();
    parser_.reset();
    interim_.reset();
    response_.reset();
    buffer_.shrink_to_fit();
    context_.NoteReleased(released);
  }

  void ReadHeader() {
    if (!context_.config.quiet) started_ = Clock::now();  // only the log line shows it
    played_.clear();
    parser_.emplace();
    PrepareParser(*parser_, context_.config.bodyLimit);
    if (SkipEmptyLine()) return;
    Tcp().expires_after(context_.config.requestTimeout);
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->OnReadError(ec);
      self->OnHeader();
    });
  }

  // Drops the empty line a client may send between two requests. True when it waits for
  // the byte after a lone CR first; ReadHeader runs again then.
  bool SkipEmptyLine() {
    const auto data = buffer_.cdata();
    // A plain connection that has just turned readable has no bytes in its buffer yet: they
    // are read first, so that the empty line can be seen.
    const std::size_t skip =
        data.size() == 0 ? kNeedMoreBytes : EmptyLineBefore({static_cast<const char*>(data.data()), data.size()});
    if (skip != kNeedMoreBytes) {
      buffer_.consume(skip);
      return false;
    }
    Tcp().expires_after(context_.config.requestTimeout);
    stream_.async_read_some(buffer_.prepare(kReadSize),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              if (ec) return self->OnReadError(ec);
                              self->ReadHeader();
                            });
    return true;
  }

  void OnHeader() {
    const auto& request = parser_->get();
    // Framing the device cannot read safely is refused before any of the body is read: what
    // follows on the connection is never taken for a request.
    if (std::optional<Refusal> refusal = CheckRequestHead(HeadOf(request))) {
      return RespondError(refusal->status, std::move(refusal->reason));
    }
    if (request.version() >= 11 && beast::iequals(request[http::field::expect], "100-continue") &&
        !parser_->is_done()) {
      interim_.emplace(http::status::continue_, request.version());
      http::async_write(stream_, *interim_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (parser_->is_done()) return Answer();
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->OnReadError(ec);
      self->Answer();
    });
  }

  void Answer() {
    const auto& request = parser_->get();
    auto optionalField = [&request](auto name) -> std::optional<std::string_view> {
      const auto found = request.find(name);
      if (found == request.end()) return std::nullopt;
      return View(found->value());
    };
    const std::string origin = (kTls ? "https://" : "http://") + context_.authority;
    const HttpRequestView view{View(request.method_string()),
                               View(request.target()),
                               View(request[http::field::content_type]),
                               optionalField("SOAPAction"),
                               optionalField(http::field::origin),
                               request.body(),
                               origin};
    HttpReply reply;
    try {
      reply = context_.router.Route(view);
    } catch (const std::exception& e) {
      reply =
          HttpReply{500, "text/plain; charset=utf-8", std::string("internal error: ") + e.what() + "\n", "", "", {}};
    }
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    if (reply.played.delay.count() == 0) return Deliver(std::move(reply), version, keepAlive);
    // Played latency waits on a timer of this connection's loop: other connections go on.
    // The wait does not count against the request deadline, which starts again after it.
    delay_.expires_after(reply.played.delay);
    delay_.async_wait(
        [self = shared_from_this(), reply = std::move(reply), version, keepAlive](beast::error_code ec) mutable {
          if (ec) return self->Close();
          self->Tcp().expires_after(self->context_.config.requestTimeout);
          self->Deliver(std::move(reply), version, keepAlive);
        });
  }

  void Deliver(HttpReply reply, unsigned version, bool keepAlive) {
    played_ = Describe(reply.played);
    if (reply.played.kind == PlayedKind::kDrop) {
      LogRequest("-", played_);
      return Close();
    }
    Respond(std::move(reply), version, keepAlive);
  }

  void Respond(HttpReply reply, unsigned version, bool keepAlive) {
    operation_ = std::move(reply.operation);
    response_.emplace(static_cast<http::status>(reply.status), version);
    response_->set(http::field::server, context_.serverName);
    response_->set(http::field::content_type, beast::string_view(reply.contentType.data(), reply.contentType.size()));
    if (!reply.allow.empty()) response_->set(http::field::allow, reply.allow);
    response_->keep_alive(keepAlive);
    if (parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head) {
      // The head of the answer a GET gets, its Content-Length included, and no body.
      response_->content_length(reply.body.size());
    } else {
      response_->body() = std::move(reply.body);
      response_->prepare_payload();
    }
    // The write stays under the request's deadline: a client that does not read its answer
    // is dropped like one that does not send its request.
    http::async_write(stream_, *response_, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      if (!self->context_.config.quiet) {
        std::string note = self->played_;
        if (ec) note += (note.empty() ? "write failed: " : ", write failed: ") + ec.message();
        self->LogRequest(std::to_string(self->response_->result_int()), note);
      }
      if (ec) return self->Close();
      if (!keepAlive) return self->Linger();
      self->ReleaseRequest();
      self->WaitForRequest();
    });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == beast::error::timeout) {
      LogRequest(
          "-", "dropped: no complete request within " + std::to_string(context_.config.requestTimeout.count()) + " ms");
      return Close();
    }
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec.category() != http::make_error_code(http::error::end_of_stream).category()) {
      return Close();  // the client went away
    }
    Refusal refusal = RefusalFor(ec, !parser_->get().target().empty(), context_.config.bodyLimit);
    RespondError(refusal.status, std::move(refusal.reason));
  }

  void RespondError(unsigned status, std::string text) {
    Respond(HttpReply{status, "text/plain; charset=utf-8", std::move(text) + "\n", "", "", {}}, 11, false);
  }

  // Half-closes and drops what the client still sends, bounded in time, then closes. Over
  // TLS the half-close is the close_notify alert, and the wait for the client's own one drops
  // the records that come before it.
  void Linger() {
    Tcp().expires_after(std::min<Clock::duration>(kLingerTime, context_.config.requestTimeout));
    if constexpr (kTls) {
      stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->Close(); });
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      Drain();
    }
  }

  void Drain() {
    if (!drain_) drain_ = std::make_unique<std::array<char, 4096>>();
    stream_.async_read_some(asio::buffer(*drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    idleTimer_.cancel();
    beast::error_code ignored;
    Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Tcp().close();
  }

  // One line in one string: the request's method and target are quoted printable and bounded.
  void LogRequest(std::string_view status, std::string_view note) {
    if (context_.config.quiet) return;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f ms",
                  std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
    std::string line = Now();
    line.reserve(160 + peer_.size() + note.size());
    line += ' ';
    line += peer_;
    line += " #";
    line += std::to_string(number_);
    line += ' ';
    if (parser_ && parser_->is_header_done()) {
      line += Printable(View(parser_->get().method_string()), 16);
      line += ' ';
      line += Printable(View(parser_->get().target()), 200);
    } else {
      line += "- -";
    }
    line += ' ';
    line += operation_.empty() ? std::string_view("-") : std::string_view(operation_);
    line += ' ';
    line += status;
    line += ' ';
    line += duration;
    if (!note.empty()) {
      line += ' ';
      line += note;
    }
    WriteLogLine(std::move(line));
  }

  Stream stream_;
  const ServerContext& context_;
  ConnectionTable& table_;
  ConnectionTable::Ticket ticket_;
  bool counted_ = false;  // in the table, from Start() on
  bool idle_ = true;      // waiting for a request (or a TLS handshake): may be closed to make room
  const std::uint64_t number_;
  std::string peer_;
  beast::flat_buffer buffer_{kReadBufferLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::empty_body>> interim_;
  std::optional<http::response<http::string_body>> response_;
  std::string operation_;
  std::string played_;  // what was played with the current answer, for its log line
  asio::steady_timer delay_{stream_.get_executor()};
  asio::steady_timer idleTimer_{stream_.get_executor()};  // a plain connection's idle timeout
  Clock::time_point started_ = Clock::now();
  std::unique_ptr<std::array<char, 4096>> drain_;  // only while lingering
};

tcp::endpoint ResolveListenAddress(asio::io_context& ioc, const ServerConfig& config) {
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(config.host, ec);
  if (!ec) return {address, config.port};
  tcp::resolver resolver(ioc);
  const auto results = resolver.resolve(config.host, std::to_string(config.port), ec);
  if (ec || results.empty()) {
    throw std::runtime_error("cannot resolve " + config.host + ": " + (ec ? ec.message() : "no address"));
  }
  return results.begin()->endpoint();
}

// Throws TlsSetupError naming file when it cannot be opened for reading.
void CheckReadable(const std::string& what, const std::string& file) {
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) throw TlsSetupError("cannot read the " + what + " file " + file + ": " + std::strerror(errno));
  std::fclose(stream);
}

// TLS 1.2 and 1.3 only, with the certificate chain and the key of config.
ssl::context MakeTlsContext(const ServerConfig& config) {
  ssl::context tls(ssl::context::tls_server);
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  if (SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION) != 1) {
    throw TlsSetupError("cannot restrict TLS to version 1.2 and later");
  }
  // An encrypted key fails to load rather than asking for a pass phrase on the terminal.
  tls.set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
  CheckReadable("certificate", config.tlsCertFile);
  CheckReadable("key", config.tlsKeyFile);
  beast::error_code ec;
  tls.use_certificate_chain_file(config.tlsCertFile, ec);
  if (ec)
    throw TlsSetupError("the certificate file " + config.tlsCertFile + " holds no PEM certificate: " + ec.message());
  tls.use_private_key_file(config.tlsKeyFile, ssl::context::pem, ec);
  const int reason = ec ? ERR_GET_REASON(static_cast<unsigned long>(ec.value())) : 0;
  if (reason == X509_R_KEY_VALUES_MISMATCH || reason == X509_R_KEY_TYPE_MISMATCH) {
    throw TlsSetupError("the key file " + config.tlsKeyFile + " holds the key of another certificate than the one in " +
                        config.tlsCertFile);
  }
  if (ec) {
    throw TlsSetupError("the key file " + config.tlsKeyFile + " holds no unencrypted PEM private key: " + ec.message());
  }
  return tls;
}

}  // namespace

struct HttpServer::Impl {
  Impl(const ServerConfig& config, const RequestRouter& router)
      : table(config.maxConnections != 0 ? config.maxConnections : DefaultConnectionLimit()),
        context{config, router, ""} {
    context.table = &table;
    if (!config.tlsCertFile.empty() || !config.tlsKeyFile.empty()) {
      tls.emplace(MakeTlsContext(config));
      context.tls = &*tls;
    }
    for (unsigned i = 0; i < std::max(config.threads, 1u); ++i) {
      loops.push_back(std::make_unique<asio::io_context>(1));
      work.push_back(asio::make_work_guard(*loops.back()));
    }
    acceptor.emplace(*loops.front());
    const tcp::endpoint endpoint = ResolveListenAddress(*loops.front(), config);
    const std::string where = endpoint.address().is_v6() ? "[" + config.host + "]:" + std::to_string(config.port)
                                                         : config.host + ":" + std::to_string(config.port);
    beast::error_code ec;
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    // The batches of accepts after the first stop at an empty queue instead of blocking.
    if (!ec) acceptor->non_blocking(true, ec);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
    context.authority = EndpointAuthority(acceptor->local_endpoint());
  }

  asio::io_context& NextLoop() { return *loops[connections % loops.size()]; }

  void Accept() {
    acceptor->async_accept(NextLoop(), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) return OnAcceptError(ec);
      failuresInRow = 0;
      Admit(std::move(socket));
      for (int more = 1; more < kAcceptBatch; ++more) {
        tcp::socket queued(NextLoop());
        acceptor->accept(queued, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) break;
        if (ec) return OnAcceptError(ec);
        Admit(std::move(queued));
      }
      Accept();
    });
  }

  // Serves a new connection; when the table is full, the longest-idle connection goes to make
  // room, and with every connection in the middle of a request the new one is closed.
  void Admit(tcp::socket socket) {
    if (!table.HasRoom()) {
      const std::shared_ptr<ConnectionTable::Member> longestIdle = table.TakeLongestIdle();
      if (!longestIdle) {
        if (!context.config.quiet) {
          beast::error_code ec;
          const tcp::endpoint peer = socket.remote_endpoint(ec);
          WriteLogLine(Now() + " " + (ec ? std::string("?") : EndpointAuthority(peer)) +
                       " refused: connection limit of " + std::to_string(table.Limit()) +
                       " reached (--max-connections) and no connection idle");
        }
        beast::error_code ignored;
        socket.close(ignored);
        return;
      }
      longestIdle->Evict();
    }
    if (context.tls != nullptr) {
      std::make_shared<Session<TlsStream>>(std::move(socket), context, ++connections)->Start();
    } else {
      std::make_shared<Session<beast::tcp_stream>>(std::move(socket), context, ++connections)->Start();
    }
  }

  // Out of descriptors, say: an idle connection gives its descriptor up when there is one, and
  // the next try waits a short, growing time rather than spin. Failures are logged at most
  // once a second, with how many there were since the last such line.
  void OnAcceptError(beast::error_code ec) {
    ++failuresInRow;
    ++failuresUnlogged;
    const Clock::time_point now = Clock::now();
    if (!context.config.quiet && (!loggedFailure || now - lastFailureLine >= kAcceptLogEvery)) {
      WriteLogLine(Now() + " accept failed: " + ec.message() + " (" + std::to_string(failuresUnlogged) +
                   (failuresUnlogged == 1 ? " time" : " times") + " since the last such line); trying again");
      failuresUnlogged = 0;
      lastFailureLine = now;
      loggedFailure = true;
    }
    if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
      if (const auto longestIdle = table.TakeLongestIdle()) longestIdle->Evict();
    }
    const int doublings = static_cast<int>(std::min<std::uint64_t>(failuresInRow - 1, 16));
    const auto wait = std::min<std::chrono::milliseconds>(kAcceptRetryFirst * (1 << doublings), kAcceptRetryMost);
    retry.emplace(*loops.front(), wait);
    retry->async_wait([this](beast::error_code waitError) {
      if (!waitError) Accept();
    });
  }

  // The table and the TLS context go after the sessions that use them.
  ConnectionTable table;
  std::optional<ssl::context> tls;
  // The loops are declared first so that they go last: the acceptor, the signals and the
  // sessions in their queues all belong to them.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  ServerContext context;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::posix::stream_descriptor> signals;  // a signalfd of SIGINT and SIGTERM
  signalfd_siginfo signalInfo{};
  std::optional<asio::steady_timer> retry;
  std::uint64_t connections = 0;
  std::uint64_t failuresInRow = 0;     // failed accepts since the last that worked
  std::uint64_t failuresUnlogged = 0;  // failed accepts since the last log line about them
  Clock::time_point lastFailureLine;
  bool loggedFailure = false;
};

HttpServer::HttpServer(const ServerConfig& config, const RequestRouter& router)
    : impl_(std::make_unique<Impl>(config, router)) {}

HttpServer::~HttpServer() = default;

std::string HttpServer::Authority() const { return impl_->context.authority; }

void HttpServer::Run() {
  // The stop signals are taken from a descriptor, never by a handler: blocked, a second one
  // while the device stops stays pending and cannot end the process.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  const int signalFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0) throw std::runtime_error(std::string("cannot take SIGINT and SIGTERM: ") + std::strerror(errno));
  impl_->signals.emplace(*impl_->loops.front(), signalFd);
  impl_->signals->async_read_some(asio::buffer(&impl_->signalInfo, sizeof impl_->signalInfo),
                                  [this](beast::error_code ec, std::size_t) {
                                    if (!ec) Stop();
                                  });
  impl_->Accept();
  auto runLoop = [](asio::io_context& loop) {
    while (!loop.stopped()) {
      try {
        loop.run();
      } catch (const std::exception& e) {
        WriteLogLine(Now() + " internal error: " + e.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->loops.size(); ++i) threads.emplace_back(runLoop, std::ref(*impl_->loops[i]));
  runLoop(*impl_->loops.front());
  for (auto& thread : threads) thread.join();
}

void HttpServer::Stop() {
  for (auto& loop : impl_->loops) loop->stop();
}

}  // namespace device
