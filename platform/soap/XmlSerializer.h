// The serializer: writes the request envelope as it is called into a text of its own and, at
// end envelope, that text into the stream given to Init: UTF-8 with an XML declaration, no
// indentation, an element without content as an empty-element tag. Texts escape & < and >,
// attribute values & < " and tab, line feed and carriage return as character references.
//
// Encoding styles: "STANDARD" adds <envelope prefix>:encodingStyle with the SOAP encoding
// URI; "NONE" and "" add nothing; another value is E_INVALIDARG, and so is "STANDARD" on an
// element where the envelope's prefix is bound to another namespace. Names and prefixes
// must be XML names without a colon, texts must be characters XML can carry: else
// E_INVALIDARG, so no argument can change the structure of the request. A call out of order (an end without
// its begin, text outside an element, a second envelope) is SOAP_E_UNEXPECTED.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ByteStream.h"
#include "ComObject.h"
#include "NamespaceScopes.h"
#include "RequestText.h"
#include "Serializer.h"

namespace soap {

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

  // An open element: its qualified name in m_names and what it declared.
  struct OpenElement {
    std::size_t nameStart;
    std::size_t bindingsBefore;  // m_bindings.Count() when it opened
    bool startTagOpen;           // nothing inside yet: its start tag still lacks its ">"
  };
  enum class EncodingStyle { kNone, kStandard, kUnknown };

  XmlSerializer() = default;
  ~XmlSerializer() = default;

  HRESULT BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix);
  static EncodingStyle EncodingStyleOf(BSTR style);
  // Writes "<" and the qualified name and opens the element; the caller adds attributes.
  void StartTag(std::string_view prefix, std::string_view localName);
  // The same for a local name still in UTF-16, checked already.
  void StartTag(std::string_view prefix, std::u16string_view localName);
  // Writes "<" and the qualified name that ends m_names, opened by OpenName.
  void OpenName(std::string_view prefix);
  void WriteName();
  void WriteAttribute(std::string_view prefix, std::string_view name, std::string_view value);
  // For the URIs of this file, which hold nothing that needs escaping.
  void WriteKnownAttribute(std::string_view prefix, std::string_view name, std::string_view value);
  // Writes " prefix:name=\"", the value and its closing quote to follow.
  void OpenAttribute(std::string_view prefix, std::string_view name);
  void WriteEncodingStyle(EncodingStyle style);
  // Ends the start tag of the innermost element, once: content follows.
  void CloseStartTag();
  void EndTag();
  void Reset();

  IByteStreamPtr m_stream;
  // The text written so far, and the scratch of the arguments' UTF-8 forms; kept across
  // requests so that a request allocates nothing once the first has sized them.
  RequestText m_text;
  std::string m_namespace, m_prefix, m_content;
  std::vector<OpenElement> m_open;  // envelope, body, then the elements of BeginElement
  RequestText m_names;              // the qualified names of m_open, one after the other
  NamespaceScopes m_bindings;
  std::string m_envelopePrefix;
  Stage m_stage = Stage::kEmpty;
};

}  // namespace soap
