// The serializer driven by arbitrary calls: every call gets the status its contract gives
// (S_OK, E_INVALIDARG for an argument it refuses, SOAP_E_UNEXPECTED for a call out of
// order), and a finished request, parsed back with pugixml, holds exactly the elements,
// namespaces, encoding styles and texts the accepted calls asked for, as a model built here
// from those calls says, and nothing else. The bytes themselves are checked where the
// parser is lenient: strict UTF-8 of XML characters only, every "&" a reference, no "]]>".
// No component object outlives an input.
//
// An input is a run of calls. A call is one byte, whose value mod 8 picks it (begin
// envelope, begin body, begin element, write text, end element, end body, end envelope,
// or prepare, which checks the request so far and starts another on a new stream: an empty
// one, which takes the request's text as it is, or with bit 3 of the byte set one that holds
// a byte already, to which the text is written), then
// its texts. A text is one byte whose value mod 32 counts its pieces (with the high bit
// set and no pieces: a null BSTR), then a byte per piece: a piece from kPieces or, from
// std::size(kPieces) up, one UTF-16 code unit from the next two bytes, low byte first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ComTypes.h"
#include "Factories.h"
#include "LiveObject.h"
#include "MemoryStream.h"
#include "Serializer.h"

namespace {

constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Bounds an input's work (and the model's depth) whatever its length.
constexpr int kMaxCalls = 512;

// What texts are made of: names, the known argument values and their near misses, markup,
// characters XML cannot carry, surrogates alone and in pairs, characters beyond ASCII, and
// plain runs of one and two of the blocks the text writer takes whole, so that any other
// piece can fall at any place of a block or of a pair of them.
const std::u16string kPieces[] = {
    u"",
    u"a",
    u"Read",
    u"q1",
    u"soap",
    u"_",
    u"-",
    u".",
    u"1",
    u"x",
    u"xml",
    u"xmlns",
    u"XML",
    u":",
    u" ",
    u"=",
    u"/",
    u"STANDARD",
    u"NONE",
    u"standard",
    u"NONX",
    u"UTF-8",
    u"utf-8",
    u"UTF-16",
    u"urn:a",
    u"urn:b",
    u"http://velmar.example/message/",
    u"Write",
    u"netId",
    u"nPort",
    u"indexGroup",
    u"indexOffset",
    u"cbLen",
    u"pData",
    u"xsd:string",
    u"127.0.0.1.1.1",
    u"801",
    u"16416",
    u"R3L832U=",
    u"http://schemas.xmlsoap.org/soap/envelope/",
    u"http://schemas.xmlsoap.org/soap/encoding/",
    u"&",
    u"<",
    u">",
    u"\"",
    u"'",
    u"]]>",
    u"&amp;",
    u"&#10;",
    u"\t",
    u"\n",
    u"\r",
    u"\r\n",
    std::u16string(1, u'\0'),
    u"\x01",
    u"\x1F",
    u"\x7F",
    u"\u0080",
    u"\u00FC",
    u"\u00B7",
    u"\u0300",
    u"\u4E2D",
    u"\uFFFD",
    std::u16string(1, static_cast<char16_t>(0xFFFE)),
    std::u16string(1, static_cast<char16_t>(0xFFFF)),
    std::u16string(1, static_cast<char16_t>(0xD800)),
    std::u16string(1, static_cast<char16_t>(0xDBFF)),
    std::u16string(1, static_cast<char16_t>(0xDC00)),
    u"\U0001F600",
    u"QUJDREVGR0hJSktM",
    u"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY",
    u"MDEyMzQ1Njc4OSs/",
};

std::string g_request;  // the bytes being checked, for the message of a failure

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "serializer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  if (!g_request.empty()) std::fprintf(stderr, "request: %s\n", g_request.c_str());
  std::abort();
}

