// The session class lives here and nowhere else, so that Beast's reading and writing over a
// TLS stream are compiled once.
#include "TlsHttpSession.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <cstddef>
#include <memory>

#include "HttpSession.h"

namespace device {

class TlsHttpSession final : public HttpSession<TlsHttpSession>, public std::enable_shared_from_this<TlsHttpSession> {
 public:
  TlsHttpSession(Tcp::socket socket, const ServerContext& context, std::uint64_t number)
      : HttpSession(socket, context, number), m_stream(std::move(socket), *context.tls) {}

 private:
  friend class HttpSession<TlsHttpSession>;
  // Asio's stream itself, without Beast's wrapper, whose 16 KiB buffer that gathers a write
  // into one record an idle connection would keep: the session writes an answer from one
  // buffer already.
  using TlsStream = boost::asio::ssl::stream<boost::beast::tcp_stream>;

  static constexpr const char* kScheme = "https://";
  static constexpr std::size_t kIdleReadSize = 2048;

  TlsStream& Stream() { return m_stream; }

  void Begin() { Handshake(); }

  // The handshake is under the request deadline: a client that connects and sends no hello,
  // or stalls halfway, is dropped like one that does not finish its request.
  void Handshake() {
    NoteStart();
    TcpStream().expires_after(m_context.config.requestTimeout);
    m_stream.async_handshake(
        boost::asio::ssl::stream_base::server, [self = shared_from_this()](boost::beast::error_code ec) {
          if (ec == boost::beast::error::timeout) {
            self->LogRequest("-", "dropped: no TLS handshake within " +
                                      std::to_string(self->m_context.config.requestTimeout.count()) + " ms");
            return self->Close();
          }
          // A plain-http request, an old protocol version, a client that
          // refuses the certificate: the reason goes to the log. A client
          // that just went away does not.
          if (ec && ec.category() == boost::asio::error::get_ssl_category()) {
            self->LogRequest("-", "TLS handshake failed: " + ec.message());
          }
          if (ec) return self->Close();
          self->WaitForRequest();
        });
  }

  // The records are read through the TLS layer, which holds buffers of its own anyway: an
  // idle connection reads into its buffer under the idle deadline. The buffer is only as
  // large as a usual request while the connection waits; the header's read makes it larger
  // when a request needs more.
  void AwaitRequest() {
    TcpStream().expires_after(m_context.config.idleTimeout);
    m_stream.async_read_some(m_buffer.prepare(kIdleReadSize),
                             [self = shared_from_this()](boost::beast::error_code ec, std::size_t n) {
                               self->m_buffer.commit(n);
                               if (ec) return self->Close();
                               self->BecomeBusy();
                               self->ReadHeader();
                             });
  }

  // The idle wait is a read under the stream's own deadline, which closing ends.
  void CancelIdleWait() {}

  // The half-close is the close_notify alert, and the wait for the client's own one drops the
  // records that come before it.
  void HalfClose() {
    m_stream.async_shutdown([self = shared_from_this()](boost::beast::error_code) { self->Close(); });
  }

  TlsStream m_stream;
};

void ServeTlsHttp(boost::asio::ip::tcp::socket socket, const ServerContext& context, std::uint64_t number) {
  std::make_shared<TlsHttpSession>(std::move(socket), context, number)->Start();
}

}  // namespace device
