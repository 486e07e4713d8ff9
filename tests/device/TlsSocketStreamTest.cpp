// The device's TLS stream against Asio's own TLS stream as the client, on loopback in one
// event loop: the bytes come through whole in both directions at the sizes around a record's,
// and the ends and failures are reported with the codes Asio's stream gives, which the
// session tells apart (a close_notify, a peer gone without one, a deadline, a handshake that
// is not TLS). Every run of the loop is bounded in time.
#include <gtest/gtest.h>
#include <poll.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "TestCertificates.h"
#include "TlsSocketStream.h"

namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using Tcp = asio::ip::tcp;
using boost::beast::error_code;

constexpr std::chrono::seconds kLoopBound{10};

class TlsSocketStreamTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_certificates = std::make_unique<testsupport::TestCertificates>(); }
  static void TearDownTestSuite() { s_certificates.reset(); }

  void SetUp() override {
    m_serverContext.use_certificate_chain_file(s_certificates->Server().cert);
    m_serverContext.use_private_key_file(s_certificates->Server().key, ssl::context::pem);
    SSL_CTX_set_mode(m_serverContext.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    m_clientContext.load_verify_file(s_certificates->CaFile());
    m_clientContext.set_verify_mode(ssl::verify_peer);
    Tcp::acceptor acceptor(m_loop, {asio::ip::make_address("127.0.0.1"), 0});
    m_client.lowest_layer().connect(acceptor.local_endpoint());
    m_server.emplace(acceptor.accept(), m_serverContext);
  }

  // Both handshakes; false when either failed.
  bool Handshake() {
    error_code serverError = asio::error::would_block, clientError = asio::error::would_block;
    m_server->async_handshake(ssl::stream_base::server, [&](error_code ec) { serverError = ec; });
    m_client.async_handshake(ssl::stream_base::client, [&](error_code ec) { clientError = ec; });
    Run();
    return !serverError && !clientError;
  }

  void Run() {
    m_loop.restart();
    m_loop.run_for(kLoopBound);
  }

  static std::unique_ptr<testsupport::TestCertificates> s_certificates;
  asio::io_context m_loop;
  ssl::context m_serverContext{ssl::context::tls_server};
  ssl::context m_clientContext{ssl::context::tls_client};
  ssl::stream<Tcp::socket> m_client{m_loop, m_clientContext};
  std::optional<device::TlsSocketStream> m_server;
};

std::unique_ptr<testsupport::TestCertificates> TlsSocketStreamTest::s_certificates;

