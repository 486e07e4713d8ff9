#include "HttpMessages.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <optional>

namespace device {
namespace {

namespace http = boost::beast::http;

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }
boost::beast::string_view BeastView(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

HttpRequestView ViewOf(const HttpRequest& request, std::string_view localOrigin) {
  auto optionalField = [&request](auto name) -> std::optional<std::string_view> {
    const auto found = request.find(name);
    if (found == request.end()) return std::nullopt;
    return View(found->value());
  };
  return HttpRequestView{View(request.method_string()),
                         View(request.target()),
                         View(request[http::field::content_type]),
                         optionalField("SOAPAction"),
                         optionalField(http::field::origin),
                         request.body(),
                         localOrigin};
}

HttpResponse ResponseFor(HttpReply reply, unsigned version, bool keepAlive, bool headOnly,
                         std::string_view serverName) {
  HttpResponse response(static_cast<http::status>(reply.status), version);
  response.set(http::field::server, BeastView(serverName));
  response.set(http::field::content_type, BeastView(reply.contentType));
  if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
  response.keep_alive(keepAlive);
  if (headOnly) {
    response.content_length(reply.body.size());
  } else {
    response.body() = std::move(reply.body);
    response.prepare_payload();
  }
  return response;
}

}  // namespace device
