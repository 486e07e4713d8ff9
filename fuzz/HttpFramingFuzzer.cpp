// quendal-device's request reading on arbitrary bytes: the parser set up as the server sets
// it up, a read buffer with the server's limit, the head checks and the router, request after
// request as on one kept-alive connection. The first byte of an input is the size of the
// pieces the rest arrives in (0: all at once), as a socket would hand it over.
//
// Checks: the buffer never holds more than its limit and a body never more than the body
// limit; every refusal is one of the statuses the device answers framing with; a head the
// checks accept is read the one way they judged it (chunked exactly when it has a
// Transfer-Encoding, never with a Content-Length as well); every request read to its end is
// answered with a status.
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "DeviceMemory.h"
#include "RequestHead.h"
#include "RequestReading.h"
#include "RequestRouter.h"
#include "SoapHandler.h"
#include "Wsdl.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::size_t kBodyLimit = 16 * 1024;
constexpr int kMaxRequests = 32;

[[noreturn]] void Fail(const char* what, unsigned status = 0) {
  std::fprintf(stderr, "HTTP framing: %s (%u)\n", what, status);
  std::abort();
}

void CheckRefusal(const device::Refusal& refusal) {
  switch (refusal.status) {
    case 400:
    case 413:
    case 414:
    case 431:
    case 501:
      break;
    default:
      Fail("a refusal with a status the device does not answer framing with", refusal.status);
  }
  if (refusal.reason.empty() || refusal.reason.find('\n') != std::string::npos)
    Fail("a refusal without a one-line reason");
}

// The bytes of one connection, handed over piece by piece into a buffer with the server's
// limit.
class Connection {
 public:
  Connection(std::string_view input, std::size_t piece) : m_input(input), m_piece(piece == 0 ? input.size() : piece) {}

  beast::flat_buffer& Buffer() { return m_buffer; }
  std::string_view Unread() const {
    const auto data = m_buffer.cdata();
    return {static_cast<const char*>(data.data()), data.size()};
  }
  // Moves the next piece into the buffer, as one read would. False at the end of the input,
  // and with ec set to buffer_overflow when the buffer is full, as the server's read says.
  bool Receive(beast::error_code& ec) {
    if (m_buffer.size() == m_buffer.max_size()) {
      ec = http::error::buffer_overflow;
      return false;
    }
    if (m_fed == m_input.size()) return false;
    const std::size_t n = std::min({m_piece, m_input.size() - m_fed, m_buffer.max_size() - m_buffer.size()});
    std::memcpy(m_buffer.prepare(n).data(), m_input.data() + m_fed, n);
    m_buffer.commit(n);
    m_fed += n;
    if (m_buffer.size() > device::kReadBufferLimit) Fail("the read buffer grew past its limit");
    return true;
  }

 private:
  std::string_view m_input;
  std::size_t m_piece;
  std::size_t m_fed = 0;
  beast::flat_buffer m_buffer{device::kReadBufferLimit};
};

// Feeds the parser until done() holds. False when the connection ends first; a parse error
// is checked as the server would answer it, and ends the connection too.
template <class Done>
bool ReadUntil(Connection& connection, device::RequestParser& parser, Done done) {
  while (!done()) {
    beast::error_code ec;
    const std::size_t used = parser.put(connection.Buffer().data(), ec);
    connection.Buffer().consume(used);
    // The parser asks for more, or took nothing and is not done (a chunk's data when the
    // buffer is empty): the next piece comes, as the server's next read.
    if (ec == http::error::need_more || (!ec && used == 0 && !done())) {
      ec = {};
      if (!connection.Receive(ec) && !ec) return false;
    }
    if (ec) {
      CheckRefusal(device::RefusalFor(ec, !parser.get().target().empty(), kBodyLimit));
      return false;
    }
    if (parser.get().body().size() > kBodyLimit) Fail("a body grew past the body limit");
  }
  return true;
}

struct Device {
  device::DeviceMemory memory{device::MemoryLayout{{801}, 256, 4}};
  device::SoapHandler soap{memory, "http://velmar.example"};
  device::WsdlDocument wsdl{"http://velmar.example", "/soap"};
  device::RequestRouter router{soap, wsdl, "/soap"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Device device;
  if (size == 0) return 0;
  Connection connection({reinterpret_cast<const char*>(data) + 1, size - 1}, data[0]);
  for (int request = 0; request < kMaxRequests; ++request) {
    // The empty line a client may send before a request line.
    std::size_t skip = device::EmptyLineBefore(connection.Unread());
    beast::error_code ec;
    while (skip == device::kNeedMoreBytes || (skip == 0 && connection.Unread().empty())) {
      if (!connection.Receive(ec)) return 0;
      skip = device::EmptyLineBefore(connection.Unread());
    }
    connection.Buffer().consume(skip);

    device::RequestParser parser;
    device::PrepareParser(parser, kBodyLimit);
    if (!ReadUntil(connection, parser, [&parser] { return parser.is_header_done(); })) return 0;
    const auto& message = parser.get();
    const device::RequestHead head = device::HeadOf(message);
    if (std::optional<device::Refusal> refusal = device::CheckRequestHead(head)) {
      CheckRefusal(*refusal);
      return 0;  // the server closes the connection
    }
    if (parser.chunked() != !head.transferEncodings.empty()) Fail("the head checks and the parser frame a body apart");
    if (parser.chunked() && head.contentLengths > 0) Fail("a chunked body with a Content-Length accepted");
    if (head.target.size() > device::kTargetLimit) Fail("a target over the limit accepted");

    parser.eager(true);
    if (!ReadUntil(connection, parser, [&parser] { return parser.is_done(); })) return 0;
    const device::HttpReply reply = device.router.Route(device::ViewOf(message, "http://127.0.0.1:8801"));
    if (reply.status < 200 || reply.status > 599) Fail("an answer without a status", reply.status);
    if (!message.keep_alive()) return 0;
  }
  return 0;
}
