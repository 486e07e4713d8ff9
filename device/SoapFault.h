// What the device refuses a request with: the faultcode says whose fault it is (the SOAP 1.1
// codes, prefixed as the device's answers bind the envelope namespace), the faultstring what
// it is. Thrown while a request is read and turned into the fault answer by the handler.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace device {

inline constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

struct SoapFault {
  const char* code;
  std::string message;
};

[[noreturn]] inline void ClientFault(std::string message) { throw SoapFault{"soap:Client", std::move(message)}; }

}  // namespace device