// The input, read from the front; past its end every byte is 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

  std::u16string Text(bool& null) {
    const std::uint8_t head = Byte();
    const int pieces = head % 32;
    null = pieces == 0 && (head & 0x80);
    std::u16string text;
    for (int i = 0; i < pieces; ++i) {
      const std::uint8_t pick = Byte();
      if (pick < std::size(kPieces)) {
        text += kPieces[pick];
      } else {
        const std::uint8_t low = Byte();
        text += static_cast<char16_t>(low | (Byte() << 8));
      }
    }
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// One argument: its UTF-16 form, and the BSTR handed to the serializer.
class Argument {
 public:
  explicit Argument(Input& input) {
    bool null = false;
    m_text = input.Text(null);
    if (!null) {
      m_bstr = SysAllocStringLen(m_text.data(), static_cast<unsigned>(m_text.size()));
      if (!m_bstr) Fail("out of memory for a BSTR");
    }
  }
  ~Argument() { SysFreeString(m_bstr); }
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;

  BSTR Bstr() const { return m_bstr; }
  const std::u16string& Text() const { return m_text; }

 private:
  std::u16string m_text;
  BSTR m_bstr = nullptr;
};

// --- The contract, written out again from the serializer's documentation --------------

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD. The pairs are joined here and
// the encoding is pugixml's (wchar_t is UTF-32 on this platform), so that the model shares no
// code with the serializer's converter.
std::string Utf8(std::u16string_view text) {
  static_assert(sizeof(wchar_t) == 4);
  std::wstring points;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    points += static_cast<wchar_t>(c);
  }
  return pugi::as_utf8(points);
}

// Characters of XML 1.0: tab, line feed, carriage return, and from space up but for the
// two noncharacters U+FFFE and U+FFFF (a surrogate here is one of a pair or turns into
// U+FFFD, both characters).
bool IsXmlCharacter(char16_t c) { return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == '\t' || c == '\n' || c == '\r'; }

bool IsXmlText(std::u16string_view text) { return std::all_of(text.begin(), text.end(), IsXmlCharacter); }

// A name without a colon. In ASCII: a letter or "_" first, then letters, digits, "_", "-"
// and "."; beyond ASCII the serializer takes every character XML can carry as a name
// character, as it documents.
bool IsName(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) {
      if (!IsXmlCharacter(c)) return false;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(letter || c == '_' || (i > 0 && other))) return false;
  }
  return true;
}

bool IsPrefix(std::u16string_view prefix) { return IsName(prefix) && prefix != u"xml" && prefix != u"xmlns"; }

enum class Style { kNone, kStandard, kRefused };

Style StyleOf(std::u16string_view style) {
  if (style.empty() || style == u"NONE") return Style::kNone;
  return style == u"STANDARD" ? Style::kStandard : Style::kRefused;
}

bool IsEncoding(std::u16string_view encoding) {
  if (encoding.empty()) return true;
  if (encoding.size() != 5) return false;
  std::u16string upper(encoding);
  for (char16_t& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 'a' + 'A');
  return upper == u"UTF-8";
}

// --- The model: the request the accepted calls ask for ---------------------------------

struct Node {
  bool isText = false;
  std::string text;  // a text node: what the calls wrote, in UTF-8
  std::string prefix, localName, ns;
  bool encodingStyle = false;
  std::vector<std::pair<std::string, std::string>> declarations;  // (prefix, URI); "" the default
  std::vector<std::size_t> children;
};

class Model {
 public:
  enum class Stage { kEmpty, kInEnvelope, kInBody, kBodyEnded, kEnded };

  HRESULT BeginEnvelope(const Argument& prefix, const Argument& style, const Argument& encoding) {
    if (m_stage != Stage::kEmpty) return SOAP_E_UNEXPECTED;
    if (!IsPrefix(prefix.Text()) || !IsEncoding(encoding.Text()) || StyleOf(style.Text()) == Style::kRefused)
      return E_INVALIDARG;
    m_envelopePrefix = Utf8(prefix.Text());
    Open(m_envelopePrefix, "Envelope", std::string(kEnvelopeNamespace), StyleOf(style.Text()) == Style::kStandard,
         {{m_envelopePrefix, std::string(kEnvelopeNamespace)}});
    m_stage = Stage::kInEnvelope;
    return S_OK;
  }

  HRESULT BeginBody(const Argument& style) {
    if (m_stage != Stage::kInEnvelope) return SOAP_E_UNEXPECTED;
    if (StyleOf(style.Text()) == Style::kRefused) return E_INVALIDARG;
    Open(m_envelopePrefix, "Body", std::string(kEnvelopeNamespace), StyleOf(style.Text()) == Style::kStandard, {});
    m_stage = Stage::kInBody;
    return S_OK;
  }

