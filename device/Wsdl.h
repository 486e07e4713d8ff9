// The device's WSDL (device/quendal-device.wsdl, built into the binary), with the namespace
// base and the service's address filled in. The address is the one the device listens on,
// or the public URL it was given; never what a request's Host header says.
#pragma once

#include <string>
#include <string_view>

namespace device {

class WsdlDocument {
 public:
  // publicUrl: the URL clients reach the device at (behind a proxy, say), "" for the listen
  // address; without a path of its own it gets path.
  WsdlDocument(std::string_view namespaceBase, std::string path, std::string publicUrl = "");

  // The service's address: the public URL, else localOrigin (scheme://host:port the device
  // listens on) followed by the endpoint path.
  std::string Address(std::string_view localOrigin) const;
  // The document whose soap:address is Address(localOrigin).
  std::string For(std::string_view localOrigin) const;

 private:
  std::string m_beforeAddress;
  std::string m_afterAddress;
  std::string m_path;
  std::string m_publicUrl;
};

}  // namespace device
