// The reader: parses a response and finds its SOAP 1.1 envelope, body, fault and result.
// Nodes it hands out share the parsed document and outlive the reader safely.
#pragma once

#include <memory>
#include <pugixml.hpp>

#include "ComObject.h"
#include "Reader.h"
#include "ResponseParser.h"

namespace soap {

class XmlReader final : public ComObject<XmlReader, IReader> {
 public:
  // A new reader with one reference, the caller's. Throws std::bad_alloc.
  static IReader* Create();

  // Parses all bytes of the stream in source (baseUrl is not used). E_INVALIDARG for a
  // VARIANT that is not a VT_UNKNOWN, E_NOINTERFACE for one that is not a byte stream,
  // SOAP_E_NOT_XML, SOAP_E_NOT_ENVELOPE; *loaded is VARIANT_FALSE after any failure, and
  // the previous response is forgotten whatever the outcome.
  HRESULT raw_Load(const VARIANT& source, BSTR baseUrl, VARIANT_BOOL* loaded) override;
  // SOAP_E_UNEXPECTED before a successful load.
  HRESULT raw_Fault(IXMLDOMNode** fault) override;
  HRESULT raw_ResultNode(IXMLDOMNode** node) override;

 private:
  friend class ComObject<XmlReader, IReader>;

  XmlReader() = default;
  ~XmlReader() = default;

  // A document parsed in place in a copy of the response's bytes, which it points into; a
  // long text left out of the parse lies before them.
  struct Parsed {
    ResponseParserRoom bytes;
    pugi::xml_document document;
    LeftOutText leftOut;
  };

  HRESULT Load(const VARIANT& source);
  HRESULT HandOut(pugi::xml_node node, IXMLDOMNode** out) const;

  std::shared_ptr<Parsed> m_document;  // null until a load succeeds
  pugi::xml_node m_body;
  // The last document, no longer handed out, for the next load to parse into: its bytes
  // keep their room, so that a response of the same size touches no fresh memory.
  std::shared_ptr<Parsed> m_spare;
};

}  // namespace soap