  HRESULT BeginElement(const Argument& name, const Argument& ns, const Argument& style, const Argument& prefix) {
    if (m_stage != Stage::kInBody) return SOAP_E_UNEXPECTED;
    if (!IsName(name.Text()) || (!prefix.Text().empty() && !IsPrefix(prefix.Text())) || !IsXmlText(ns.Text()) ||
        StyleOf(style.Text()) == Style::kRefused)
      return E_INVALIDARG;
    const std::string prefix8 = Utf8(prefix.Text()), ns8 = Utf8(ns.Text());
    const std::string* bound = Bound(prefix8);
    std::vector<std::pair<std::string, std::string>> declarations;
    std::string resolved = ns8;
    if (!prefix8.empty() && ns8.empty()) {
      if (!bound) return E_INVALIDARG;  // a prefix of its own must be bound already
      resolved = *bound;
    } else if (!prefix8.empty()) {
      declarations.emplace_back(prefix8, ns8);
    } else if (ns8 != (bound ? *bound : std::string())) {
      declarations.emplace_back("", ns8);  // a new default namespace, or the reset of one
    }
    // The encodingStyle attribute takes the envelope's prefix: refused where that prefix,
    // this element's own declaration included, means another namespace.
    const bool standard = StyleOf(style.Text()) == Style::kStandard;
    if (standard) {
      const bool rebinds = prefix8 == m_envelopePrefix && !ns8.empty();
      if ((rebinds ? ns8 : *Bound(m_envelopePrefix)) != kEnvelopeNamespace) return E_INVALIDARG;
    }
    Open(prefix8, Utf8(name.Text()), resolved, standard, std::move(declarations));
    return S_OK;
  }

  HRESULT WriteText(const Argument& text) {
    if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
    if (!IsXmlText(text.Text())) return E_INVALIDARG;
    if (text.Text().empty()) return S_OK;
    const std::size_t parent = m_open.back().node;
    if (m_nodes[parent].children.empty() || !m_nodes[m_nodes[parent].children.back()].isText) {
      m_nodes.emplace_back();
      m_nodes.back().isText = true;
      m_nodes[parent].children.push_back(m_nodes.size() - 1);
    }
    m_nodes[m_nodes[parent].children.back()].text += Utf8(text.Text());
    return S_OK;
  }

  HRESULT EndElement() {
    if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
    Close();
    return S_OK;
  }

  HRESULT EndBody() {
    if (m_stage != Stage::kInBody || m_open.size() != 2) return SOAP_E_UNEXPECTED;
    Close();
    m_stage = Stage::kBodyEnded;
    return S_OK;
  }

  HRESULT EndEnvelope() {
    if (m_stage != Stage::kBodyEnded) return SOAP_E_UNEXPECTED;
    Close();
    m_stage = Stage::kEnded;
    return S_OK;
  }

  Stage GetStage() const { return m_stage; }
  const Node& At(std::size_t node) const { return m_nodes[node]; }
  // The envelope, once there is one.
  const Node& Root() const { return m_nodes.front(); }

 private:
  struct OpenElement {
    std::size_t node;
    std::size_t bindingsBefore;
  };

  const std::string* Bound(const std::string& prefix) const {
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
      if (it->first == prefix) return &it->second;
    return nullptr;
  }

  void Open(std::string prefix, std::string localName, std::string ns, bool encodingStyle,
            std::vector<std::pair<std::string, std::string>> declarations) {
    Node node;
    node.prefix = std::move(prefix);
    node.localName = std::move(localName);
    node.ns = std::move(ns);
    node.encodingStyle = encodingStyle;
    node.declarations = std::move(declarations);
    m_nodes.push_back(std::move(node));
    const std::size_t index = m_nodes.size() - 1;
    if (!m_open.empty()) m_nodes[m_open.back().node].children.push_back(index);
    m_open.push_back({index, m_bindings.size()});
    for (const auto& declaration : m_nodes[index].declarations) m_bindings.push_back(declaration);
  }

  void Close() {
    m_bindings.resize(m_open.back().bindingsBefore);
    m_open.pop_back();
  }

