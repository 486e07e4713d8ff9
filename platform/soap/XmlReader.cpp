#include "XmlReader.h"

#include <string>
#include <string_view>

#include "ByteStream.h"
#include "ComTypes.h"
#include "DomNode.h"
#include "Guarded.h"
#include "ResponseCapture.h"
#include "ResponseParser.h"
#include "Trim.h"

namespace soap {

namespace {

constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

std::string_view LocalName(pugi::xml_node node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether attribute declares prefix ("" for the default namespace): "xmlns" or "xmlns:prefix".
bool Declares(pugi::xml_attribute attribute, std::string_view prefix) {
  const std::string_view name = attribute.name();
  if (name.size() < 5 || name.compare(0, 5, "xmlns") != 0) return false;
  if (prefix.empty()) return name.size() == 5;
  return name.size() == 6 + prefix.size() && name[5] == ':' && name.substr(6) == prefix;
}

// The namespace of the element's name, from the declarations on it and its ancestors.
std::string_view NamespaceOf(pugi::xml_node node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  for (pugi::xml_node scope = node; scope.type() == pugi::node_element; scope = scope.parent())
    for (pugi::xml_attribute attribute = scope.first_attribute(); attribute; attribute = attribute.next_attribute())
      if (Declares(attribute, prefix)) return attribute.value();
  return {};
}

bool IsSoapElement(pugi::xml_node node, std::string_view localName) {
  return node.type() == pugi::node_element && LocalName(node) == localName && NamespaceOf(node) == kEnvelopeNamespace;
}

pugi::xml_node FirstChildElement(pugi::xml_node node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) return child;
  return {};
}

pugi::xml_node SoapChild(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_node child : node.children())
    if (IsSoapElement(child, localName)) return child;
  return {};
}

// The most room of a response's bytes that is kept for the next load: the parse's room holds
// the response twice at most (its copy and the copy with its long text cut out).
constexpr std::size_t kKeptBytes = 32u << 20;
static_assert(2 * ResponseCapture::kMaxBodyBytes <= kKeptBytes, "the largest response's room is not kept");

bool IsWhitespace(std::string_view text) { return text::TrimmedXmlSpace(text).empty(); }

// A fragment may hold text and several elements at the top; a document has one element
// and nothing but markup and whitespace around it.
bool HasOneDocumentElement(const pugi::xml_document& document, const LeftOutText& leftOut) {
  int elements = 0;
  for (pugi::xml_node child : document.children()) {
    if (child.type() == pugi::node_element) ++elements;
    if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
        !IsWhitespace(ValueOf(child, leftOut)))
      return false;
  }
  return elements == 1;
}

}  // namespace

IReader* XmlReader::Create() { return new XmlReader; }

HRESULT XmlReader::raw_Load(const VARIANT& source, BSTR, VARIANT_BOOL* loaded) {
  if (!loaded) return E_POINTER;
  *loaded = VARIANT_FALSE;
  // Only this reader holds the document when the count is one: a node holds a reference.
  if (m_document && m_document.use_count() == 1) m_spare = std::move(m_document);
  m_document.reset();
  m_body = pugi::xml_node();
  HRESULT hr = Guarded([&] { return Load(source); });
  if (FAILED(hr)) {
    m_document.reset();
    m_body = pugi::xml_node();
    return hr;
  }
  *loaded = VARIANT_TRUE;
  return S_OK;
}

HRESULT XmlReader::Load(const VARIANT& source) {
  if (source.vt != VT_UNKNOWN || !source.punkVal) return E_INVALIDARG;
  IByteStreamPtr stream;
  HRESULT hr = stream.QueryFrom(source.punkVal);
  if (FAILED(hr)) return hr;
  const char* data = nullptr;
  ULONG size = 0;
  hr = stream->View(&data, &size);
  if (FAILED(hr)) return hr;

  // The document of the last response is parsed into again when no node holds it any more.
  std::shared_ptr<Parsed> parsed = std::move(m_spare);
  if (!parsed) parsed = std::make_shared<Parsed>();
  // The parser works in a copy of its own anyway; this one keeps its room across loads. The
  // old document points into the bytes, so it goes first.
  parsed->document.reset();
  if (parsed->bytes.Capacity() > kKeptBytes) parsed->bytes.Release();
  pugi::xml_document& document = parsed->document;
  const pugi::xml_parse_result result =
      ParseResponse(std::string_view(data, size), parsed->bytes, document, kLongText, &parsed->leftOut);
  const pugi::xml_node envelope = document.document_element();
  const HRESULT failed = result.status == pugi::status_out_of_memory                    ? E_OUTOFMEMORY
                         : !result || !HasOneDocumentElement(document, parsed->leftOut) ? SOAP_E_NOT_XML
                         : !IsSoapElement(envelope, "Envelope")                         ? SOAP_E_NOT_ENVELOPE
                                                                                        : S_OK;
  const pugi::xml_node body = SUCCEEDED(failed) ? SoapChild(envelope, "Body") : pugi::xml_node();
  if (!body) {
    // What was parsed is of no use, but its room is.
    m_spare = std::move(parsed);
    return FAILED(failed) ? failed : SOAP_E_NOT_ENVELOPE;
  }
  m_document = std::move(parsed);
  m_body = body;
  return S_OK;
}

HRESULT XmlReader::raw_Fault(IXMLDOMNode** fault) {
  if (!fault) return E_POINTER;
  *fault = nullptr;
  if (!m_document) return SOAP_E_UNEXPECTED;
  return HandOut(SoapChild(m_body, "Fault"), fault);
}

HRESULT XmlReader::raw_ResultNode(IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!m_document) return SOAP_E_UNEXPECTED;
  return HandOut(FirstChildElement(FirstChildElement(m_body)), node);
}

HRESULT XmlReader::HandOut(pugi::xml_node node, IXMLDOMNode** out) const {
  if (!node) return S_OK;
  return Guarded([&] {
    // The node shares the whole of what was parsed, bytes and document alike.
    *out = DomNode::Create(std::shared_ptr<const pugi::xml_document>(m_document, &m_document->document), node,
                           m_document->leftOut);
    return S_OK;
  });
}

}  // namespace soap
