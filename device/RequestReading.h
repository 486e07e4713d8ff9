// How the device reads a request with Beast's parser: the limits it sets, the head it hands
// to CheckRequestHead, and the answer a parse error gets. Included by the server and by the
// framing fuzzer, so that both read requests the same way.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RequestHead.h"
#include "RequestRouter.h"

namespace device {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The request line and the header fields together.
inline constexpr std::size_t kHeaderLimit = 16 * 1024;
// The bytes a connection buffers ahead of the parser: a whole head, a chunk-size line or the
// trailer must fit. Body bytes move on into the request as they come, so a connection holds
// at most this and the body limit.
inline constexpr std::size_t kReadBufferLimit = 64 * 1024;

// Beast's view of a text as the standard's.
inline std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

namespace reading_detail {

// Refuses an extension over the limit once its line is whole; the read buffer's limit stops
// one that never ends.
inline void CheckChunkHeader(std::uint64_t, boost::beast::string_view extensions, boost::beast::error_code& ec) {
  if (extensions.size() > kChunkExtensionLimit) ec = boost::beast::http::error::bad_chunk_extension;
}

// The parser keeps a reference to its chunk callback, which must not be const: it lives as
// long as the program.
inline auto g_chunkHeaderCheck = &CheckChunkHeader;

}  // namespace reading_detail

// A fresh parser gets the device's limits; bodyLimit bounds a body however it is framed.
inline void PrepareParser(RequestParser& parser, std::size_t bodyLimit) {
  parser.header_limit(kHeaderLimit);
  parser.body_limit(bodyLimit);
  parser.on_chunk_header(reading_detail::g_chunkHeaderCheck);
}

// What CheckRequestHead looks at, from a parsed head; views into request.
template <class Request>
RequestHead HeadOf(const Request& request) {
  namespace http = boost::beast::http;
  RequestHead head;
  head.method = View(request.method_string());
  head.target = View(request.target());
  head.version = request.version();
  for (const auto& field : request) {
    switch (field.name()) {
      case http::field::host:
        head.hosts.push_back(View(field.value()));
        break;
      case http::field::transfer_encoding:
        head.transferEncodings.push_back(View(field.value()));
        break;
      case http::field::content_length:
        ++head.contentLengths;
        break;
      default:
        break;
    }
  }
  return head;
}

// What the router answers, from a whole request; views into request and localOrigin. Of a
// field that appears more than once, the first counts. One pass over the fields: a lookup
// each would walk them three times a request.
template <class Request>
HttpRequestView ViewOf(const Request& request, std::string_view localOrigin) {
  namespace http = boost::beast::http;
  HttpRequestView view{View(request.method_string()),
                       View(request.target()),
                       {},
                       std::nullopt,
                       std::nullopt,
                       request.body(),
                       localOrigin};
  bool contentType = false;
  for (const auto& field : request) {
    switch (field.name()) {
      case http::field::content_type:
        if (!contentType) view.contentType = View(field.value());
        contentType = true;
        break;
      case http::field::soapaction:
        if (!view.soapAction) view.soapAction = View(field.value());
        break;
      case http::field::origin:
        if (!view.origin) view.origin = View(field.value());
        break;
      default:
        break;
    }
  }
  return view;
}

// The answer to a request the parser could not read. requestLineRead: the parser got past
// the request line, so a head over the limit is told apart from a request line (a target)
// over it. For errors of the HTTP parser only: a client that went away or ran out of time
// gets none.
inline Refusal RefusalFor(boost::beast::error_code ec, bool requestLineRead, std::size_t bodyLimit) {
  namespace http = boost::beast::http;
  if (ec == http::error::body_limit) return {413, "request body over " + std::to_string(bodyLimit) + " bytes"};
  if (ec == http::error::header_limit) {
    if (!requestLineRead) return {414, "request target over " + std::to_string(kTargetLimit) + " bytes"};
    return {431, "request header over " + std::to_string(kHeaderLimit) + " bytes"};
  }
  if (ec == http::error::bad_chunk_extension) {
    return {400, "bad request: chunk extension malformed or over " + std::to_string(kChunkExtensionLimit) + " bytes"};
  }
  if (ec == http::error::buffer_overflow) {
    return {400, "bad request: chunk-size line or trailer over " + std::to_string(kReadBufferLimit) + " bytes"};
  }
  return {400, "bad request: " + ec.message()};
}

}  // namespace device
