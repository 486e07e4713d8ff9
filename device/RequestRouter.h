// What the device answers to one HTTP request, decided without sockets: POST to the endpoint
// path goes to the SOAP handler, GET <path>?wsdl gets the WSDL, other paths 404, other
// methods 405.
#pragma once

#include <string>
#include <string_view>

#include "PlayedFaults.h"
#include "SoapHandler.h"
#include "Wsdl.h"

namespace device {

struct HttpRequestView {
  std::string_view method;
  std::string_view target;      // path and query, as on the request line
  std::string_view host;        // the Host header, possibly empty
  std::string_view soapAction;  // the SOAPAction header, possibly empty
  std::string_view body;
  std::string_view localAuthority;  // host:port the server listens on, for the WSDL's address
};

struct HttpReply {
  unsigned status = 200;
  std::string_view contentType;  // one of the device's constant texts
  std::string body;
  std::string operation;  // the SOAP operation, for the log; empty when none
  std::string allow;      // the Allow header of a 405, else empty
  Played played;          // what the device plays with this answer; kDrop: no answer at all
};

class RequestRouter {
 public:
  // soap, wsdl and faults must outlive the router. With faults, every answer gets its
  // latency and every POST to the endpoint path draws what is played instead of its answer;
  // the WSDL and the answers of other requests are never replaced.
  RequestRouter(const SoapHandler& soap, const WsdlDocument& wsdl, std::string path, FaultPlayer* faults = nullptr);

  // Thread-safe; never throws but for running out of memory.
  HttpReply Route(const HttpRequestView& request) const;

 private:
  HttpReply Answer(const HttpRequestView& request) const;

  const SoapHandler& soap_;
  const WsdlDocument& wsdl_;
  const std::string path_;
  FaultPlayer* const faults_;
};

}  // namespace device
