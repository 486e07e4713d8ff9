/*
 * Turns a router's reply into a Beast response: status and header fields first, then the body or
 * only its length.
 */
#include "HttpMessages.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

namespace device {
namespace {

namespace http = boost::beast::http;

boost::beast::string_view BeastView(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

HttpResponse ResponseFor(HttpReply reply, unsigned version, bool keepAlive, bool headOnly,
                         std::string_view serverName) {
  HttpResponse response(static_cast<http::status>(reply.status), version);
  response.set(http::field::server, BeastView(serverName));
  response.set(http::field::content_type, BeastView(reply.contentType));
  if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
  response.keep_alive(keepAlive);
  if (headOnly) {
    // Set by hand: prepare_payload() would take the length from the empty body.
    response.content_length(reply.body.size());
  } else {
    response.body() = std::move(reply.body);
    // Must follow the move, as it derives Content-Length from the body in place.
    response.prepare_payload();
  }
  return response;
}

}  // namespace device