TEST_F(TlsSocketStreamTest, CarriesEveryByteBothWaysAroundTheRecordSize) {
  ASSERT_TRUE(Handshake());
  for (std::size_t size :
       {std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    std::string sent(size, '\0');
    for (std::size_t i = 0; i < size; ++i) sent[i] = static_cast<char>(i * 131 % 251);
    std::string atServer(size, '\0'), back(size, '\0');
    error_code serverError = asio::error::would_block, clientError = asio::error::would_block;
    // The server reads it all and writes it back, both through the composed operations the
    // session uses; the client writes and reads at the same time.
    asio::async_read(*m_server, asio::buffer(atServer), [&](error_code ec, std::size_t) {
      if (ec) {
        serverError = ec;
        return;
      }
      asio::async_write(*m_server, asio::buffer(atServer),
                        [&](error_code writeError, std::size_t) { serverError = writeError; });
    });
    asio::async_write(m_client, asio::buffer(sent), [&](error_code ec, std::size_t) {
      if (ec) {
        clientError = ec;
        return;
      }
      asio::async_read(m_client, asio::buffer(back),
                       [&](error_code readError, std::size_t) { clientError = readError; });
    });
    Run();
    EXPECT_FALSE(serverError) << serverError.message();
    EXPECT_FALSE(clientError) << clientError.message();
    EXPECT_TRUE(back == sent);
  }
}

TEST_F(TlsSocketStreamTest, AReadOfNoBytesCompletesAtOnceWithNone) {
  ASSERT_TRUE(Handshake());
  error_code ec = asio::error::would_block;
  std::size_t got = 1;
  m_server->async_read_some(asio::mutable_buffer(), [&](error_code e, std::size_t n) {
    ec = e;
    got = n;
  });
  Run();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(got, 0U);
}

TEST_F(TlsSocketStreamTest, ReportsAClientsCloseNotifyAsTheEndOfTheStream) {
  ASSERT_TRUE(Handshake());
  char byte = 0;
  error_code ec;
  m_client.async_shutdown([](error_code) {});
  m_server->async_read_some(asio::buffer(&byte, 1), [&](error_code e, std::size_t) {
    ec = e;
    m_loop.stop();
  });
  Run();
  EXPECT_EQ(ec, asio::error::eof) << ec.message();
}

TEST_F(TlsSocketStreamTest, ReportsAClientThatWentAwayWithoutCloseNotifyAsTruncated) {
  ASSERT_TRUE(Handshake());
  char byte = 0;
  error_code ec;
  // A FIN without close_notify (closing would reset: the server's session tickets are unread).
  m_client.lowest_layer().shutdown(Tcp::socket::shutdown_send);
  m_server->async_read_some(asio::buffer(&byte, 1), [&](error_code e, std::size_t) { ec = e; });
  Run();
  EXPECT_EQ(ec, ssl::error::stream_truncated) << ec.message();
}

TEST_F(TlsSocketStreamTest, AWaitEndsWithTimeoutOnceTheDeadlinePassesAndNotBefore) {
  ASSERT_TRUE(Handshake());
  char byte = 0;
  error_code ec;
  // Data that is there before the deadline is read: the deadline only ends a wait.
  asio::write(m_client, asio::buffer("x", 1));
  m_server->next_layer().expires_after(std::chrono::milliseconds(0));
  m_server->async_read_some(asio::buffer(&byte, 1), [&](error_code e, std::size_t) { ec = e; });
  Run();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(byte, 'x');

  m_server->next_layer().expires_after(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  m_server->async_read_some(asio::buffer(&byte, 1), [&](error_code e, std::size_t) { ec = e; });
  Run();
  EXPECT_EQ(ec, boost::beast::error::timeout) << ec.message();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// How the client ends what it sends.
enum class ClientEnd { kBytes, kCloseNotify, kFin };

class TlsReadNowTest : public TlsSocketStreamTest, public testing::WithParamInterface<ClientEnd> {};

// The read that does not wait gives what the asynchronous one gives (see the tests above),
// once the socket has it: the bytes, the end of the stream or a truncation; before that,
// would_block.
TEST_P(TlsReadNowTest, GivesWhatTheAsynchronousReadGives) {
  ASSERT_TRUE(Handshake());
  char byte = 0;
  error_code now;
  EXPECT_EQ(m_server->ReadNow(asio::buffer(&byte, 1), now), 0U);
  EXPECT_EQ(now, asio::error::would_block) << "nothing was sent";
  const ClientEnd end = GetParam();
  if (end == ClientEnd::kBytes) asio::write(m_client, asio::buffer("x", 1));
  if (end == ClientEnd::kCloseNotify) m_client.async_shutdown([](error_code) {});
  if (end == ClientEnd::kFin) m_client.lowest_layer().shutdown(Tcp::socket::shutdown_send);
  std::size_t got = 0;
  // Bounded: at most 50 waits of 100 ms for the socket to turn readable. The loop runs only
  // what is ready, so that the client's shutdown sends its close_notify but does not wait for
  // the server's.
  for (int tries = 0; tries < 50; ++tries) {
    m_loop.restart();
    m_loop.poll();
    got = m_server->ReadNow(asio::buffer(&byte, 1), now);
    if (now != asio::error::would_block) break;
    pollfd ready{m_server->next_layer().socket().native_handle(), POLLIN, 0};
    ::poll(&ready, 1, 100);
  }
  const error_code expected = end == ClientEnd::kBytes         ? error_code()
                              : end == ClientEnd::kCloseNotify ? error_code(asio::error::eof)
                                                               : error_code(ssl::error::stream_truncated);
  EXPECT_EQ(now, expected) << now.message();
  EXPECT_EQ(got, end == ClientEnd::kBytes ? 1U : 0U);
  EXPECT_EQ(byte, end == ClientEnd::kBytes ? 'x' : '\0');
}

INSTANTIATE_TEST_SUITE_P(Ends, TlsReadNowTest,
                         testing::Values(ClientEnd::kBytes, ClientEnd::kCloseNotify, ClientEnd::kFin));

TEST_F(TlsSocketStreamTest, AHandshakeOfPlainHttpFailsInTheTlsCategoryAsAsiosDoes) {
  asio::write(m_client.next_layer(), asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
  error_code ec;
  m_server->async_handshake(ssl::stream_base::server, [&](error_code e) { ec = e; });
  Run();
  EXPECT_EQ(ec.category(), asio::error::get_ssl_category());
  EXPECT_NE(ec.message().find("http request"), std::string::npos) << ec.message();
}

}  // namespace
