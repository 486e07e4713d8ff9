// One connection of the server, over a stream its derived class gives: PlainHttpSession for
// http, TlsHttpSession for https. It reads requests one after the other (pipelined ones from
// the buffer), answers each before it reads the next, and closes on a deadline, an error or a
// "close". The derived class says how a connection starts, how it waits for its next request
// while idle and how it half-closes; everything else is the same for both.
//
// Derived provides Stream(), kScheme ("http://" or "https://"), Begin(), WorthReadingNow() (whether
// a read before the idle wait may find the next request: a read that finds nothing must cost
// no more than a look would), ReadNow() (reads what has come without waiting, or fails with
// would_block) and HalfClose() (which ends in Close()), and derives from
// std::enable_shared_from_this.
// Only the two session sources include this header: it instantiates Beast's reading and
// writing, which compile slowly.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ConnectionSlot.h"
#include "EndpointAuthority.h"
#include "RequestHead.h"
#include "RequestLogLine.h"
#include "RequestReading.h"
#include "RequestRouter.h"
#include "ResponseHead.h"
#include "ServerContext.h"
#include "ServerLog.h"

namespace device {

template <class Derived>
class HttpSession : public ConnectionTable::Member {
 protected:
  using Clock = std::chrono::steady_clock;
  using Tcp = boost::asio::ip::tcp;

  static constexpr std::size_t kReadSize = 16 * 1024;
  // A body up to this size goes out in the buffer of the head, in one write (one TLS record);
  // a larger one is not copied, it follows as a second buffer.
  static constexpr std::size_t kCoalescedBodyLimit = 16 * 1024;

  // What a connection that is closing after an answer reads and drops at most, within
  // kLingerTime: enough for the rest of a refused body to arrive and be dropped, so that the
  // close does not reset the connection before the client has read the answer.
  static constexpr std::size_t kLingerBytes = 1u << 20;

 public:
  // Counts the connection as the newest idle one and starts it on its loop.
  void Start() {
    m_slot.Join(AsDerived().weak_from_this());
    boost::asio::dispatch(AsDerived().Stream().get_executor(), [self = Self()] { self->Begin(); });
  }

  // Closes the connection if it is still idle when its loop gets to it: at once when that is
  // the calling thread's loop, so that its descriptor is free for the next accept.
  void Evict() override {
    boost::asio::dispatch(AsDerived().Stream().get_executor(), [self = Self()] {
      if (!self->m_slot.Idle()) return;  // a request came first: the table counts it again
      if (!self->m_context.config.quiet) {
        WriteLogLine(LogTimestamp() + " " + self->m_peer + " #" + std::to_string(self->m_number) +
                     " closed while idle: connection limit of " + std::to_string(self->m_slot.Limit()) +
                     " reached (--max-connections)");
      }
      self->Close();
    });
  }

 protected:
  // Takes what it needs of socket before the derived class moves it into its stream.
  HttpSession(Tcp::socket& socket, const ServerContext& context, std::uint64_t number)
      : m_context(context),
        m_slot(*context.table),
        m_body(*context.bodies),
        m_number(number),
        m_delay(socket.get_executor()),
        m_watch(socket.get_executor()),
        m_idleTimer(socket.get_executor()) {
    boost::beast::error_code ec;
    // Answers are single writes the client waits for: nothing to gain from Nagle's delay.
    socket.set_option(Tcp::no_delay(true), ec);
    m_peer = PeerAuthority(socket);
  }

  // The TCP layer under TLS, or the stream itself: deadlines and closing act on it.
  auto& TcpStream() { return boost::beast::get_lowest_layer(AsDerived().Stream()); }

  // The request deadline starts with a request's first byte; until then the connection is
  // idle.
  void WaitForRequest() {
    if (m_buffer.size() > 0) return ReadHeader();
    m_slot.MarkIdle();
    AwaitRequest();
  }

  // Only the log line shows when a request (or a handshake) started.
  void NoteStart() {
    if (!m_context.config.quiet) m_started = Clock::now();
  }