  Stage m_stage = Stage::kEmpty;
  std::string m_envelopePrefix;
  std::vector<Node> m_nodes;
  std::vector<OpenElement> m_open;
  std::vector<std::pair<std::string, std::string>> m_bindings;
};

// --- The checks of a finished request -------------------------------------------------

// Strict UTF-8 (shortest forms, no surrogates) of XML characters only.
void CheckCharacters(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int trail = 0;
    char32_t c = lead, min = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3, c = lead & 0x07, min = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0x80) {
      Fail("a byte that starts no UTF-8 sequence", std::to_string(i));
    }
    for (int k = 1; k <= trail; ++k) {
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
        Fail("a UTF-8 sequence cut short", std::to_string(i));
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) Fail("a malformed UTF-8 sequence", std::to_string(i));
    if (c < 0x20 ? !(c == '\t' || c == '\n' || c == '\r') : c == 0xFFFE || c == 0xFFFF)
      Fail("a character XML cannot carry", std::to_string(i));
    i += 1 + trail;
  }
}

// Whether an "&" at bytes[at] starts a reference.
bool IsReference(std::string_view bytes, std::size_t at) {
  const std::string_view rest = bytes.substr(at);
  for (std::string_view known : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (rest.starts_with(known)) return true;
  if (!rest.starts_with("&#")) return false;
  std::size_t i = 2;
  const bool hex = rest.size() > i && rest[i] == 'x';
  if (hex) ++i;
  const std::size_t first = i;
  while (i < rest.size() && ((rest[i] >= '0' && rest[i] <= '9') ||
                             (hex && ((rest[i] >= 'a' && rest[i] <= 'f') || (rest[i] >= 'A' && rest[i] <= 'F')))))
    ++i;
  return i > first && i < rest.size() && rest[i] == ';';
}

// pugixml leaves an "&" that starts no reference as it is, and takes "]]>" in a text and
// "<" in an attribute value: a scan of tags, attribute values and texts finds them.
void CheckMarkup(std::string_view bytes) {
  bool inTag = false;
  char quote = 0;  // the quote of the attribute value the scan is in
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '&' && (quote || !inTag)) {
      if (!IsReference(bytes, i)) Fail("an \"&\" that starts no reference", std::to_string(i));
    } else if (quote) {
      if (c == quote) quote = 0;
      if (c == '<') Fail("a \"<\" in an attribute value", std::to_string(i));
    } else if (inTag) {
      if (c == '"' || c == '\'') quote = c;
      if (c == '>') inTag = false;
      if (c == '<' || c == '&') Fail("markup inside a tag", std::to_string(i));
    } else if (c == '<') {
      inTag = true;
    } else if (c == '>' && i >= 2 && bytes.substr(i - 2, 3) == "]]>") {
      Fail("\"]]>\" in a text", std::to_string(i));
    }
  }
  if (inTag) Fail("the request ends inside a tag");
}

