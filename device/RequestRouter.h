// What the device answers to one HTTP request, decided without sockets: POST to the endpoint
// path goes to the SOAP handler, GET (or HEAD) <path>?wsdl gets the WSDL, other paths 404,
// other methods 405. A request from a web page of another origin gets 403, and a POST that is
// not a SOAP 1.1 request (text/xml, a SOAPAction header) is refused before it reaches the
// handler: no page in a browser can make the device write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "LoggedAddress.h"
#include "PlayedFaults.h"
#include "SoapHandler.h"
#include "Wsdl.h"

namespace device {

struct HttpRequestView {
  std::string_view method;
  std::string_view target;                     // path and query, as on the request line
  std::string_view contentType;                // the Content-Type header, possibly empty
  std::optional<std::string_view> soapAction;  // the SOAPAction header when there is one
  std::optional<std::string_view> origin;      // the Origin header when there is one
  std::string_view body;
  std::string_view localOrigin;  // scheme://host:port the server listens on
};

struct HttpReply {
  unsigned status = 200;
  std::string_view contentType;  // one of the device's constant texts
  std::string body;
  std::string operation;  // the SOAP operation, for the log; empty when none
  LoggedAddress address;  // what the operation read or wrote, for the log
  std::string allow;      // the Allow header of a 405, else empty
  Played played;          // what the device plays with this answer; kDrop: no answer at all

  // An answer with no operation, no Allow header and nothing played; the rest is set after.
  static HttpReply Of(unsigned status, std::string_view contentType, std::string body);
  // A text/plain answer of text and a line end: a refusal, an error.
  static HttpReply Text(unsigned status, std::string text);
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
  // The answer to a request the device will not serve, or nothing.
  std::optional<HttpReply> Refuse(const HttpRequestView& request) const;

  const SoapHandler& m_soap;
  const WsdlDocument& m_wsdl;
  const std::string m_path;
  FaultPlayer* const m_faults;
};

}  // namespace device
