#include "XmlSerializer.h"

#include "Guarded.h"
#include "SoapStatus.h"
#include "Utf.h"

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An XML name without a colon. Characters beyond ASCII are let through as name characters,
// which XML allows for nearly all of them; what matters here is that nothing of markup
// (space, <, >, &, quotes, =, /, :) can get into a tag.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  if (!IsAsciiLetter(first) && first != '_' && first < 0x80) return false;
  for (unsigned char c : name)
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '.' && c < 0x80) return false;
  return true;
}

bool IsPrefix(const std::string& prefix) { return IsXmlName(prefix) && prefix != "xml" && prefix != "xmlns"; }

// The characters of XML 1.0: no control characters but tab, line feed and carriage return,
// no U+FFFE or U+FFFF. Unpaired surrogates become U+FFFD on the way to UTF-8.
bool IsXmlText(std::u16string_view text) {
  for (char16_t c : text)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

}  // namespace

ISerializer* XmlSerializer::Create() { return new XmlSerializer; }

HRESULT XmlSerializer::raw_Init(const VARIANT& stream) {
  if (stream.vt != VT_UNKNOWN || !stream.punkVal) return E_INVALIDARG;
  return m_stream.QueryFrom(stream.punkVal);
}

HRESULT XmlSerializer::raw_BeginEnvelope(BSTR prefix, BSTR encodingStyle, BSTR encoding) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kEmpty) return SOAP_E_UNEXPECTED;
    // The encodingStyle attribute needs the envelope's prefix, so the envelope has one.
    std::string envelopePrefix = BstrToUtf8(prefix);
    const std::string characterEncoding = BstrToUtf8(encoding);
    if (!IsPrefix(envelopePrefix)) return E_INVALIDARG;
    if (!characterEncoding.empty() && !EqualsIgnoringAsciiCase(characterEncoding, "UTF-8")) return E_INVALIDARG;

    pugi::xml_node declaration = m_document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = m_document.append_child((envelopePrefix + ":Envelope").c_str());
    if (!envelope) return E_OUTOFMEMORY;
    envelope.append_attribute(("xmlns:" + envelopePrefix).c_str()) = kEnvelopeNamespace;
    m_envelopePrefix = std::move(envelopePrefix);
    if (!AddEncodingStyle(envelope, encodingStyle)) {
      Reset();
      return E_INVALIDARG;
    }
    m_open.push_back({envelope, "", {{m_envelopePrefix, kEnvelopeNamespace}}});
    m_stage = Stage::kInEnvelope;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_EndEnvelope() {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kBodyEnded || !m_stream) return SOAP_E_UNEXPECTED;
    StringWriter writer;
    m_document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    if (writer.text.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    HRESULT hr = m_stream->Write(writer.text.data(), static_cast<ULONG>(writer.text.size()));
    if (FAILED(hr)) return hr;
    m_open.clear();
    m_stage = Stage::kEnded;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_BeginBody(BSTR encodingStyle) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInEnvelope) return SOAP_E_UNEXPECTED;
    OpenElement body = m_open.back();
    body.node = m_open.back().node.append_child((m_envelopePrefix + ":Body").c_str());
    if (!body.node) return E_OUTOFMEMORY;
    if (!AddEncodingStyle(body.node, encodingStyle)) {
      m_open.back().node.remove_child(body.node);
      return E_INVALIDARG;
    }
    m_open.push_back(std::move(body));
    m_stage = Stage::kInBody;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_EndBody() {
  if (m_stage != Stage::kInBody || m_open.size() != 2) return SOAP_E_UNEXPECTED;
  m_open.pop_back();
  m_stage = Stage::kBodyEnded;
  return S_OK;
}

HRESULT XmlSerializer::raw_BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) {
  return Guarded([&] { return BeginElement(name, namespaceUri, encodingStyle, prefix); });
}

HRESULT XmlSerializer::BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) {
  if (m_stage != Stage::kInBody) return SOAP_E_UNEXPECTED;
  const std::string localName = BstrToUtf8(name), ns = BstrToUtf8(namespaceUri), elementPrefix = BstrToUtf8(prefix);
  if (!IsXmlName(localName) || (!elementPrefix.empty() && !IsPrefix(elementPrefix))) return E_INVALIDARG;
  if (!IsXmlText(BstrView(namespaceUri))) return E_INVALIDARG;
  // A prefix without a namespace of its own must already mean something here.
  if (!elementPrefix.empty() && ns.empty() && !BoundNamespace(elementPrefix)) return E_INVALIDARG;

  OpenElement element = m_open.back();
  pugi::xml_node parent = m_open.back().node;
  element.node = parent.append_child((elementPrefix.empty() ? localName : elementPrefix + ":" + localName).c_str());
  if (!element.node) return E_OUTOFMEMORY;
  if (!elementPrefix.empty() && !ns.empty()) {
    element.node.append_attribute(("xmlns:" + elementPrefix).c_str()) = ns.c_str();
    element.prefixes.emplace_back(elementPrefix, ns);
  } else if (elementPrefix.empty() && ns != element.defaultNamespace) {
    // Covers both a new default namespace and the reset (xmlns="") of an inherited one.
    element.node.append_attribute("xmlns") = ns.c_str();
    element.defaultNamespace = ns;
  }
  if (!AddEncodingStyle(element.node, encodingStyle)) {
    parent.remove_child(element.node);
    return E_INVALIDARG;
  }
  m_open.push_back(std::move(element));
  return S_OK;
}

HRESULT XmlSerializer::raw_EndElement() {
  if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
  m_open.pop_back();
  return S_OK;
}

HRESULT XmlSerializer::raw_WriteText(BSTR text) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
    if (!IsXmlText(BstrView(text))) return E_INVALIDARG;
    if (SysStringLen(text) == 0) return S_OK;
    pugi::xml_node pcdata = m_open.back().node.append_child(pugi::node_pcdata);
    if (!pcdata || !pcdata.set_value(BstrToUtf8(text).c_str())) return E_OUTOFMEMORY;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_Prepare() {
  Reset();
  m_stream.Release();
  return S_OK;
}

bool XmlSerializer::AddEncodingStyle(pugi::xml_node node, BSTR style) const {
  const std::u16string_view name = BstrView(style);
  if (name.empty() || name == u"NONE") return true;
  if (name != u"STANDARD") return false;
  node.append_attribute((m_envelopePrefix + ":encodingStyle").c_str()) = kEncodingNamespace;
  return true;
}

const std::string* XmlSerializer::BoundNamespace(const std::string& prefix) const {
  const auto& prefixes = m_open.back().prefixes;
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
    if (it->first == prefix) return &it->second;
  return nullptr;
}

void XmlSerializer::Reset() {
  m_document.reset();
  m_open.clear();
  m_envelopePrefix.clear();
  m_stage = Stage::kEmpty;
}
