#include "XmlSerializer.h"

#include "AsciiCase.h"
#include "ComTypes.h"
#include "Guarded.h"
#include "MemoryStream.h"
#include "Utf.h"
#include "Utf8.h"
#include "XmlMarkup.h"

namespace soap {

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

// The UTF-8 form of text in out, whose capacity is kept.
void ToUtf8(BSTR text, std::string& out) {
  out.clear();
  text::AppendUtf8(out, BstrView(text));
}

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
    m_bindings.Bind(m_envelopePrefix, kEnvelopeNamespace);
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
    // The connector's own stream, still empty, takes the text as it is: a large request is
    // not copied once more. It hands back its room, which the next request fills.
    auto* const memory = dynamic_cast<MemoryStream*>(m_stream.GetInterfacePtr());
    HRESULT hr = S_OK;
    if (m_text.Size() > 0xFFFFFFFFu)
      hr = E_OUTOFMEMORY;
    else if (!memory || !memory->Take(m_text))
      hr = m_stream->Write(m_text.Data(), static_cast<ULONG>(m_text.Size()));
    if (FAILED(hr)) {
      m_text.Truncate(before);
      return hr;
    }
    m_open.clear();
    m_names.Truncate(0);
    m_bindings.Restore(0);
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
  if (!m_prefix.empty() && m_namespace.empty() && !m_bindings.Find(m_prefix)) return E_INVALIDARG;
  const EncodingStyle style = EncodingStyleOf(encodingStyle);
  if (style == EncodingStyle::kUnknown) return E_INVALIDARG;
  // The encodingStyle attribute takes the envelope's prefix, which an element may have bound
  // to a namespace of its own: then the attribute would not be the envelope's.
  if (style == EncodingStyle::kStandard) {
    const bool rebinds = m_prefix == m_envelopePrefix && !m_namespace.empty();
    if ((rebinds ? m_namespace : *m_bindings.Find(m_envelopePrefix)) != kEnvelopeNamespace) return E_INVALIDARG;
  }

  // Covers both a new default namespace and the reset (xmlns="") of an inherited one.
  bool declaresDefault = false;
  if (m_prefix.empty()) {
    const std::string* inherited = m_bindings.Find("");
    declaresDefault = m_namespace != (inherited ? *inherited : std::string_view());
  }
  CloseStartTag();
  StartTag(m_prefix, localName);
  if (!m_prefix.empty() && !m_namespace.empty()) {
    WriteAttribute("xmlns", m_prefix, m_namespace);
    m_bindings.Bind(m_prefix, m_namespace);
  } else if (declaresDefault) {
    WriteAttribute("", "xmlns", m_namespace);
    m_bindings.Bind("", m_namespace);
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
    // An empty text adds nothing: the element may still be written as an empty one.
    if (SysStringLen(text) == 0) return S_OK;
    // The text is checked as it is written; a refused one (or a failure on the way) leaves
    // the request as it was, the start tag still open.
    const bool startTagOpen = m_open.back().startTagOpen;
    const std::size_t before = m_text.Size();
    const auto takeBack = [&] {
      m_text.Truncate(before);
      m_open.back().startTagOpen = startTagOpen;
    };
    try {
      CloseStartTag();
      if (AppendCheckedText(m_text, BstrView(text), m_content)) return S_OK;
    } catch (...) {
      takeBack();
      throw;
    }
    takeBack();
    return E_INVALIDARG;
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
  m_open.push_back({m_names.Size(), m_bindings.Count(), true});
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
  AppendEscaped(m_text, value, EscapeContext::kAttribute);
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
  m_bindings.Restore(element.bindingsBefore);
  m_open.pop_back();
}

void XmlSerializer::Reset() {
  m_text.Clear();
  m_open.clear();
  m_names.Clear();
  m_bindings.Restore(0);
  m_envelopePrefix.clear();
  m_stage = Stage::kEmpty;
}

}  // namespace soap
