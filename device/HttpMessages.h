// Between Beast's messages and the router's: the response that carries the router's answer
// (the view of a request the router answers is RequestReading.h's ViewOf).
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string_view>

#include "RequestRouter.h"

namespace device {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The answer to a HEAD request (headOnly) has the head of the answer a GET gets, its
// Content-Length included, and no body. reply's operation and what it played stay out.
HttpResponse ResponseFor(HttpReply reply, unsigned version, bool keepAlive, bool headOnly, std::string_view serverName);

}  // namespace device
