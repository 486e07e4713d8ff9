// The session class lives here and nowhere else, so that Beast's reading and writing over a
// TCP stream are compiled once.
#include "PlainHttpSession.h"

#include <array>
#include <memory>

#include "HttpSession.h"

namespace device {

class PlainHttpSession final : public HttpSession<PlainHttpSession>,
                               public std::enable_shared_from_this<PlainHttpSession> {
 public:
  PlainHttpSession(Tcp::socket socket, const ServerContext& context, std::uint64_t number)
      : HttpSession(socket, context, number), m_stream(std::move(socket)), m_idleTimer(m_stream.get_executor()) {}

 private:
  friend class HttpSession<PlainHttpSession>;

  static constexpr const char* kScheme = "http://";

  boost::beast::tcp_stream& Stream() { return m_stream; }

  void Begin() { WaitForRequest(); }

  // An idle connection costs nothing but its socket: it waits for the socket to turn
  // readable without a buffer, and gets one when its request comes.
  void AwaitRequest() {
    // A request that is there already (the first one of a new connection, mostly) is read
    // at once, without a turn of the loop in between.
    boost::beast::error_code ec;
    if (m_stream.socket().available(ec) > 0 && !ec) return StartRequest();
    m_idleTimer.expires_after(m_context.config.idleTimeout);
    m_idleTimer.async_wait([self = shared_from_this()](boost::beast::error_code timerError) {
      if (!timerError) self->Close();
    });
    m_stream.socket().async_wait(Tcp::socket::wait_read,
                                 [self = shared_from_this()](boost::beast::error_code waitError) {
                                   self->m_idleTimer.cancel();
                                   if (waitError) return self->Close();
                                   self->StartRequest();
                                 });
  }

  void StartRequest() {
    BecomeBusy();
    m_buffer.reserve(kReadSize);
    ReadHeader();
  }

  void CancelIdleWait() { m_idleTimer.cancel(); }

  void HalfClose() {
    boost::beast::error_code ignored;
    m_stream.socket().shutdown(Tcp::socket::shutdown_send, ignored);
    Drain();
  }

  // Bounded in bytes as well as in time: a client that keeps sending after its refusal
  // costs the device no more than kLingerBytes of reading.
  void Drain() {
    if (!m_drain) m_drain = std::make_unique<std::array<char, 4096>>();
    if (m_drained >= kLingerBytes) return Close();
    m_stream.async_read_some(boost::asio::buffer(*m_drain),
                             [self = shared_from_this()](boost::beast::error_code ec, std::size_t n) {
                               if (ec) return self->Close();
                               self->m_drained += n;
                               self->Drain();
                             });
  }

  boost::beast::tcp_stream m_stream;
  boost::asio::steady_timer m_idleTimer;
  std::unique_ptr<std::array<char, 4096>> m_drain;  // only while lingering
  std::size_t m_drained = 0;
};

void ServePlainHttp(boost::asio::ip::tcp::socket socket, const ServerContext& context, std::uint64_t number) {
  std::make_shared<PlainHttpSession>(std::move(socket), context, number)->Start();
}

}  // namespace device
