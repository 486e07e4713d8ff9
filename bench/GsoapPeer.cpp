/*
 * Wraps the generated proxy so that one object holds one gSOAP context, one kept-alive connection
 * and one last error. The constructor sets timeouts and, for https, the TLS context; the first
 * Read or Write opens the connection. Each call fills a request on the stack, hands it to the
 * proxy, takes what it needs from the answer or the fault, and only then frees the context's
 * managed memory.
 */
#include "GsoapPeer.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "soapVelmarSyncBindingProxy.h"
// The generated namespace table, which the proxy finds by its global name: defined here once.
#include "VelmarSyncBinding.nsmap"

namespace bench {

struct GsoapPeer::Proxy {
  // Given for both the input and the output mode: without it gSOAP closes the connection after
  // each exchange.
  VelmarSyncBindingProxy proxy{SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE};
};

GsoapPeer::GsoapPeer(const std::string& url, const std::string& caFile)
    : m_proxy(std::make_unique<Proxy>()), m_url(url) {
  soap* context = m_proxy->proxy.soap;
  // gSOAP reads positive timeouts as seconds and negative ones as microseconds.
  context->connect_timeout = 5;
  context->send_timeout = 30;
  context->recv_timeout = 30;
  if (!caFile.empty()) {
    soap_ssl_init();
    if (soap_ssl_client_context(context, SOAP_SSL_DEFAULT, nullptr, nullptr, caFile.c_str(), nullptr, nullptr) !=
        SOAP_OK)
      throw std::runtime_error("gSOAP peer: cannot make its TLS context: " + Fault());
  }
}

GsoapPeer::~GsoapPeer() {
  m_proxy->proxy.destroy();
  m_proxy->proxy.soap_close_socket();
}

bool GsoapPeer::Read(const std::string& netId, std::uint32_t port, std::uint32_t indexGroup, std::uint32_t offset,
                     std::uint32_t length, std::uint8_t* out) {
  _ns1__Read request;
  request.netId = netId;
  request.nPort = port;
  request.indexGroup = indexGroup;
  request.indexOffset = offset;
  request.cbLen = length;
  _ns1__ReadResponse response;
  const bool answered = m_proxy->proxy.Read(m_url.c_str(), nullptr, &request, response) == SOAP_OK;
  // Checked before the copy, since out has room for length bytes only: an 80-byte answer to a
  // request for 81 leaves out untouched.
  const bool ok = answered && response.ppData.__ptr != nullptr && response.ppData.__size == static_cast<int>(length);
  if (ok) {
    std::memcpy(out, response.ppData.__ptr, length);
  } else {
    m_lastError =
        answered ? "the answer held " + std::to_string(response.ppData.__size) + " bytes, not " + std::to_string(length)
                 : Fault();
  }
  // The answer's bytes live in the context's managed memory: freed after each call, as a
  // long-running client must.
  m_proxy->proxy.destroy();
  return ok;
}

bool GsoapPeer::Write(const std::string& netId, std::uint32_t port, std::uint32_t indexGroup, std::uint32_t offset,
                      const std::vector<std::uint8_t>& bytes) {
  _ns1__Write request;
  request.netId = netId;
  request.nPort = port;
  request.indexGroup = indexGroup;
  request.indexOffset = offset;
  // The generated type points at the caller's bytes; it does not own them.
  request.pData.__ptr = const_cast<unsigned char*>(bytes.data());
  request.pData.__size = static_cast<int>(bytes.size());
  _ns1__WriteResponse response;
  const bool ok = m_proxy->proxy.Write(m_url.c_str(), nullptr, &request, response) == SOAP_OK;
  // Taken before destroy(), which frees the managed memory that the fault's strings may live in.
  if (!ok) m_lastError = Fault();
  m_proxy->proxy.destroy();
  return ok;
}

std::string GsoapPeer::Fault() const {
  std::ostringstream text;
  m_proxy->proxy.soap_stream_fault(text);
  return text.str();
}

}  // namespace bench
