/*
 * Makes text fit for answers in two ways: one keeps every character by escaping, the other
 * replaces and cuts.
 */
#include "XmlText.h"

namespace device {

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Printable(std::string_view text, std::size_t maxLength) {
  std::string out;
  for (const char c : text.substr(0, maxLength)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  // The dots come on top of maxLength: 64 allows 67 characters.
  if (text.size() > maxLength) out += "...";
  return out;
}

}  // namespace device
