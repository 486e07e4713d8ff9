#include "RequestRouter.h"

#include <strings.h>

namespace device {
namespace {

// "?wsdl" in any case, as services answer it. The device runs in the C locale (it never sets
// one), where strncasecmp compares ASCII letters alone.
bool IsWsdlQuery(std::string_view query) { return query.size() == 4 && strncasecmp(query.data(), "wsdl", 4) == 0; }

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

HttpReply RequestRouter::Answer(const HttpRequestView& request) const {
  const auto question = request.target.find('?');
  const std::string_view path = request.target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : request.target.substr(question + 1);
  if (path != path_) return TextReply(404, "not found: this device serves " + path_);

  if (request.method == "POST") {
    SoapReply soap = soap_.Handle(request.body, request.soapAction);
    return HttpReply{soap.status, kSoapContentType, std::move(soap.body), std::move(soap.operation), "", {}};
  }
  if (request.method == "GET" && IsWsdlQuery(query)) {
    return HttpReply{200, "text/xml; charset=utf-8", wsdl_.For(request.host, request.localAuthority), "", "", {}};
  }
  HttpReply reply = TextReply(405, "method not allowed: POST a SOAP request, or GET " + path_ + "?wsdl");
  reply.allow = "POST, GET";
  return reply;
}

}  // namespace device