  void ReadHeader() {
    NoteStart();
    m_played.clear();
    // A request dropped before its answer is not logged with the operation of the one before.
    m_operation.clear();
    m_address.known = false;
    m_parser.emplace();
    PrepareParser(*m_parser, m_context.config.bodyLimit);
    if (SkipEmptyLine()) return;
    TcpStream().expires_after(m_context.config.requestTimeout);
    if (boost::beast::error_code ec; ParseBuffered(false, ec)) return ec ? OnReadError(ec) : OnHeader();
    boost::beast::http::async_read_header(AsDerived().Stream(), m_buffer, *m_parser,
                                          [self = Self()](boost::beast::error_code ec, std::size_t) {
                                            if (ec) return self->OnReadError(ec);
                                            self->OnHeader();
                                          });
  }

  void Close() {
    // An idle timer whose handler is queued already must not re-arm for a closed connection.
    m_awaiting = false;
    m_idleTimer.cancel();
    // A played latency ends with the connection: its timer must not keep the session.
    m_delaying = false;
    m_delay.cancel();
    m_watch.cancel();
    boost::beast::error_code ignored;
    TcpStream().socket().shutdown(Tcp::socket::shutdown_both, ignored);
    TcpStream().close();
  }

  void LogRequest(std::string_view status, std::string_view note) {
    if (m_context.config.quiet) return;
    RequestLogLine line;
    line.duration = Clock::now() - m_started;
    line.peer = m_peer;
    line.connection = m_number;
    if (m_parser && m_parser->is_header_done()) {
      line.requestLine =
          RequestLogLine::RequestLine{View(m_parser->get().method_string()), View(m_parser->get().target())};
    }
    line.operation = m_operation;
    const std::string address = m_address.Text();
    line.address = address;
    line.status = status;
    line.note = note;
    WriteLogLine(line.Text(LogTimestamp()));
  }

  const ServerContext& m_context;
  boost::beast::flat_buffer m_buffer{kReadBufferLimit};

 private:
  // After an error answer, what the client still sends is read and dropped for this long, so
  // that closing does not reset the connection before the client has read the answer.
  static constexpr std::chrono::milliseconds kLingerTime{1000};
  // How often a client whose answer is delayed, and that has sent more, is looked at.
  static constexpr std::chrono::milliseconds kPeerWatchInterval{50};

  Derived& AsDerived() { return static_cast<Derived&>(*this); }
  std::shared_ptr<Derived> Self() { return AsDerived().shared_from_this(); }

  // An idle connection costs nothing but its socket (and, over https, OpenSSL holds no records
  // of it either): it waits for the socket to turn readable without a buffer, and gets one
  // when its request comes.
  void AwaitRequest() {
    // A request that is there already (the first one of a new connection, and under load the
    // next one, sent while the answer's write completed) is read at once: one read, without a
    // look at the socket first nor a turn of the loop. Only one that would wait starts the idle
    // wait, and lets the read buffer go first.
    if (AsDerived().WorthReadingNow()) {
      m_buffer.reserve(kReadSize);
      boost::beast::error_code readError;
      const std::size_t got = AsDerived().ReadNow(m_buffer.prepare(kReadSize), readError);
      if (readError != boost::asio::error::would_block) {
        m_buffer.commit(got);
        m_slot.MarkBusy();
        if (readError) return OnReadError(readError);
        return ReadHeader();
      }
    }
    m_buffer.shrink_to_fit();
    m_idleSince = Clock::now();
    m_awaiting = true;
    if (!m_idleTimerArmed) ArmIdleTimer(m_idleSince + m_context.config.idleTimeout);
    TcpStream().socket().async_wait(Tcp::socket::wait_read, [self = Self()](boost::beast::error_code waitError) {
      self->m_awaiting = false;
      if (waitError) return self->Close();
      self->StartRequest();
    });
  }

  // The idle deadline is not set and cancelled with every request: the timer, once armed,
  // looks at when the connection last fell idle when it fires, and waits on for the rest of
  // that time. A connection that is busy then lets it lapse, and its next idle wait arms it.
  void ArmIdleTimer(Clock::time_point due) {
    m_idleTimerArmed = true;
    m_idleTimer.expires_at(due);
    m_idleTimer.async_wait([self = Self()](boost::beast::error_code timerError) {
      self->m_idleTimerArmed = false;
      if (timerError || !self->m_awaiting) return;
      const Clock::time_point idleEnd = self->m_idleSince + self->m_context.config.idleTimeout;
      if (Clock::now() >= idleEnd) return self->Close();
      self->ArmIdleTimer(idleEnd);
    });
  }

