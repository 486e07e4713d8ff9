// TLS straight on a connection's socket: OpenSSL reads and writes the descriptor itself, and
// a wait for the socket stands in for every read or write it cannot finish yet. Unlike Asio's
// TLS stream, which runs the records through a memory pair and two buffers of its own (four
// record-sized buffers a connection, held for its whole life), an idle connection keeps only
// the TLS session (with SSL_MODE_RELEASE_BUFFERS on the context), and a record is copied once
// fewer on its way.
//
// For Beast and Asio it is a stream like theirs: async_read_some, async_write_some,
// async_handshake and async_shutdown, one operation at a time. Its lowest layer, Deadline,
// takes the place of Beast's TCP stream: expires_after() sets the deadline of the operations
// started after it, which fail with beast::error::timeout once it has passed. The error codes
// are those of Asio's stream: OpenSSL's errors in the SSL category, eof after the peer's
// close_notify, stream_truncated when the peer closes without one.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace device {

class TlsSocketStream {
 public:
  using Tcp = boost::asio::ip::tcp;
  using executor_type = Tcp::socket::executor_type;  // NOLINT(readability-identifier-naming): the stream concept's name

  // The socket under the TLS layer, with the deadline of the stream's operations.
  class Deadline {
   public:
    explicit Deadline(Tcp::socket socket) : m_socket(std::move(socket)), m_timer(m_socket.get_executor()) {}

    void expires_after(std::chrono::steady_clock::duration after) {  // NOLINT(readability-identifier-naming)
      m_deadline = std::chrono::steady_clock::now() + after;
    }
    Tcp::socket& socket() { return m_socket; }  // NOLINT(readability-identifier-naming)
    void close() {                              // NOLINT(readability-identifier-naming)
      m_timer.cancel();
      boost::beast::error_code ignored;
      m_socket.close(ignored);
    }

    // Waits until the socket is ready for what is asked, or the deadline has passed.
    template <class Handler>
    void Wait(Tcp::socket::wait_type what, Handler&& handler) {
      m_timedOut = false;
      const unsigned wait = ++m_waits;
      if (m_deadline == std::chrono::steady_clock::time_point::max()) {
        return m_socket.async_wait(what, std::forward<Handler>(handler));
      }
      m_timer.expires_at(m_deadline);
      // A timer that fired just as the socket turned ready must not end a later wait.
      m_timer.async_wait([this, wait](boost::beast::error_code ec) {
        if (ec || wait != m_waits) return;
        m_timedOut = true;
        boost::beast::error_code ignored;
        m_socket.cancel(ignored);
      });
      m_socket.async_wait(what, [this, handler = std::forward<Handler>(handler)](boost::beast::error_code ec) mutable {
        m_timer.cancel();
        if (m_timedOut) ec = boost::beast::error::timeout;
        handler(ec);
      });
    }

   private:
    Tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_timedOut = false;
    unsigned m_waits = 0;
  };

  // context must outlive the stream. Throws std::bad_alloc when OpenSSL has no memory for
  // the connection.
  TlsSocketStream(Tcp::socket socket, boost::asio::ssl::context& context);
  ~TlsSocketStream();
  TlsSocketStream(const TlsSocketStream&) = delete;
  TlsSocketStream& operator=(const TlsSocketStream&) = delete;

  executor_type get_executor() { return m_lowest.socket().get_executor(); }  // NOLINT(readability-identifier-naming)
  Deadline& next_layer() { return m_lowest; }                                // NOLINT(readability-identifier-naming)

  // True when OpenSSL holds bytes read from the socket that a read would return or process
  // without waiting for the socket.
  bool HasPending() const { return SSL_has_pending(m_ssl) == 1; }

