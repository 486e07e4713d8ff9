#include "SettingsValues.h"

#include <sys/stat.h>

#include <fstream>

#include "MaskedUrl.h"
#include "Printable.h"

namespace config {

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool HasBlankOrControl(std::string_view text) {
  for (char c : text)
    if (c == ' ' || IsControl(c)) return true;
  return false;
}

bool HasControl(std::string_view text) {
  for (char c : text)
    if (IsControl(c)) return true;
  return false;
}

// "http://" or "https://" (either case), then a host: an authority that is not empty once
// any user part is taken off, and whose port, if it has one, is a number.
bool IsHttpUrl(const std::string& text) {
  std::string lower = text.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::size_t start = 0;
  if (lower.starts_with("http://"))
    start = 7;
  else if (lower.starts_with("https://"))
    start = 8;
  else
    return false;
  std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
  authority.erase(0, authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
  std::string host = authority, port;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(":")) return false;
    port = rest.empty() ? "" : rest.substr(1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return false;
  return port.find_first_not_of("0123456789") == std::string::npos && port.size() <= 5 &&
         (port.empty() || std::stoul(port) <= 65535);
}

bool IsReadableFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return std::ifstream(path).is_open();
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string quotesEscaped;
  for (char c : text) {
    if (c == '"' || c == '\\') quotesEscaped += '\\';
    quotesEscaped += c;
  }
  std::string quoted = "\"";
  text::AppendPrintable(quoted, quotesEscaped);
  return quoted + "\"";
}

std::string ValueProblem(const DeviceKey& key, const std::string& value) {
  const std::string_view name = key.key;
  // A blank or a control character would reach the request line or its headers; one after
  // a pasted URL is most often a comment that is not one.
  if (name == "endpoint" && HasBlankOrControl(value))
    return "must not hold a blank or a control character: " + Quoted(text::MaskedUrl(value));
  if (name == "endpoint" && !IsHttpUrl(value))
    return "not an http or https URL with a host: " + Quoted(text::MaskedUrl(value));
  // The base becomes part of the SOAPAction header and of XML attribute values.
  if (name == "namespace-base" && (HasBlankOrControl(value) || value.find_first_of("\"<>&") != std::string::npos))
    return "must not hold '\"', '<', '>', '&', a blank or a control character: " + Quoted(text::MaskedUrl(value));
  if (name == "namespace-base" && !IsHttpUrl(value))
    return "not an http or https URI with a host: " + Quoted(text::MaskedUrl(value));
  if (name == "net-id" && value.empty()) return "must not be empty";
  if (name == "net-id" && HasControl(value)) return "must not hold a control character: " + Quoted(value);
  if (name == "ca-file" && value.empty()) return "must not be empty";
  if (name == "ca-file" && !IsReadableFile(value)) return "not a file that can be read: " + Quoted(value);
  return "";
}

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "a name must not be empty";
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-' || c == '[' || c == ']';
    if (!allowed)
      return "bad name " + Quoted(name) + ": a name holds only ASCII letters, digits, '.', '_', '-', '[' and ']'";
  }
  return "";
}

}  // namespace config