  void StartRequest() {
    m_slot.MarkBusy();
    m_buffer.reserve(kReadSize);
    ReadHeader();
  }

  // What an answered request leaves behind goes before the connection waits again: the
  // request and its parser, the answer, and the read buffer's room beyond the bytes of a
  // pipelined request, so that a connection that sent one large request and waits holds
  // nothing of it.
  // Room of one read stays, for the read without waiting that comes next; the idle wait lets it
  // go if that read finds nothing.
  void ReleaseRequest() {
    std::size_t released = 0;
    if (m_buffer.capacity() > kReadSize) {
      released += m_buffer.capacity() - m_buffer.size();
      m_buffer.shrink_to_fit();
    }
    if (m_parser) released += m_parser->get().body().capacity();
    released += m_head.capacity() + m_largeBody.capacity();
    m_parser.reset();
    m_body.Release();
    m_interim.reset();
    std::string().swap(m_head);
    std::string().swap(m_largeBody);
    m_context.NoteReleased(released);
  }

  // Drops the empty line a client may send between two requests. True when it waits for
  // the byte after a lone CR first; ReadHeader runs again then.
  bool SkipEmptyLine() {
    const auto data = m_buffer.cdata();
    // A plain connection that has just turned readable has no bytes in its buffer yet: they
    // are read first, so that the empty line can be seen.
    const std::size_t skip =
        data.size() == 0 ? kNeedMoreBytes : EmptyLineBefore({static_cast<const char*>(data.data()), data.size()});
    if (skip != kNeedMoreBytes) {
      m_buffer.consume(skip);
      return false;
    }
    TcpStream().expires_after(m_context.config.requestTimeout);
    // The wait for readiness has mostly just said that bytes are there: they are read at once,
    // without the turn of the event loop an asynchronous read costs.
    boost::beast::error_code readError;
    const std::size_t got = AsDerived().ReadNow(m_buffer.prepare(kReadSize), readError);
    if (readError != boost::asio::error::would_block && (readError || got > 0)) {
      m_buffer.commit(got);
      if (readError) {
        OnReadError(readError);
      } else {
        ReadHeader();
      }
      return true;
    }
    AsDerived().Stream().async_read_some(m_buffer.prepare(kReadSize),
                                         [self = Self()](boost::beast::error_code ec, std::size_t n) {
                                           self->m_buffer.commit(n);
                                           if (ec) return self->OnReadError(ec);
                                           self->ReadHeader();
                                         });
    return true;
  }