  template <class Handler>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type, Handler&& handler) {  // NOLINT
    return Run<false>([](SSL* ssl) { return SSL_do_handshake(ssl); }, 0, std::forward<Handler>(handler));
  }

  template <class Handler>
  auto async_shutdown(Handler&& handler) {  // NOLINT(readability-identifier-naming)
    return Run<false>(
        [](SSL* ssl) {
          // The first call sends close_notify, the next ones read until the peer's.
          const int result = SSL_shutdown(ssl);
          return result == 0 ? SSL_shutdown(ssl) : result;
        },
        0, std::forward<Handler>(handler));
  }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {  // NOLINT(readability-identifier-naming)
    const boost::asio::mutable_buffer first = FirstOf<boost::asio::mutable_buffer>(buffers);
    return Run<true>(
        [first](SSL* ssl) { return SSL_read(ssl, first.data(), static_cast<int>(std::min(first.size(), kMaxChunk))); },
        first.size(), std::forward<Handler>(handler));
  }

  // What a read returns without waiting for the socket: the records OpenSSL holds or the
  // socket has; would_block (and 0) when it would have to wait.
  std::size_t ReadNow(boost::asio::mutable_buffer buffer, boost::beast::error_code& ec);

  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {  // NOLINT(readability-identifier-naming)
    const boost::asio::const_buffer first = FirstOf<boost::asio::const_buffer>(buffers);
    return Run<true>(
        [first](SSL* ssl) { return SSL_write(ssl, first.data(), static_cast<int>(std::min(first.size(), kMaxChunk))); },
        first.size(), std::forward<Handler>(handler));
  }

 private:
  static constexpr std::size_t kMaxChunk = 1 << 30;

  template <class Buffer, class Buffers>
  static Buffer FirstOf(const Buffers& buffers) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const Buffer buffer(*it);
      if (buffer.size() > 0) return buffer;
    }
    return Buffer();
  }

  // What an OpenSSL call's failure means, as Asio's stream reports it; systemError is errno
  // right after the call.
  static boost::beast::error_code ErrorOf(int sslError, int result, int systemError);

  // Calls step until it succeeds (a positive result) or fails for good, waiting for the
  // socket whenever OpenSSL wants to read or write. The handler is never called from within
  // the initiating call. kTransfers: the handler takes (ec, bytes), else (ec); a read or
  // write of no bytes completes with 0 bytes.
  template <bool kTransfers, class Step, class Handler>
  auto Run(Step step, std::size_t size, Handler&& handler) {
    using Signature =
        std::conditional_t<kTransfers, void(boost::beast::error_code, std::size_t), void(boost::beast::error_code)>;
    return boost::asio::async_compose<Handler, Signature>(Op<Step, kTransfers>{this, step, size}, handler,
                                                          get_executor());
  }

  template <class Step, bool kTransfers>
  struct Op {
    TlsSocketStream* stream;
    Step step;
    std::size_t size;
    bool started = false;

    template <class Self>
    void operator()(Self& self, boost::beast::error_code ec = {}) {
      if (!started) {
        started = true;
        return boost::asio::post(stream->get_executor(), std::move(self));
      }
      if (ec) return Finish(self, ec, 0);
      if (kTransfers && size == 0) return Finish(self, {}, 0);
      ERR_clear_error();
      const int result = step(stream->m_ssl);
      const int systemError = errno;
      if (result > 0) return Finish(self, {}, static_cast<std::size_t>(result));
      const int sslError = SSL_get_error(stream->m_ssl, result);
      if (sslError == SSL_ERROR_WANT_READ) return stream->m_lowest.Wait(Tcp::socket::wait_read, std::move(self));
      if (sslError == SSL_ERROR_WANT_WRITE) return stream->m_lowest.Wait(Tcp::socket::wait_write, std::move(self));
      Finish(self, ErrorOf(sslError, result, systemError), 0);
    }

    template <class Self>
    static void Finish(Self& self, boost::beast::error_code ec, std::size_t bytes) {
      if constexpr (kTransfers) {
        self.complete(ec, bytes);
      } else {
        self.complete(ec);
      }
    }
  };

  Deadline m_lowest;
  SSL* m_ssl;
};

}  // namespace device
