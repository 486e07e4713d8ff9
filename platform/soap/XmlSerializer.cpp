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

enum class Context { kText, kAttribute };

// Appends text with what markup would take for its own replaced by references. Control
// characters other than tab, line feed and carriage return never get here: the texts and
// namespaces are checked, names and prefixes cannot hold them.
void AppendEscaped(std::string& out, std::string_view text, Context context) {
  const bool attribute = context == Context::kAttribute;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* reference = nullptr;
    switch (text[i]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = attribute ? nullptr : "&gt;";
        break;
      case '"':
        reference = attribute ? "&quot;" : nullptr;
        break;
      // In an attribute value a parser would turn these into spaces.
      case '\t':
        reference = attribute ? "&#09;" : nullptr;
        break;
      case '\n':
        reference = attribute ? "&#10;" : nullptr;
        break;
      case '\r':
        reference = attribute ? "&#13;" : nullptr;
        break;
      default:
        break;
    }
    if (!reference) continue;
    out.append(text.data() + run, i - run);
    out.append(reference);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// The UTF-8 form of text in out, whose capacity is kept.
void ToUtf8(BSTR text, std::string& out) {
  out.clear();
  AppendUtf8(out, BstrView(text));
}

// A request text larger than this is not kept for the next request.
constexpr std::size_t kKeptCapacity = 64u << 10;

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
    ToUtf8(prefix, m_prefix);
    ToUtf8(encoding, m_content);
    if (!IsPrefix(m_prefix)) return E_INVALIDARG;
    if (!m_content.empty() && !EqualsIgnoringAsciiCase(m_content, "UTF-8")) return E_INVALIDARG;
    const EncodingStyle style = EncodingStyleOf(encodingStyle);
    if (style == EncodingStyle::kUnknown) return E_INVALIDARG;

    m_envelopePrefix = m_prefix;
    m_text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    StartTag(m_envelopePrefix, "Envelope");
    WriteAttribute("xmlns", m_envelopePrefix, kEnvelopeNamespace);
    Bind(m_envelopePrefix, kEnvelopeNamespace);
    WriteEncodingStyle(style);
    m_stage = Stage::kInEnvelope;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_EndEnvelope() {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kBodyEnded || !m_stream) return SOAP_E_UNEXPECTED;
    // The envelope holds the body, so it ends with an end tag. The text stays as it was
    // when the stream refuses it.
    const std::size_t before = m_text.size();
    m_text += "</";
    m_text += m_envelopePrefix;
    m_text += ":Envelope>";
    HRESULT hr =
        m_text.size() > 0xFFFFFFFFu ? E_OUTOFMEMORY : m_stream->Write(m_text.data(), static_cast<ULONG>(m_text.size()));
    if (FAILED(hr)) {
      m_text.resize(before);
      return hr;
    }
    m_open.clear();
    m_names.clear();
    m_bindingCount = 0;
    m_stage = Stage::kEnded;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_BeginBody(BSTR encodingStyle) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInEnvelope) return SOAP_E_UNEXPECTED;
    const EncodingStyle style = EncodingStyleOf(encodingStyle);
    if (style == EncodingStyle::kUnknown) return E_INVALIDARG;
    CloseStartTag();
    StartTag(m_envelopePrefix, "Body");
    WriteEncodingStyle(style);
    m_stage = Stage::kInBody;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_EndBody() {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInBody || m_open.size() != 2) return SOAP_E_UNEXPECTED;
    EndTag();
    m_stage = Stage::kBodyEnded;
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) {
  return Guarded([&] { return BeginElement(name, namespaceUri, encodingStyle, prefix); });
}

