// The session class lives here and nowhere else, so that Beast's reading and writing over a
// TLS stream are compiled once.
#include "TlsHttpSession.h"

#include <boost/asio/ssl.hpp>
#include <cstddef>
#include <memory>

#include "HttpSession.h"
#include "TlsSocketStream.h"

namespace device {

class TlsHttpSession final : public HttpSession<TlsHttpSession>, public std::enable_shared_from_this<TlsHttpSession> {
 public:
  TlsHttpSession(Tcp::socket socket, const ServerContext& context, std::uint64_t number)
      : HttpSession(socket, context, number), m_stream(std::move(socket), *context.tls) {}

 private:
  friend class HttpSession<TlsHttpSession>;
  using TlsStream = TlsSocketStream;

  static constexpr const char* kScheme = "https://";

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

  // What OpenSSL has read ahead already is not seen by the socket's readiness. Else the wait:
  // an SSL_read that finds nothing costs more than the look at the socket Asio's wait makes.
  bool WorthReadingNow() const { return m_stream.HasPending(); }

  std::size_t ReadNow(boost::asio::mutable_buffer buffer, boost::beast::error_code& ec) {
    return m_stream.ReadNow(buffer, ec);
  }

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