// What a parser gives for a text written with its carriage returns as they are: XML ends
// lines with line feeds. The serializer leaves carriage returns in texts unescaped, as it
// documents, so the texts are compared as a parser reads them.
std::string AsParsed(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// The namespaces the parsed document declares, as they come into scope.
class Scope {
 public:
  std::size_t Mark() const { return m_bindings.size(); }
  void Back(std::size_t mark) { m_bindings.resize(mark); }
  void Bind(std::string prefix, std::string uri) { m_bindings.emplace_back(std::move(prefix), std::move(uri)); }
  // The namespace of prefix; "" for no namespace; null for a prefix bound nowhere.
  const std::string* Resolve(const std::string& prefix) const {
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
      if (it->first == prefix) return &it->second;
    static const std::string kNone;
    return prefix.empty() ? &kNone : nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_bindings;
};

std::pair<std::string, std::string> Split(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  if (colon == std::string_view::npos) return {"", std::string(qualified)};
  if (qualified.find(':', colon + 1) != std::string_view::npos) Fail("a name with two colons", std::string(qualified));
  return {std::string(qualified.substr(0, colon)), std::string(qualified.substr(colon + 1))};
}

void CompareElement(const Model& model, const Node& expected, pugi::xml_node element, Scope& scope) {
  const std::string qualified = element.name();
  if (element.type() != pugi::node_element) Fail("not an element where the model has one", qualified);
  const std::size_t mark = scope.Mark();

  // Namespace declarations first: the element's own name and attributes may use them.
  std::vector<std::pair<std::string, std::string>> declared;
  std::vector<std::string> names;
  for (pugi::xml_attribute attribute : element.attributes()) {
    const std::string name = attribute.name();
    names.push_back(name);
    if (name == "xmlns") {
      declared.emplace_back("", attribute.value());
    } else if (name.starts_with("xmlns:")) {
      declared.emplace_back(name.substr(6), attribute.value());
    }
  }
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) Fail("an attribute twice", qualified);
  std::vector<std::pair<std::string, std::string>> wanted = expected.declarations;
  std::sort(declared.begin(), declared.end());
  std::sort(wanted.begin(), wanted.end());
  if (declared != wanted) Fail("namespace declarations other than the calls asked for", qualified);
  for (const auto& declaration : declared) scope.Bind(declaration.first, declaration.second);

  const auto [prefix, localName] = Split(qualified);
  if (prefix != expected.prefix || localName != expected.localName)
    Fail("an element name other than asked for", qualified + " for " + expected.prefix + ":" + expected.localName);
  const std::string* ns = scope.Resolve(prefix);
  if (!ns) Fail("an element prefix bound nowhere", qualified);
  if (*ns != expected.ns) Fail("an element in another namespace", qualified + " in " + *ns + " for " + expected.ns);

  int encodingStyles = 0;
  for (pugi::xml_attribute attribute : element.attributes()) {
    const std::string name = attribute.name();
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    const auto [attributePrefix, attributeName] = Split(name);
    const std::string* attributeNs = attributePrefix.empty() ? nullptr : scope.Resolve(attributePrefix);
    if (attributeName != "encodingStyle" || !attributeNs || *attributeNs != kEnvelopeNamespace)
      Fail("an attribute other than the envelope's encodingStyle",
           qualified + " " + name + (attributeNs ? " in " + *attributeNs : std::string(" unbound")));
    if (attribute.value() != kEncodingNamespace) Fail("an encodingStyle of another value", attribute.value());
    ++encodingStyles;
  }
  if (encodingStyles != (expected.encodingStyle ? 1 : 0))
    Fail("encodingStyle where not asked for, or missing", qualified);

  std::size_t i = 0;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling(), ++i) {
    if (i == expected.children.size()) Fail("more content than the calls wrote", qualified);
    const Node& next = model.At(expected.children[i]);
    if (next.isText) {
      if (child.type() != pugi::node_pcdata) Fail("not a text where the model has one", qualified);
      if (child.value() != AsParsed(next.text)) Fail("a text other than written", std::string(child.value()));
    } else {
      CompareElement(model, next, child, scope);
    }
  }
  if (i != expected.children.size()) Fail("less content than the calls wrote", qualified);
  scope.Back(mark);
}

// The request the stream holds: nothing before end envelope, the model's document after.
void CheckRequest(const Model& model, IByteStream* stream, std::string_view held) {
  const char* data = nullptr;
  ULONG size = 0;
  if (FAILED(stream->View(&data, &size))) Fail("the stream's View failed");
  std::string_view bytes(data, size);
  if (!bytes.starts_with(held)) Fail("the bytes the stream held are gone");
  bytes.remove_prefix(held.size());
  data += held.size();
  size -= static_cast<ULONG>(held.size());
  if (model.GetStage() != Model::Stage::kEnded) {
    if (!bytes.empty()) Fail("bytes in the stream before end envelope", std::string(bytes));
    return;
  }
  g_request.assign(bytes);
  if (!bytes.starts_with(kDeclaration)) Fail("no UTF-8 XML declaration at the start");
  CheckCharacters(bytes);
  CheckMarkup(bytes);

  pugi::xml_document document;
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result parsed = document.load_buffer(data, size, options, pugi::encoding_utf8);
  if (!parsed) Fail("not well-formed XML", parsed.description());
  pugi::xml_node node = document.first_child();
  if (node.type() != pugi::node_declaration) Fail("no declaration node");
  node = node.next_sibling();
  if (!node || node.next_sibling()) Fail("not exactly one document element after the declaration");
  Scope scope;
  CompareElement(model, model.Root(), node, scope);
  g_request.clear();
}

