/*
 * Turns one request's record into a single line of space-separated fields, and formats the memory
 * address that goes into it. LogAddress escapes the netId when the address text is built, so Text
 * appends address as it stands and passes only the method and target through Printable.
 */
#include "RequestLogLine.h"

#include <cstdio>

#include "XmlText.h"

namespace device {

std::string RequestLogLine::Text(std::string_view timestamp) const {
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.3f ms", duration.count());
  std::string line(timestamp);
  // Room for the whole line, timestamp included, so the appends below seldom reallocate.
  line.reserve(160 + peer.size() + address.size() + note.size());
  line += ' ';
  line += peer;
  line += " #";
  line += std::to_string(connection);
  line += ' ';
  if (requestLine) {
    line += Printable(requestLine->method, 16);
    line += ' ';
    line += Printable(requestLine->target, 200);
  } else {
    // Two dashes, one each for method and target, keep the later fields in place.
    line += "- -";
  }
  line += ' ';
  line += operation.empty() ? std::string_view("-") : operation;
  line += ' ';
  line += status;
  // After the status, so that the fields before it keep their places for whoever reads them.
  if (!address.empty()) {
    line += ' ';
    line += address;
  }
  line += ' ';
  line += milliseconds;
  if (!note.empty()) {
    line += ' ';
    line += note;
  }
  return line;
}

std::string LogAddress(std::string_view netId, std::uint32_t port, std::uint32_t group, std::uint32_t offset,
                       std::uint64_t bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(netId.size() + 48);
  for (const char c : netId) {
    // Where char is signed, a byte such as 0xE9 would be negative and index before kHex; unsigned,
    // it gives \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
  }
  text += ' ';
  text += std::to_string(port);
  text += ' ';
  text += std::to_string(group);
  text += '+';
  text += std::to_string(offset);
  text += ' ';
  text += std::to_string(bytes);
  return text;
}

}  // namespace device
