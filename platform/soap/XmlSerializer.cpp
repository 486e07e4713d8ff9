#include "XmlSerializer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "AsciiCase.h"
#include "ComTypes.h"
#include "Guarded.h"
#include "Utf.h"
#include "Utf8.h"

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

constexpr bool IsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The ASCII characters a name may hold after its first: letters, digits, "_", "-" and ".".
constexpr std::array<bool, 0x80> kNameChars = [] {
  std::array<bool, 0x80> chars{};
  for (char16_t c = 0; c < 0x80; ++c)
    chars[c] = IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  return chars;
}();

// An XML name without a colon. Characters beyond ASCII are let through as name characters,
// which XML allows for nearly all of them; what matters here is that nothing of markup
// (space, <, >, &, quotes, =, /, :) can get into a tag, and no U+FFFE or U+FFFF, which are
// no characters of XML at all. Checked on the UTF-16 form: every character from U+0080 up,
// an unpaired surrogate's U+FFFD included, is all bytes from 0x80 up in UTF-8, so the
// answer is the one the UTF-8 form would give.
bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  const char16_t first = name[0];
  if (first < 0x80 && !IsAsciiLetter(first) && first != '_') return false;
  for (char16_t c : name)
    if (c < 0x80 ? !kNameChars[c] : c >= 0xFFFE) return false;
  return true;
}

// Whether text, of the length of known, holds its characters; known is a literal.
template <std::size_t N>
bool SameUnits(std::u16string_view text, const char16_t (&known)[N]) {
  return std::memcmp(text.data(), known, (N - 1) * sizeof(char16_t)) == 0;
}

bool IsPrefix(std::u16string_view prefix) {
  if (!IsXmlName(prefix)) return false;
  return !(prefix.size() == 3 && SameUnits(prefix, u"xml")) && !(prefix.size() == 5 && SameUnits(prefix, u"xmlns"));
}

// The characters of XML 1.0: no control characters but tab, line feed and carriage return,
// no U+FFFE or U+FFFF. Unpaired surrogates become U+FFFD on the way to UTF-8.
bool IsXmlText(std::u16string_view text) {
  for (char16_t c : text)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

enum class Context { kText, kAttribute };

// Which bytes need a reference: bit 0 in a text, bit 1 in an attribute value. In an
// attribute value a parser would turn tab, line feed and carriage return into spaces.
constexpr unsigned char kInText = 1, kInAttribute = 2;
constexpr std::array<unsigned char, 256> kNeedsReference = [] {
  std::array<unsigned char, 256> needs{};
  needs['&'] = needs['<'] = kInText | kInAttribute;
  needs['>'] = kInText;
  needs['"'] = needs['\t'] = needs['\n'] = needs['\r'] = kInAttribute;
  return needs;
}();

const char* ReferenceFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\t':
      return "&#09;";
    case '\n':
      return "&#10;";
    default:
      return "&#13;";
  }
}

// Appends text with what markup would take for its own replaced by references. Control
// characters other than tab, line feed and carriage return never get here: the texts and
// namespaces are checked, names and prefixes cannot hold them.
void AppendEscaped(RequestText& out, std::string_view text, Context context) {
  const unsigned char mask = context == Context::kAttribute ? kInAttribute : kInText;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(kNeedsReference[static_cast<unsigned char>(text[i])] & mask)) continue;
    out.Append(text.substr(run, i - run));
    out.Append(ReferenceFor(text[i]));
    run = i + 1;
  }
  out.Append(text.substr(run));
}

// The same for a text still in UTF-16: its ASCII characters go straight in, the rest from
// the first character beyond ASCII through its UTF-8 form in scratch. Escaping concerns
// ASCII only, so the split cannot change what is escaped.
void AppendEscaped(RequestText& out, std::u16string_view text, Context context, std::string& scratch) {
  const unsigned char mask = context == Context::kAttribute ? kInAttribute : kInText;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) {
      scratch.clear();
      text::AppendUtf8(scratch, text.substr(i));
      AppendEscaped(out, scratch, context);
      return;
    }
    if (kNeedsReference[c] & mask)
      out.Append(ReferenceFor(static_cast<char>(c)));
    else
      out.Append(static_cast<char>(c));
  }
}

// The UTF-8 form of text in out, whose capacity is kept.
void ToUtf8(BSTR text, std::string& out) {
  out.clear();
  text::AppendUtf8(out, BstrView(text));
}

// A request text larger than this is not kept for the next request.
constexpr std::size_t kKeptCapacity = 64u << 10;

}  // namespace

void RequestText::Clear() {
  if (m_bytes.size() > kKeptCapacity) std::string().swap(m_bytes);
  m_size = 0;
}

void RequestText::Grow(std::size_t more) {
  // Doubling keeps the copies of a growing text linear; the first request sizes the room.
  m_bytes.resize(std::max({m_size + more, 2 * m_bytes.size(), std::size_t{1024}}));
}

ISerializer* XmlSerializer::Create() { return new XmlSerializer; }

HRESULT XmlSerializer::raw_Init(const VARIANT& stream) {
  if (stream.vt != VT_UNKNOWN || !stream.punkVal) return E_INVALIDARG;
  return m_stream.QueryFrom(stream.punkVal);
}

