#include "RequestRouter.h"

#include <algorithm>

#include "AsciiCase.h"
#include "Trim.h"
#include "XmlText.h"

namespace device {
namespace {

// scheme://host[:port] of a URL or an Origin, in lower case and without the scheme's default
// port, so that equal origins compare equal; "" when text has no scheme.
std::string OriginOf(std::string_view text) {
  const auto scheme = text.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return "";
  std::string origin(text.substr(0, text.find('/', scheme + 3)));
  std::transform(origin.begin(), origin.end(), origin.begin(), text::AsciiLower);
  if (origin.starts_with("http://") && origin.ends_with(":80")) origin.resize(origin.size() - 3);
  if (origin.starts_with("https://") && origin.ends_with(":443")) origin.resize(origin.size() - 4);
  return origin;
}

// "?wsdl" in any case, as services answer it.
bool IsWsdlQuery(std::string_view query) { return text::EqualsIgnoringAsciiCase(query, "wsdl"); }

constexpr std::string_view kPlayedHttpErrorPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
    "<body><h1>Service Unavailable</h1><p>HTTP 503 played by the device (--http-error-rate).</p></body></html>\n";

}  // namespace

HttpReply HttpReply::Of(unsigned status, std::string_view contentType, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.contentType = contentType;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Text(unsigned status, std::string text) {
  return Of(status, "text/plain; charset=utf-8", std::move(text) + "\n");
}

RequestRouter::RequestRouter(const SoapHandler& soap, const WsdlDocument& wsdl, std::string path, FaultPlayer* faults)
    : m_soap(soap), m_wsdl(wsdl), m_path(std::move(path)), m_faults(faults) {}

HttpReply RequestRouter::Route(const HttpRequestView& request) const {
  // A refused request is not a SOAP request: nothing is played in its place.
  if (std::optional<HttpReply> refusal = Refuse(request)) return std::move(*refusal);
  const bool playable = request.method == "POST" && request.target.substr(0, request.target.find('?')) == m_path;
  const Played played = m_faults != nullptr ? m_faults->Draw(playable) : Played{};
  HttpReply reply;
  switch (played.kind) {
    case PlayedKind::kNone:
      reply = Answer(request);
      break;
    case PlayedKind::kFault: {
      SoapReply soap = SoapHandler::PlayedFault();
      reply = HttpReply::Of(soap.status, kSoapContentType, std::move(soap.body));
      break;
    }
    case PlayedKind::kDrop:
      break;
    case PlayedKind::kHttpError:
      reply = HttpReply::Of(503, "text/html; charset=utf-8", std::string(kPlayedHttpErrorPage));
      break;
  }
  reply.played = played;
  return reply;
}

std::optional<HttpReply> RequestRouter::Refuse(const HttpRequestView& request) const {
  // A browser sends Origin with a page's cross-origin requests and with every POST; a page
  // of the device's own origin does not exist, so an Origin is only accepted when it names
  // the device itself: the address it listens on or the one it is published at.
  if (request.origin) {
    const std::string origin = OriginOf(*request.origin);
    if (origin.empty() ||
        (origin != OriginOf(request.localOrigin) && origin != OriginOf(m_wsdl.Address(request.localOrigin)))) {
      return HttpReply::Text(403, "forbidden: requests from the web origin " + Printable(*request.origin, 128) +
                                      " are refused; this device's origin is " + std::string(request.localOrigin));
    }
  }
  if (request.method != "POST" || request.target.substr(0, request.target.find('?')) != m_path) return std::nullopt;
  // What a SOAP 1.1 request has and a form or a script's simple request does not.
  const std::string_view mediaType =
      text::TrimmedHttpSpace(request.contentType.substr(0, request.contentType.find(';')));
  if (!text::EqualsIgnoringAsciiCase(mediaType, "text/xml")) {
    std::string given = "(none)";
    if (!request.contentType.empty()) {
      given = Printable(request.contentType, 128);
      given.insert(given.begin(), '"');
      given.push_back('"');
    }
    return HttpReply::Text(415, "unsupported media type " + given + ": a SOAP 1.1 request is text/xml");
  }
  if (!request.soapAction) {
    return HttpReply::Text(400, "bad request: a SOAP 1.1 request needs a SOAPAction header (it may be \"\")");
  }
  return std::nullopt;
}

HttpReply RequestRouter::Answer(const HttpRequestView& request) const {
  const auto question = request.target.find('?');
  const std::string_view path = request.target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : request.target.substr(question + 1);
  if (path != m_path) return HttpReply::Text(404, "not found: this device serves " + m_path);

  if (request.method == "POST") {
    SoapReply soap = m_soap.Handle(request.body, request.soapAction.value_or(""));
    HttpReply reply = HttpReply::Of(soap.status, kSoapContentType, std::move(soap.body));
    reply.operation = std::move(soap.operation);
    reply.address = std::move(soap.address);
    return reply;
  }
  // HEAD gets the answer of GET; the server sends its head alone.
  if ((request.method == "GET" || request.method == "HEAD") && IsWsdlQuery(query)) {
    return HttpReply::Of(200, "text/xml; charset=utf-8", m_wsdl.For(request.localOrigin));
  }
  HttpReply reply = HttpReply::Text(405, "method not allowed: POST a SOAP request, or GET " + m_path + "?wsdl");
  reply.allow = "POST, GET, HEAD";
  return reply;
}

}  // namespace device
