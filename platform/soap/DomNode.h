// An element of a parsed response. It shares the document with the reader that made it, so
// it stays valid after the reader loads another response or is released.
#pragma once

#include <memory>
#include <pugixml.hpp>

#include "ComObject.h"
#include "ResponseParser.h"
#include "XmlNode.h"

namespace soap {

class DomNode final : public ComObject<DomNode, IXMLDOMNode> {
 public:
  // A new node with one reference, the caller's. Throws std::bad_alloc. leftOut is the text of
  // the document that its node does not hold.
  static IXMLDOMNode* Create(std::shared_ptr<const pugi::xml_document> document, pugi::xml_node node,
                             LeftOutText leftOut = {});

  // E_POINTER for a null child.
  HRESULT raw_ChildElement(BSTR localName, IXMLDOMNode** child) override;
  // All the text below the node, in document order (E_POINTER for a null text).
  HRESULT raw_get_text(BSTR* text) override;

 private:
  friend class ComObject<DomNode, IXMLDOMNode>;

  DomNode(std::shared_ptr<const pugi::xml_document> document, pugi::xml_node node, LeftOutText leftOut)
      : m_document(std::move(document)), m_node(node), m_leftOut(leftOut) {}
  ~DomNode() = default;

  std::shared_ptr<const pugi::xml_document> m_document;
  pugi::xml_node m_node;
  LeftOutText m_leftOut;
};

}  // namespace soap
