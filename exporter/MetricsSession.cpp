/*
 * Runs one connection as a chain of asynchronous steps: AwaitRequest, ReadRequest, OnHeader,
 * Answer, Respond, and back to AwaitRequest while the connection is kept alive. Each pending
 * handler holds a shared_ptr to the session, so the session lives as long as something is
 * outstanding and goes after Close has ended the last operation. A scrape leaves the loop for the
 * queue and comes back by a post. The slot is marked idle or busy along the way, which tells the
 * connection table whom it may evict.
 */
#include "MetricsSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ConnectionSlot.h"
#include "PageRouter.h"
#include "QuendalSettings.h"
#include "RequestHead.h"
#include "RequestReading.h"
#include "ServerLog.h"
#include "XmlText.h"

namespace exporter {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using Tcp = boost::asio::ip::tcp;
using Response = http::response<http::string_body>;

// A GET has no body; one that comes with a small one is read and ignored.
constexpr std::size_t kBodyLimit = 4096;

std::string Peer(const Tcp::socket& socket) {
  beast::error_code ec;
  const Tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "?";
  const std::string host = peer.address().to_string();
  return (peer.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(peer.port());
}

class MetricsSession : public std::enable_shared_from_this<MetricsSession>, public device::ConnectionTable::Member {
 public:
  // m_peer is declared before m_stream, so the address is read before the socket is moved away;
  // that order has to stay.
  MetricsSession(Tcp::socket socket, const SessionContext& context, std::uint64_t number)
      : m_context(context),
        m_peer(Peer(socket)),
        m_number(number),
        m_stream(std::move(socket)),
        m_idleTimer(m_stream.get_executor()),
        m_slot(*context.table) {}

  // Not part of the constructor: weak_from_this and shared_from_this work only once a shared_ptr
  // owns the session.
  void Start() {
    m_slot.Join(weak_from_this());
    boost::asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->AwaitRequest(); });
  }

