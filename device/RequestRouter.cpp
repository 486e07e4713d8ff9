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

HttpReply TextReply(unsigned status, std::string text) {
  return HttpReply{status, "text/plain; charset=utf-8", std::move(text) + "\n", "", "", {}};
}

constexpr std::string_view kPlayedHttpErrorPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
    "<body><h1>Service Unavailable</h1><p>HTTP 503 played by the device (--http-error-rate).</p></body></html>\n";

}  // namespace

RequestRouter::RequestRouter(const SoapHandler& soap, const WsdlDocument& wsdl, std::string path, FaultPlayer* faults)
    : soap_(soap), wsdl_(wsdl), path_(std::move(path)), faults_(faults) {}

HttpReply RequestRouter::Route(const HttpRequestView& request) const {
  // A refused request is not a SOAP request: nothing is played in its place.
  if (std::optional<HttpReply> refusal = Refuse(request)) return std::move(*refusal);
  const bool playable = request.method == "POST" && request.target.substr(0, request.target.find('?')) == path_;
  const Played played = faults_ != nullptr ? faults_->Draw(playable) : Played{};
  HttpReply reply;
  switch (played.kind) {
    case PlayedKind::kNone:
      reply = Answer(request);
      break;
    case PlayedKind::kFault: {
      SoapReply soap = SoapHandler::PlayedFault();
      reply = HttpReply{soap.status, kSoapContentType, std::move(soap.body), "", "", {}};
      break;
    }
    case PlayedKind::kDrop:
      break;
    case PlayedKind::kHttpError:
      reply = HttpReply{503, "text/html; charset=utf-8", std::string(kPlayedHttpErrorPage), "", "", {}};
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
        (origin != OriginOf(request.localOrigin) && origin != OriginOf(wsdl_.Address(request.localOrigin)))) {
      return TextReply(403, "forbidden: requests from the web origin " + Printable(*request.origin, 128) +
                                " are refused; this device's origin is " + std::string(request.localOrigin));
    }
  }
  if (request.method != "POST" || request.target.substr(0, request.target.find('?')) != path_) return std::nullopt;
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
    return TextReply(415, "unsupported media type " + given + ": a SOAP 1.1 request is text/xml");
  }
  if (!request.soapAction) {
    return TextReply(400, "bad request: a SOAP 1.1 request needs a SOAPAction header (it may be \"\")");
  }
  return std::nullopt;
}

HttpReply RequestRouter::Answer(const HttpRequestView& request) const {
  const auto question = request.target.find('?');
  const std::string_view path = request.target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : request.target.substr(question + 1);
  if (path != path_) return TextReply(404, "not found: this device serves " + path_);

  if (request.method == "POST") {
    SoapReply soap = soap_.Handle(request.body, request.soapAction.value_or(""));
    return HttpReply{soap.status, kSoapContentType, std::move(soap.body), std::move(soap.operation), "", {}};
  }
  // HEAD gets the answer of GET; the server sends its head alone.
  if ((request.method == "GET" || request.method == "HEAD") && IsWsdlQuery(query)) {
    return HttpReply{200, "text/xml; charset=utf-8", wsdl_.For(request.localOrigin), "", "", {}};
  }
  HttpReply reply = TextReply(405, "method not allowed: POST a SOAP request, or GET " + path_ + "?wsdl");
  reply.allow = "POST, GET, HEAD";
  return reply;
}

}  // namespace device
