// The device's WSDL (device/quendal-device.wsdl, built into the binary), with the namespace
// base and the service's address filled in.
#pragma once

#include <string>
#include <string_view>

namespace device {

class WsdlDocument {
 public:
  WsdlDocument(std::string_view namespaceBase, std::string path);

  // The document whose soap:address is http://<authority><path>. authority is the request's
  // Host header when that is a plain host[:port], else fallbackAuthority (the listen
  // address): a Host header never reaches the document unchecked.
  std::string For(std::string_view host, std::string_view fallbackAuthority) const;

  // host[:port] made of letters, digits, ".-_" and an IPv6 literal in brackets.
  static bool IsPlainAuthority(std::string_view host);

 private:
  std::string beforeAddress_;
  std::string afterAddress_;
  std::string path_;
};

}  // namespace device