HRESULT XmlSerializer::raw_BeginEnvelope(BSTR prefix, BSTR encodingStyle, BSTR encoding) {
  return Guarded([&]() -> HRESULT {
    if (m_stage != Stage::kEmpty) return SOAP_E_UNEXPECTED;
    // The encodingStyle attribute needs the envelope's prefix, so the envelope has one.
    if (!IsPrefix(BstrView(prefix))) return E_INVALIDARG;
    ToUtf8(prefix, m_prefix);
    ToUtf8(encoding, m_content);
    if (!m_content.empty() && !text::EqualsIgnoringAsciiCase(m_content, "UTF-8")) return E_INVALIDARG;
    const EncodingStyle style = EncodingStyleOf(encodingStyle);
    if (style == EncodingStyle::kUnknown) return E_INVALIDARG;

    m_envelopePrefix = m_prefix;
    m_text.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    StartTag(m_envelopePrefix, "Envelope");
    WriteKnownAttribute("xmlns", m_envelopePrefix, kEnvelopeNamespace);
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
    const std::size_t before = m_text.Size();
    m_text.Append("</");
    m_text.Append(m_envelopePrefix);
    m_text.Append(":Envelope>");
    HRESULT hr =
        m_text.Size() > 0xFFFFFFFFu ? E_OUTOFMEMORY : m_stream->Write(m_text.Data(), static_cast<ULONG>(m_text.Size()));
    if (FAILED(hr)) {
      m_text.Truncate(before);
      return hr;
    }
    m_open.clear();
    m_names.Truncate(0);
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
  const std::u16string_view localName = BstrView(name), uri = BstrView(namespaceUri), prefixText = BstrView(prefix);
  if (!IsXmlName(localName) || (!prefixText.empty() && !IsPrefix(prefixText))) return E_INVALIDARG;
  if (!IsXmlText(uri)) return E_INVALIDARG;
  m_namespace.clear();
  text::AppendUtf8(m_namespace, uri);
  m_prefix.clear();
  text::AppendUtf8(m_prefix, prefixText);
  // A prefix without a namespace of its own must already mean something here.
  if (!m_prefix.empty() && m_namespace.empty() && !BoundNamespace(m_prefix)) return E_INVALIDARG;
  const EncodingStyle style = EncodingStyleOf(encodingStyle);
  if (style == EncodingStyle::kUnknown) return E_INVALIDARG;
  // The encodingStyle attribute takes the envelope's prefix, which an element may have bound
  // to a namespace of its own: then the attribute would not be the envelope's.
  if (style == EncodingStyle::kStandard) {
    const bool rebinds = m_prefix == m_envelopePrefix && !m_namespace.empty();
    if ((rebinds ? m_namespace : *BoundNamespace(m_envelopePrefix)) != kEnvelopeNamespace) return E_INVALIDARG;
  }

  // Covers both a new default namespace and the reset (xmlns="") of an inherited one.
  bool declaresDefault = false;
  if (m_prefix.empty()) {
    const std::string* inherited = BoundNamespace("");
    declaresDefault = m_namespace != (inherited ? *inherited : std::string_view());
  }
  CloseStartTag();
  StartTag(m_prefix, localName);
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
    CloseStartTag();
    AppendEscaped(m_text, BstrView(text), Context::kText, m_content);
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
  // By length, then as memory: a style is nearly always one of the two names.
  switch (name.size()) {
    case 0:
      return EncodingStyle::kNone;
    case 4:
      return SameUnits(name, u"NONE") ? EncodingStyle::kNone : EncodingStyle::kUnknown;
    case 8:
      return SameUnits(name, u"STANDARD") ? EncodingStyle::kStandard : EncodingStyle::kUnknown;
    default:
      return EncodingStyle::kUnknown;
  }
}

void XmlSerializer::OpenName(std::string_view prefix) {
  m_open.push_back({m_names.Size(), m_bindingCount, true});
  if (!prefix.empty()) {
    m_names.Append(prefix);
    m_names.Append(':');
  }
}

void XmlSerializer::WriteName() {
  m_text.Append('<');
  m_text.Append(m_names.View().substr(m_open.back().nameStart));
}

void XmlSerializer::StartTag(std::string_view prefix, std::string_view localName) {
  OpenName(prefix);
  m_names.Append(localName);
  WriteName();
}

void XmlSerializer::StartTag(std::string_view prefix, std::u16string_view localName) {
  OpenName(prefix);
  if (!m_names.AppendAscii(localName)) {
    m_content.clear();
    text::AppendUtf8(m_content, localName);
    m_names.Append(m_content);
  }
  WriteName();
}

void XmlSerializer::WriteAttribute(std::string_view prefix, std::string_view name, std::string_view value) {
  OpenAttribute(prefix, name);
  AppendEscaped(m_text, value, Context::kAttribute);
  m_text.Append('"');
}

void XmlSerializer::WriteKnownAttribute(std::string_view prefix, std::string_view name, std::string_view value) {
  OpenAttribute(prefix, name);
  m_text.Append(value);
  m_text.Append('"');
}

void XmlSerializer::OpenAttribute(std::string_view prefix, std::string_view name) {
  m_text.Append(' ');
  if (!prefix.empty()) {
    m_text.Append(prefix);
    m_text.Append(':');
  }
  m_text.Append(name);
  m_text.Append("=\"");
}

void XmlSerializer::WriteEncodingStyle(EncodingStyle style) {
  if (style == EncodingStyle::kStandard) WriteKnownAttribute(m_envelopePrefix, "encodingStyle", kEncodingNamespace);
}

void XmlSerializer::CloseStartTag() {
  OpenElement& element = m_open.back();
  if (!element.startTagOpen) return;
  m_text.Append('>');
  element.startTagOpen = false;
}

void XmlSerializer::EndTag() {
  const OpenElement element = m_open.back();
  if (element.startTagOpen) {
    m_text.Append("/>");
  } else {
    m_text.Append("</");
    m_text.Append(m_names.View().substr(element.nameStart));
    m_text.Append('>');
  }
  m_names.Truncate(element.nameStart);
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
  m_text.Clear();
  m_open.clear();
  m_names.Clear();
  m_bindingCount = 0;
  m_envelopePrefix.clear();
  m_stage = Stage::kEmpty;
}
