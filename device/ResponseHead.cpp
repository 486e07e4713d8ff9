/*
 * Writes the status line and header fields of a reply as text appended to the caller's string,
 * leaving what it already holds in place. Nothing is escaped here: the values go out exactly as
 * the reply and the caller give them.
 */
#include "ResponseHead.h"

#include <boost/beast/http/status.hpp>
#include <charconv>
#include <cstddef>

namespace device {
namespace {

void AppendNumber(std::string& out, std::size_t value) {
  // A 64-bit value has at most 20 digits, so to_chars cannot run out of room; it writes no
  // terminator, hence the append up to end.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

void AppendResponseHead(std::string& out, const HttpReply& reply, unsigned version, bool keepAlive,
                        std::string_view serverName) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  out += "HTTP/";
  // Version 11 gives '1' and '1', version 10 gives '1' and '0'.
  out += static_cast<char>('0' + version / 10 % 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  AppendNumber(out, reply.status);
  out += ' ';
  out.append(reason.data(), reason.size());
  out += "\r\n";
  AppendField(out, "Server", serverName);
  AppendField(out, "Content-Type", reply.contentType);
  if (!reply.allow.empty()) AppendField(out, "Allow", reply.allow);
  // HTTP/1.1 keeps a connection by default and HTTP/1.0 closes it: only the other case is said.
  if (version >= 11 && !keepAlive) AppendField(out, "Connection", "close");
  if (version < 11 && keepAlive) AppendField(out, "Connection", "keep-alive");
  out += "Content-Length: ";
  AppendNumber(out, reply.body.size());
  // The first CRLF ends Content-Length, the second is the empty line that ends the head.
  out += "\r\n\r\n";
}

}  // namespace device