HRESULT XmlSerializer::BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) {
  if (m_stage != Stage::kInBody) return SOAP_E_UNEXPECTED;
  ToUtf8(name, m_localName);
  ToUtf8(namespaceUri, m_namespace);
  ToUtf8(prefix, m_prefix);
  if (!IsXmlName(m_localName) || (!m_prefix.empty() && !IsPrefix(m_prefix))) return E_INVALIDARG;
  if (!IsXmlText(BstrView(namespaceUri))) return E_INVALIDARG;
  // A prefix without a namespace of its own must already mean something here.
  if (!m_prefix.empty() && m_namespace.empty() && !BoundNamespace(m_prefix)) return E_INVALIDARG;
  const EncodingStyle style = EncodingStyleOf(encodingStyle);
  if (style == EncodingStyle::kUnknown) return E_INVALIDARG;

  // Covers both a new default namespace and the reset (xmlns="") of an inherited one.
  const std::string* inherited = BoundNamespace("");
  const bool declaresDefault = m_prefix.empty() && m_namespace != (inherited ? *inherited : std::string_view());
  CloseStartTag();
  StartTag(m_prefix, m_localName);
  if (!m_prefix.empty() && !m_namespace.empty()) {
    WriteAttribute("xmlns", m_prefix, m_namespace);
    Bind(m_prefix, m_namespace);
  } else if (declaresDefault) {
    WriteAttribute("", "xmlns", m_namespace);
    Bind("", m_namespace);
  }
  WriteEncodingStyle(style);
  return S_OK;
}

HRESULT XmlSerializer::raw_EndElement() {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
    EndTag();
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_WriteText(BSTR text) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kInBody || m_open.size() <= 2) return SOAP_E_UNEXPECTED;
    if (!IsXmlText(BstrView(text))) return E_INVALIDARG;
    // An empty text adds nothing: the element may still be written as an empty one.
    if (SysStringLen(text) == 0) return S_OK;
    ToUtf8(text, m_content);
    CloseStartTag();
    AppendEscaped(m_text, m_content, Context::kText);
    return S_OK;
  });
}

HRESULT XmlSerializer::raw_Prepare() {
  Reset();
  m_stream.Release();
  return S_OK;
}

XmlSerializer::EncodingStyle XmlSerializer::EncodingStyleOf(BSTR style) {
  const std::u16string_view name = BstrView(style);
  if (name.empty() || name == u"NONE") return EncodingStyle::kNone;
  return name == u"STANDARD" ? EncodingStyle::kStandard : EncodingStyle::kUnknown;
}

void XmlSerializer::StartTag(std::string_view prefix, std::string_view localName) {
  m_open.push_back({m_names.size(), m_bindingCount, true});
  if (!prefix.empty()) {
    m_names += prefix;
    m_names += ':';
  }
  m_names += localName;
  m_text += '<';
  m_text.append(m_names, m_open.back().nameStart);
}

void XmlSerializer::WriteAttribute(std::string_view prefix, std::string_view name, std::string_view value) {
  m_text += ' ';
  if (!prefix.empty()) {
    m_text += prefix;
    m_text += ':';
  }
  m_text += name;
  m_text += "=\"";
  AppendEscaped(m_text, value, Context::kAttribute);
  m_text += '"';
}

void XmlSerializer::WriteEncodingStyle(EncodingStyle style) {
  if (style == EncodingStyle::kStandard) WriteAttribute(m_envelopePrefix, "encodingStyle", kEncodingNamespace);
}

void XmlSerializer::CloseStartTag() {
  OpenElement& element = m_open.back();
  if (!element.startTagOpen) return;
  m_text += '>';
  element.startTagOpen = false;
}

void XmlSerializer::EndTag() {
  const OpenElement element = m_open.back();
  if (element.startTagOpen) {
    m_text += "/>";
  } else {
    m_text += "</";
    m_text.append(m_names, element.nameStart);
    m_text += '>';
  }
  m_names.resize(element.nameStart);
  m_bindingCount = element.bindingsBefore;
  m_open.pop_back();
}

void XmlSerializer::Bind(std::string_view prefix, std::string_view uri) {
  if (m_bindingCount == m_bindings.size()) m_bindings.emplace_back();
  Binding& binding = m_bindings[m_bindingCount++];
  binding.prefix.assign(prefix);
  binding.uri.assign(uri);
}

const std::string* XmlSerializer::BoundNamespace(std::string_view prefix) const {
  for (std::size_t i = m_bindingCount; i > 0; --i)
    if (m_bindings[i - 1].prefix == prefix) return &m_bindings[i - 1].uri;
  return nullptr;
}

void XmlSerializer::Reset() {
  if (m_text.capacity() > kKeptCapacity) std::string().swap(m_text);
  m_text.clear();
  m_open.clear();
  m_names.clear();
  m_bindingCount = 0;
  m_envelopePrefix.clear();
  m_stage = Stage::kEmpty;
}
