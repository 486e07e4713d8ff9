// The peer of the gSOAP figures: the client that gSOAP generates from the device's own WSDL
// (in the build folder, see bench/CMakeLists.txt), used as its documentation shows: one proxy
// with a kept-alive connection, and its per-call memory freed after every call. The generated
// types stay in GsoapPeer.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class GsoapPeer {
 public:
  // caFile: for https, the CA the peer trusts (the server's certificate and its name are
  // checked); empty for http. Throws std::runtime_error when the TLS context cannot be made.
  explicit GsoapPeer(const std::string& url, const std::string& caFile = "");
  ~GsoapPeer();
  GsoapPeer(const GsoapPeer&) = delete;
  GsoapPeer& operator=(const GsoapPeer&) = delete;

  // One Read of length bytes at offset of (netId, port, indexGroup): true when the answer held
  // exactly length bytes, which are then in out.
  bool Read(const std::string& netId, std::uint32_t port, std::uint32_t indexGroup, std::uint32_t offset,
            std::uint32_t length, std::uint8_t* out);
  // One Write of the bytes at offset; true when the service answered without a fault.
  bool Write(const std::string& netId, std::uint32_t port, std::uint32_t indexGroup, std::uint32_t offset,
             const std::vector<std::uint8_t>& bytes);
  // What the last failed call reported, for a message.
  const std::string& LastError() const { return m_lastError; }

 private:
  std::string Fault() const;  // what the context holds of the last fault or transport error

  struct Proxy;
  std::unique_ptr<Proxy> m_proxy;
  std::string m_url;
  std::string m_lastError;
};

}  // namespace bench
