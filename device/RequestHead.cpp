#include "RequestHead.h"

#include <algorithm>

#include "AsciiCase.h"
#include "Trim.h"
#include "XmlText.h"

namespace device {
namespace {

// The characters of a token: a field's name, a transfer coding's name.
bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsChunked(std::string_view coding) { return text::EqualsIgnoringAsciiCase(coding, "chunked"); }

Refusal Refuse(unsigned status, std::string reason) { return Refusal{status, std::move(reason)}; }

// The codings of every Transfer-Encoding field in order, as one list; a refusal when the
// list is malformed or asks for what the device cannot undo. It can undo chunked alone,
// once and last: any other coding would leave the body's length unknown.
std::optional<Refusal> CheckTransferCodings(const std::vector<std::string_view>& fields) {
  std::vector<std::string_view> codings;
  for (std::string_view field : fields) {
    while (true) {
      const auto comma = field.find(',');
      const std::string_view element = text::TrimmedHttpSpace(field.substr(0, comma));
      if (!element.empty()) codings.push_back(element);
      if (comma == std::string_view::npos) break;
      field.remove_prefix(comma + 1);
    }
  }
  if (codings.empty()) return Refuse(400, "bad request: empty Transfer-Encoding");
  for (std::string_view coding : codings) {
    const std::string_view name = text::TrimmedHttpSpace(coding.substr(0, coding.find(';')));
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
      return Refuse(400, "bad request: malformed Transfer-Encoding \"" + Printable(coding, 64) + "\"");
    }
    if (IsChunked(name) && name.size() != coding.size()) {
      return Refuse(400, "bad request: the chunked transfer coding takes no parameters");
    }
  }
  const auto chunked = std::count_if(codings.begin(), codings.end(), IsChunked);
  if (chunked > 1 || (chunked == 1 && !IsChunked(codings.back()))) {
    return Refuse(400, "bad request: chunked must be the last transfer coding, and only once");
  }
  for (std::string_view coding : codings) {
    if (!IsChunked(coding)) {
      return Refuse(
          501, "transfer coding \"" + Printable(coding, 64) + "\" not implemented: send the body plain or chunked");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> CheckRequestHead(const RequestHead& head) {
  if (head.target.size() > kTargetLimit) {
    return Refuse(414, "request target over " + std::to_string(kTargetLimit) + " bytes");
  }
  if (head.version >= 11 && head.hosts.size() != 1) {
    return Refuse(400, head.hosts.empty() ? "bad request: an HTTP/1.1 request needs a Host header"
                                          : "bad request: more than one Host header");
  }
  if (head.version < 11 && head.hosts.size() > 1) return Refuse(400, "bad request: more than one Host header");
  if (!head.transferEncodings.empty()) {
    // Either header could be the one a proxy in front believed: the request is refused
    // rather than read one way here and another way there.
    if (head.contentLengths > 0) return Refuse(400, "bad request: both Content-Length and Transfer-Encoding");
    if (head.version < 11) return Refuse(400, "bad request: Transfer-Encoding in an HTTP/1.0 request");
    return CheckTransferCodings(head.transferEncodings);
  }
  return std::nullopt;
}

std::size_t EmptyLineBefore(std::string_view data) {
  if (data.starts_with("\r\n")) return 2;
  if (data.starts_with('\n')) return 1;
  if (data == "\r") return kNeedMoreBytes;
  return 0;
}

}  // namespace device