IByteStream* InitNew(ISerializer* serializer, std::string_view held) {
  IByteStream* stream = soap::MemoryStream::Create();
  if (stream->Write(held.data(), static_cast<ULONG>(held.size())) != S_OK) Fail("a stream refused its first bytes");
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_UNKNOWN;
  target.punkVal = stream;  // borrowed: the serializer takes its own reference
  if (serializer->raw_Init(target) != S_OK) Fail("Init refused a byte stream");
  return stream;
}

// An argument as a failure shows it: printable ASCII as it is, the rest as \uXXXX.
std::string Shown(const Argument& argument) {
  if (!argument.Bstr()) return "null";
  std::string shown = "\"";
  for (char16_t c : argument.Text()) {
    char unit[8];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      std::snprintf(unit, sizeof unit, "\\u%04X", static_cast<unsigned>(c));
      shown += unit;
    }
  }
  return shown + "\"";
}

template <class... Arguments>
void Expect(const char* call, HRESULT got, HRESULT wanted, const Arguments&... arguments) {
  if (got == wanted) return;
  std::string detail = call;
  detail += "(";
  const char* separator = "";
  ((detail += separator, detail += Shown(arguments), separator = ", "), ...);
  char statuses[80];
  std::snprintf(statuses, sizeof statuses, ") returned 0x%08X where its contract gives 0x%08X",
                static_cast<unsigned>(got), static_cast<unsigned>(wanted));
  Fail("a status other than the contract's", detail + statuses);
}

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  ISerializer* serializer = nullptr;
  if (FAILED(soap::CreateSerializer(IID_ISerializer, reinterpret_cast<void**>(&serializer))) || !serializer)
    Fail("CreateSerializer");
  if (serializer->raw_Prepare() != S_OK) Fail("Prepare failed");
  std::string_view held;
  IByteStream* stream = InitNew(serializer, held);
  Model model;

  Input input(data, size);
  for (int calls = 0; calls < kMaxCalls && !input.Empty(); ++calls) {
    const std::uint8_t call = input.Byte();
    switch (call % 8) {
      case 0: {
        const Argument prefix(input), style(input), encoding(input);
        Expect("BeginEnvelope", serializer->raw_BeginEnvelope(prefix.Bstr(), style.Bstr(), encoding.Bstr()),
               model.BeginEnvelope(prefix, style, encoding), prefix, style, encoding);
        break;
      }
      case 1: {
        const Argument style(input);
        Expect("BeginBody", serializer->raw_BeginBody(style.Bstr()), model.BeginBody(style), style);
        break;
      }
      case 2: {
        const Argument name(input), ns(input), style(input), prefix(input);
        Expect("BeginElement", serializer->raw_BeginElement(name.Bstr(), ns.Bstr(), style.Bstr(), prefix.Bstr()),
               model.BeginElement(name, ns, style, prefix), name, ns, style, prefix);
        break;
      }
      case 3: {
        const Argument text(input);
        Expect("WriteText", serializer->raw_WriteText(text.Bstr()), model.WriteText(text), text);
        break;
      }
      case 4:
        Expect("EndElement", serializer->raw_EndElement(), model.EndElement());
        break;
      case 5:
        Expect("EndBody", serializer->raw_EndBody(), model.EndBody());
        break;
      case 6:
        Expect("EndEnvelope", serializer->raw_EndEnvelope(), model.EndEnvelope());
        break;
      default:
        // The next request reuses what the serializer kept from this one.
        CheckRequest(model, stream, held);
        if (serializer->raw_Prepare() != S_OK) Fail("Prepare failed");
        stream->Release();
        held = call & 8 ? std::string_view("#") : std::string_view();
        stream = InitNew(serializer, held);
        model = Model();
        break;
    }
  }
  CheckRequest(model, stream, held);
  serializer->Release();
  stream->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t before = LiveObject::Count();
  FuzzOne(data, size);
  if (LiveObject::Count() != before) Fail("component objects left alive", std::to_string(LiveObject::Count()));
  return 0;
}
