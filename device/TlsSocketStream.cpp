#include "TlsSocketStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cerrno>
#include <new>
#include <system_error>

namespace device {

TlsSocketStream::TlsSocketStream(Tcp::socket socket, boost::asio::ssl::context& context)
    : m_lowest(std::move(socket)), m_ssl(SSL_new(context.native_handle())) {
  if (m_ssl == nullptr) throw std::bad_alloc();
  boost::beast::error_code ignored;
  m_lowest.socket().non_blocking(true, ignored);
  SSL_set_fd(m_ssl, static_cast<int>(m_lowest.socket().native_handle()));
  SSL_set_accept_state(m_ssl);
  // A write that waits for the socket is retried with the same bytes, maybe from another
  // address when the caller's buffer sequence moved on.
  SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsSocketStream::~TlsSocketStream() { SSL_free(m_ssl); }

std::size_t TlsSocketStream::ReadNow(boost::asio::mutable_buffer buffer, boost::beast::error_code& ec) {
  ec = {};
  if (buffer.size() == 0) return 0;
  ERR_clear_error();
  const int result = SSL_read(m_ssl, buffer.data(), static_cast<int>(std::min(buffer.size(), kMaxChunk)));
  const int systemError = errno;
  if (result > 0) return static_cast<std::size_t>(result);
  const int sslError = SSL_get_error(m_ssl, result);
  // The asynchronous read that follows calls SSL_read again with the same buffer, as OpenSSL
  // asks of a call that has to wait.
  if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
    ec = boost::asio::error::would_block;
  } else {
    ec = ErrorOf(sslError, result, systemError);
  }
  return 0;
}

boost::beast::error_code TlsSocketStream::ErrorOf(int sslError, int result, int systemError) {
  if (sslError == SSL_ERROR_ZERO_RETURN) return boost::asio::error::eof;
  const unsigned long queued = ERR_get_error();
  if (sslError == SSL_ERROR_SYSCALL && queued == 0) {
    // The peer closed the socket without close_notify, or the socket failed.
    if (result == 0 || systemError == 0) return boost::asio::ssl::error::stream_truncated;
    return {systemError, boost::system::system_category()};
  }
  // OpenSSL 3 reports a peer gone without close_notify as an error of its own; Asio's stream
  // sees the end of the socket first and calls it truncated, and the session takes that for a
  // client that went away, not for a failed handshake.
  if (ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING) return boost::asio::ssl::error::stream_truncated;
  if (queued != 0) return {static_cast<int>(queued), boost::asio::error::get_ssl_category()};
  return boost::asio::ssl::error::unspecified_system_error;
}

}  // namespace device