  void OnHeader() {
    namespace http = boost::beast::http;
    const auto& request = m_parser->get();
    // Framing the device cannot read safely is refused before any of the body is read: what
    // follows on the connection is never taken for a request.
    if (std::optional<Refusal> refusal = CheckRequestHead(HeadOf(request))) {
      return RespondError(refusal->status, std::move(refusal->reason));
    }
    if (const auto length = m_parser->content_length(); length && !m_parser->is_done()) {
      // Beast reserves a Content-Length body whole: the budget is asked for all of it first.
      if (!m_body.GrowTo(static_cast<std::size_t>(*length))) return RefuseBusy();
    }
    if (request.version() >= 11 && boost::beast::iequals(request[http::field::expect], "100-continue") &&
        !m_parser->is_done()) {
      m_interim.emplace(http::status::continue_, request.version());
      http::async_write(AsDerived().Stream(), *m_interim, [self = Self()](boost::beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (m_parser->is_done()) return Answer();
    if (m_parser->chunked()) return ReadChunks();
    if (boost::beast::error_code ec; ParseBuffered(true, ec)) return ec ? OnReadError(ec) : Answer();
    boost::beast::http::async_read(AsDerived().Stream(), m_buffer, *m_parser,
                                   [self = Self()](boost::beast::error_code ec, std::size_t) {
                                     if (ec) return self->OnReadError(ec);
                                     self->Answer();
                                   });
  }

  // Parses what the read buffer holds already, the way Beast's asynchronous read parses it
  // (eager: the body as well as the head), but without the turn of the event loop that read
  // costs even when it reads nothing: most requests come whole in one read. True when the
  // parser got where the read would have taken it (the whole request when eager, else the
  // head) or refused the bytes (ec); false when more bytes are needed, and the asynchronous
  // read then goes on from where this stopped.
  bool ParseBuffered(bool eager, boost::beast::error_code& ec) {
    RequestParser& parser = *m_parser;
    parser.eager(eager);
    const auto reached = [&] { return eager ? parser.is_done() : parser.is_header_done(); };
    while (!reached()) {
      if (m_buffer.size() == 0) return false;
      const std::size_t used = parser.put(m_buffer.data(), ec);
      m_buffer.consume(used);
      if (ec == boost::beast::http::error::need_more) {
        ec = {};
        return false;
      }
      if (ec) return true;
      if (used == 0) return false;
    }
    return true;
  }

  // A chunked body grows as it comes, each step taken from the budget before it is read: one
  // read adds at most a read buffer to it, and the string then has, at most, the larger of
  // that size and twice its room before (the growth of std::string).
  void ReadChunks() {
    const std::string& body = m_parser->get().body();
    const std::size_t next = body.size() + kReadBufferLimit;
    const std::size_t most = next <= body.capacity() ? body.capacity() : std::max(next, 2 * body.capacity());
    if (!m_body.GrowTo(most)) return RefuseBusy();
    boost::beast::http::async_read_some(AsDerived().Stream(), m_buffer, *m_parser,
                                        [self = Self()](boost::beast::error_code ec, std::size_t) {
                                          if (ec) return self->OnReadError(ec);
                                          self->ReadBody();
                                        });
  }

  void RefuseBusy() {
    RespondError(503, "busy: the bodies of requests in flight hold the device's limit of " +
                          std::to_string(m_context.bodies->Limit()) + " bytes (--body-memory); try again");
  }

  void Answer() {
    const auto& request = m_parser->get();
    if (m_origin.empty()) m_origin = std::string(Derived::kScheme) + m_context.authority;
    HttpReply reply;
    try {
      reply = m_context.router.Route(ViewOf(request, m_origin));
    } catch (const std::exception& e) {
      reply = HttpReply::Text(500, std::string("internal error: ") + e.what());
    }
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    if (reply.played.delay.count() == 0) return Deliver(std::move(reply), version, keepAlive);
    // Played latency waits on a timer of this connection's loop: other connections go on.
    // The wait does not count against the request deadline, which starts again after it.
    m_delay.expires_after(reply.played.delay);
    m_delaying = true;
    WatchPeer();
    m_delay.async_wait(
        [self = Self(), reply = std::move(reply), version, keepAlive](boost::beast::error_code ec) mutable {
          const bool wasDelaying = std::exchange(self->m_delaying, false);
          if (ec || !wasDelaying) return self->Close();
          self->StopWatchingPeer();
          self->TcpStream().expires_after(self->m_context.config.requestTimeout);
          self->Deliver(std::move(reply), version, keepAlive);
        });
  }

  // A client that goes away while its answer is delayed frees its place at once, not when the
  // delay ends: the socket turning readable with nothing to read (or reset) tells. Bytes
  // that come first (the next pipelined request, a TLS alert) are left where they are, and
  // the peer's half-close is then looked for at short intervals instead.
  void WatchPeer() {
    TcpStream().socket().async_wait(Tcp::socket::wait_read, [self = Self()](boost::beast::error_code ec) {
      if (!self->m_delaying || ec == boost::asio::error::operation_aborted) return;
      if (ec || self->PeerGone()) return self->Close();
      self->WatchPeerLater();
    });
  }

  void WatchPeerLater() {
    m_watch.expires_after(kPeerWatchInterval);
    m_watch.async_wait([self = Self()](boost::beast::error_code ec) {
      if (ec || !self->m_delaying) return;
      if (self->PeerGone()) return self->Close();
      self->WatchPeerLater();
    });
  }

  void StopWatchingPeer() {
    m_watch.cancel();
    boost::beast::error_code ignored;
    TcpStream().socket().cancel(ignored);
  }

  // The peer has closed its side or reset the connection.
  bool PeerGone() {
    const int fd = TcpStream().socket().native_handle();
    pollfd poll{fd, POLLRDHUP, 0};
    if (::poll(&poll, 1, 0) > 0 && (poll.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  void Deliver(HttpReply reply, unsigned version, bool keepAlive) {
    m_played = Describe(reply.played);
    if (reply.played.kind == PlayedKind::kDrop) {
      LogRequest("-", m_played);
      return Close();
    }
    Respond(std::move(reply), version, keepAlive);
  }

  void Respond(HttpReply reply, unsigned version, bool keepAlive) {
    namespace http = boost::beast::http;
    m_operation = std::move(reply.operation);
    m_address = std::move(reply.address);
    m_status = reply.status;
    const bool headOnly = m_parser && m_parser->is_header_done() && m_parser->get().method() == http::verb::head;
    m_head.clear();
    m_largeBody.clear();
    AppendResponseHead(m_head, reply, version, keepAlive, m_context.serverName);
    if (!headOnly && reply.body.size() <= kCoalescedBodyLimit) {
      m_head += reply.body;
    } else if (!headOnly) {
      m_largeBody = std::move(reply.body);
    }
    const std::array<boost::asio::const_buffer, 2> answer{boost::asio::buffer(m_head),
                                                          boost::asio::buffer(m_largeBody)};
    // The write stays under the request's deadline: a client that does not read its answer
    // is dropped like one that does not send its request.
    boost::asio::async_write(AsDerived().Stream(), answer,
                             [self = Self(), keepAlive](boost::beast::error_code ec, std::size_t) {
                               if (!self->m_context.config.quiet) {
                                 std::string note = self->m_played;
                                 if (ec) note += (note.empty() ? "write failed: " : ", write failed: ") + ec.message();
                                 self->LogRequest(std::to_string(self->m_status), note);
                               }
                               if (ec) return self->Close();
                               if (!keepAlive) {
                                 self->ReleaseRequest();
                                 return self->Linger();
                               }
                               self->ReleaseRequest();
                               self->WaitForRequest();
                             });
  }

  void OnReadError(boost::beast::error_code ec) {
    namespace http = boost::beast::http;
    if (ec == boost::beast::error::timeout) {
      LogRequest("-", "dropped: no complete request within " + std::to_string(m_context.config.requestTimeout.count()) +
                          " ms");
      return Close();
    }
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec.category() != http::make_error_code(http::error::end_of_stream).category()) {
      return Close();  // the client went away
    }
    Refusal refusal =
        RefusalFor(ec, !m_parser->get().target().empty() || RequestLineEnded(), m_context.config.bodyLimit);
    RespondError(refusal.status, std::move(refusal.reason));
  }

  // Beast parses the request line only once the whole head is there, so a head over the limit
  // leaves the target unread however short it was: whether the line ended is seen in the
  // bytes the parser was given.
  bool RequestLineEnded() const {
    const auto data = m_buffer.cdata();
    return std::string_view(static_cast<const char*>(data.data()), data.size()).find("\r\n") != std::string_view::npos;
  }

  void RespondError(unsigned status, std::string text) { Respond(HttpReply::Text(status, std::move(text)), 11, false); }

  // Half-closes and drops what the client still sends, bounded in time, then closes.
  void Linger() {
    TcpStream().expires_after(std::min<Clock::duration>(kLingerTime, m_context.config.requestTimeout));
    AsDerived().HalfClose();
  }

  ConnectionSlot m_slot;
  BodyReservation m_body;  // of the body being read, until its request is answered
  const std::uint64_t m_number;
  std::string m_peer;
  std::optional<RequestParser> m_parser;
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> m_interim;
  std::string m_head;       // the answer's head, and its body when that is small
  std::string m_largeBody;  // a larger body
  unsigned m_status = 0;
  std::string m_origin;  // scheme://authority, for the router
  std::string m_operation;
  LoggedAddress m_address;
  std::string m_played;  // what was played with the current answer, for its log line
  boost::asio::steady_timer m_delay;
  boost::asio::steady_timer m_watch;  // for the peer while its answer is delayed
  boost::asio::steady_timer m_idleTimer;
  bool m_idleTimerArmed = false;
  bool m_awaiting = false;        // in the idle wait for the socket
  Clock::time_point m_idleSince;  // of the latest idle wait
  bool m_delaying = false;
  Clock::time_point m_started = Clock::now();
};

}  // namespace device
