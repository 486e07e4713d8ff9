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
      : HttpSession(socket, context, number), m_stream(std::move(socket)) {
    // Reads that find nothing come back at once instead of blocking the loop.
    boost::beast::error_code ignored;
    m_stream.socket().non_blocking(true, ignored);
  }

 private:
  friend class HttpSession<PlainHttpSession>;

  static constexpr const char* kScheme = "http://";

  boost::beast::tcp_stream& Stream() { return m_stream; }

  void Begin() { WaitForRequest(); }

  // A read that finds nothing costs one system call, as asking the socket would.
  static bool WorthReadingNow() { return true; }

  std::size_t ReadNow(boost::asio::mutable_buffer buffer, boost::beast::error_code& ec) {
    return m_stream.socket().read_some(buffer, ec);
  }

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
  std::unique_ptr<std::array<char, 4096>> m_drain;  // only while lingering
  std::size_t m_drained = 0;
};

void ServePlainHttp(boost::asio::ip::tcp::socket socket, const ServerContext& context, std::uint64_t number) {
  std::make_shared<PlainHttpSession>(std::move(socket), context, number)->Start();
}

}  // namespace device
