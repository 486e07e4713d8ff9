#include "CanonicalRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Decimal.h"
#include "SoapHandler.h"
#include "WireBase64.h"

namespace device {
namespace {

constexpr std::string_view kOpening =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<soap:Body soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><q1:";
constexpr std::string_view kClosing = "</soap:Body></soap:Envelope>";
// The client declares a namespace argument on a Write's netId and none on a Read's; the full
// reading goes by local names and ignores the default namespace of a parameter, so both forms
// are taken for both operations.
constexpr std::string_view kNetIdNamespace = " xmlns=\"xsd:string\"";
// The most digits a number may have here: the full reading takes more (leading zeros), but
// those are not what our client writes.
constexpr std::size_t kMaxDigits = 10;

// Printable ASCII without the bytes that would end or escape an attribute value.
bool IsNamespaceByte(char c) {
  return c >= 0x21 && c <= 0x7E && c != '"' && c != '<' && c != '>' && c != '&' && c != '\'';
}
// Printable ASCII without markup and references: text that the full reading takes as it is.
bool IsNetIdByte(char c) { return c >= 0x21 && c <= 0x7E && c != '<' && c != '>' && c != '&'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// XML whitespace, which the decoder skips: base64 with line breaks is left to the full
// reading. Each byte is looked for with one search of the whole text (the text of a large
// Write is 1.4 MB), the alphabet is the decoder's to check.
bool HoldsXmlWhitespace(std::string_view text) {
  for (const char c : {' ', '\t', '\r', '\n'})
    if (text.find(c) != std::string_view::npos) return true;
  return false;
}

// A forward reading of the body; every step says whether it matched, and a failed step leaves
// the cursor where it was (nothing reads on after one).
class Cursor {
 public:
  explicit Cursor(std::string_view text) : m_rest(text) {}

  bool AtEnd() const { return m_rest.empty(); }

  bool Literal(std::string_view expected) {
    if (!m_rest.starts_with(expected)) return false;
    m_rest.remove_prefix(expected.size());
    return true;
  }

  // The longest run of bytes that take, when it is minimum to maximum bytes long; the scan
  // stops one byte past maximum, so a long body costs no more than a short one.
  template <class Takes>
  std::optional<std::string_view> Run(Takes takes, std::size_t minimum, std::size_t maximum) {
    std::size_t length = 0;
    while (length < m_rest.size() && length <= maximum && takes(m_rest[length])) ++length;
    if (length < minimum || length > maximum) return std::nullopt;
    const std::string_view run = m_rest.substr(0, length);
    m_rest.remove_prefix(length);
    return run;
  }

  // The bytes before the next stop byte (all of them when there is none), found with one search.
  std::string_view UpTo(char stop) {
    const std::string_view run = m_rest.substr(0, m_rest.find(stop));
    m_rest.remove_prefix(run.size());
    return run;
  }

  // The number inside <name>...</name>, whose open tag is already read.
  std::optional<std::uint32_t> Number(std::string_view endTag) {
    const std::optional<std::string_view> digits = Run(IsDigit, 1, kMaxDigits);
    if (!digits || !Literal(endTag)) return std::nullopt;
    return ParseXsdUnsignedInt(*digits);
  }

 private:
  std::string_view m_rest;
};

}  // namespace

std::optional<CanonicalRequest> MatchCanonicalRequest(std::string_view body) {
  Cursor cursor(body);
  if (!cursor.Literal(kOpening)) return std::nullopt;
  CanonicalRequest request;
  if (cursor.Literal("Read")) {
    request.isRead = true;
  } else if (!cursor.Literal("Write")) {
    return std::nullopt;
  }
  if (!cursor.Literal(" xmlns:q1=\"") || !cursor.Run(IsNamespaceByte, 1, body.size()) || !cursor.Literal("\"><netId"))
    return std::nullopt;
  cursor.Literal(kNetIdNamespace);
  if (!cursor.Literal(">")) return std::nullopt;
  const std::optional<std::string_view> netId = cursor.Run(IsNetIdByte, 1, kMaxNetIdLength);
  if (!netId || !cursor.Literal("</netId><nPort>")) return std::nullopt;
  TransferParameters& parameters = request.parameters;
  parameters.netId = *netId;

  const std::optional<std::uint32_t> port = cursor.Number("</nPort><indexGroup>");
  if (!port) return std::nullopt;
  const std::optional<std::uint32_t> group = cursor.Number("</indexGroup><indexOffset>");
  if (!group) return std::nullopt;
  const std::optional<std::uint32_t> offset = cursor.Number("</indexOffset>");
  if (!offset) return std::nullopt;
  parameters.port = *port;
  parameters.indexGroup = *group;
  parameters.indexOffset = *offset;

  std::string_view base64;
  if (request.isRead) {
    if (!cursor.Literal("<cbLen>")) return std::nullopt;
    const std::optional<std::uint32_t> count = cursor.Number("</cbLen></q1:Read>");
    if (!count) return std::nullopt;
    parameters.count = *count;
  } else {
    const std::optional<std::string_view> text =
        cursor.Literal("<pData>") ? std::optional<std::string_view>(cursor.UpTo('<')) : std::nullopt;
    if (!text || HoldsXmlWhitespace(*text) || !cursor.Literal("</pData></q1:Write>")) return std::nullopt;
    base64 = *text;
  }
  if (!cursor.Literal(kClosing) || !cursor.AtEnd()) return std::nullopt;
  // Last: decoding is the one step whose cost grows with the body.
  if (!request.isRead) {
    std::optional<std::string> bytes = DecodeBase64(base64);
    if (!bytes) return std::nullopt;
    parameters.data = std::move(*bytes);
  }
  return request;
}

}  // namespace device