  // The session may have become busy since it was chosen, so idleness is checked again on its own
  // executor.
  void Evict() override {
    boost::asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
      if (self->m_slot.Idle()) self->Close();
    });
  }

 private:
  void AwaitRequest() {
    m_slot.MarkIdle();
    // Bytes of a pipelined request may already be in the buffer; waiting for the socket could then
    // last until the idle timeout.
    if (m_buffer.size() > 0) return ReadRequest();
    // The stream's own timeout does not cover a wait on the bare socket, hence a separate timer.
    m_idleTimer.expires_after(m_context.settings.idleTimeout);
    m_idleTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Close();
    });
    // Waits for readability without reading, so the request deadline starts with the first byte. A
    // client's close wakes it too; the read then ends with end_of_stream and the session closes.
    m_stream.socket().async_wait(Tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->m_idleTimer.cancel();
      if (ec) return self->Close();
      self->ReadRequest();
    });
  }

  void ReadRequest() {
    m_slot.MarkBusy();
    m_started = std::chrono::steady_clock::now();
    m_parser.emplace();
    device::PrepareParser(*m_parser, kBodyLimit);
    // One deadline for head and body together: it is not renewed between the two reads.
    m_stream.expires_after(m_context.settings.requestTimeout);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->OnReadError(ec);
                              self->OnHeader();
                            });
  }

  void OnHeader() {
    // The body has not been read at this point, so a refusal also ends the connection.
    if (std::optional<device::Refusal> refusal = device::CheckRequestHead(device::HeadOf(m_parser->get()))) {
      return RespondText(refusal->status, std::move(refusal->reason), false);
    }
    http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->OnReadError(ec);
      self->Answer();
    });
  }

  void OnReadError(beast::error_code ec) {
    // No answer when time ran out, the client left or cut its request short, or the socket failed,
    // which shows as an error outside Beast's HTTP category. What remains are errors in the
    // request itself, and those get a status.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec.category() != http::make_error_code(http::error::end_of_stream).category()) {
      return Close();
    }
    const device::Refusal refusal = device::RefusalFor(ec, !m_parser->get().target().empty(), kBodyLimit);
    RespondText(refusal.status, refusal.reason, false);
  }

  void Answer() {
    const auto& request = m_parser->get();
    m_method = std::string(device::View(request.method_string()));
    m_target = std::string(device::View(request.target()));
    PageReply reply = RoutePage(m_method, m_target);
    const bool keepAlive = request.keep_alive();
    if (!reply.scrape) return Respond(std::move(reply), keepAlive);
    // The scrape has its own limit; the request deadline starts again for the answer.
    m_stream.expires_never();
    // The callback keeps the session alive until the scrape is done and does no more than post to
    // the stream's executor, because the session's members belong to the loop's thread.
    const bool queued = m_context.scrapes->Submit([self = shared_from_this(), reply = std::move(reply), keepAlive](
                                                      std::string page, std::string failure) mutable {
      boost::asio::post(self->m_stream.get_executor(), [self, reply = std::move(reply), page = std::move(page),
                                                        failure = std::move(failure), keepAlive]() mutable {
        if (page.empty()) {
          return self->RespondText(500, "the scrape failed: " + failure, keepAlive);
        }
        reply.body = std::move(page);
        self->m_stream.expires_after(self->m_context.settings.requestTimeout);
        self->Respond(std::move(reply), keepAlive);
      });
    });
    // reply has been moved from by now, so the refusal builds its own.
    if (!queued) RespondText(503, "too many scrapes waiting; try again later", keepAlive);
  }

  void RespondText(unsigned status, std::string text, bool keepAlive) {
    PageReply reply;
    reply.status = status;
    reply.body = std::move(text) + "\n";
    Respond(std::move(reply), keepAlive);
  }

  void Respond(PageReply reply, bool keepAlive) {
    // After a parse error the method may be unknown, so it is looked at only when the header is
    // complete.
    const bool headOnly = m_parser && m_parser->is_header_done() && m_parser->get().method() == http::verb::head;
    // Kept in a member, since async_write needs the response until its handler runs; 11 stands for
    // HTTP/1.1.
    m_response.emplace(static_cast<http::status>(reply.status), 11);
    m_response->set(http::field::server, std::string("quendal-exporter/") + kQuendalVersion);
    m_response->set(http::field::content_type, std::string(reply.contentType));
    if (!reply.allow.empty()) m_response->set(http::field::allow, reply.allow);
    m_response->keep_alive(keepAlive);
    m_response->body() = std::move(reply.body);
    m_response->prepare_payload();
    if (headOnly) m_response->body().clear();  // the length stays the GET's
    // Needed after a failed scrape too: Answer switched the deadline off, and that path sets none
    // of its own.
    m_stream.expires_after(m_context.settings.requestTimeout);
    http::async_write(m_stream, *m_response, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      // Log reads m_response, so it comes before the reset.
      self->Log(ec);
      if (ec || !keepAlive) return self->Close();
      self->m_parser.reset();
      self->m_response.reset();
      self->AwaitRequest();
    });
  }

  void Log(beast::error_code ec) {
    if (m_context.settings.quiet) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f ms", ms);
    std::string line =
        device::LogTimestamp() + " " + m_peer + " #" + std::to_string(m_number) + " " +
        (m_method.empty() ? "-" : device::Printable(m_method, 16) + " " + device::Printable(m_target, 200)) + " " +
        std::to_string(m_response->result_int()) + " " + duration;
    if (ec) line += " write failed: " + ec.message();
    device::WriteLogLine(std::move(line));
  }

  // May run twice, as when the idle timer closes the socket and the pending wait then ends with an
  // error; the second shutdown's error is ignored.
  void Close() {
    m_idleTimer.cancel();
    beast::error_code ignored;
    m_stream.socket().shutdown(Tcp::socket::shutdown_both, ignored);
    m_stream.close();
  }

  const SessionContext& m_context;
  const std::string m_peer;
  const std::uint64_t m_number;
  beast::tcp_stream m_stream;
  boost::asio::steady_timer m_idleTimer;
  device::ConnectionSlot m_slot;
  beast::flat_buffer m_buffer{device::kReadBufferLimit};
  std::optional<device::RequestParser> m_parser;
  std::optional<Response> m_response;
  std::string m_method;
  std::string m_target;
  std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

}  // namespace

void ServeMetrics(Tcp::socket socket, const SessionContext& context, std::uint64_t number) {
  std::make_shared<MetricsSession>(std::move(socket), context, number)->Start();
}

}  // namespace exporter
