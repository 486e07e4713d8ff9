// The serializer: builds the request envelope as a document and, at end envelope, writes it
// into the stream given to Init as UTF-8 with an XML declaration and no indentation.
//
// Encoding styles: "STANDARD" adds <envelope prefix>:encodingStyle with the SOAP encoding
// URI; "NONE" and "" add nothing; another value is E_INVALIDARG. Names and prefixes must be
// XML names without a colon, texts must be characters XML can carry: else E_INVALIDARG, so
// no argument can change the structure of the request. A call out of order (an end without
// its begin, text outside an element, a second envelope) is SOAP_E_UNEXPECTED.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../ByteStream.h"
#include "../Serializer.h"
#include "../com/ComObject.h"

class XmlSerializer final : public ComObject<XmlSerializer, ISerializer> {
 public:
  // A new serializer with one reference, the caller's. Throws std::bad_alloc.
  static ISerializer* Create();

  // E_INVALIDARG for a VARIANT that is not a VT_UNKNOWN, E_NOINTERFACE for an object that
  // is not a byte stream.
  HRESULT raw_Init(const VARIANT& stream) override;
  // The prefix must be a name (the encodingStyle attributes use it); the encoding "" or "UTF-8".
  HRESULT raw_BeginEnvelope(BSTR prefix, BSTR encodingStyle, BSTR encoding) override;
  // SOAP_E_UNEXPECTED without a stream from Init; a failing Write of the stream is returned.
  HRESULT raw_EndEnvelope() override;
  HRESULT raw_BeginBody(BSTR encodingStyle) override;
  HRESULT raw_EndBody() override;
  // Inside the body only. A prefix with a namespace declares it on the element; a
  // namespace without a prefix becomes the element's default namespace; neither resets
  // an inherited default namespace with xmlns="". A prefix without a namespace must be
  // bound by an enclosing element.
  HRESULT raw_BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) override;
  HRESULT raw_EndElement() override;
  HRESULT raw_WriteText(BSTR text) override;
  HRESULT raw_Prepare() override;

 private:
  friend class ComObject<XmlSerializer, ISerializer>;

  enum class Stage { kEmpty, kInEnvelope, kInBody, kBodyEnded, kEnded };

  // An open element and the namespaces in scope inside it.
  struct OpenElement {
    pugi::xml_node node;
    std::string defaultNamespace;
    std::vector<std::pair<std::string, std::string>> prefixes;  // prefix, namespace
  };

  XmlSerializer() = default;
  ~XmlSerializer() = default;

  HRESULT BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix);
  // Adds the encodingStyle attribute that style asks for; false for an unknown style.
  bool AddEncodingStyle(pugi::xml_node node, BSTR style) const;
  const std::string* BoundNamespace(const std::string& prefix) const;
  void Reset();

  IByteStreamPtr m_stream;
  pugi::xml_document m_document;
  std::vector<OpenElement> m_open;  // envelope, body, then the elements of BeginElement
  std::string m_envelopePrefix;
  Stage m_stage = Stage::kEmpty;
};
