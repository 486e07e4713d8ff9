/*
 * Gives callers a view of one element in a shared pugixml document: a child looked up by local
 * name, or the text below it. Both operations clear their output first and run inside Guarded, so
 * exceptions come back as statuses.
 */
#include "DomNode.h"

#include <string>
#include <string_view>

#include "Guarded.h"
#include "Utf.h"

namespace soap {

namespace {

// Walks the subtree without recursion: a hostile response may nest as deep as it likes.
std::string TextContent(pugi::xml_node root, const LeftOutText& leftOut) {
  // Goes down to the first child where there is one, else on to the next sibling, climbing as far
  // as needed to find it. Reaching root again ends the walk, so root's own siblings are not
  // visited: <r>a<b>c</b>d</r> gives "acd" for r.
  std::string text;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += ValueOf(node, leftOut);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  return text;
}

}  // namespace

IXMLDOMNode* DomNode::Create(std::shared_ptr<const pugi::xml_document> document, pugi::xml_node node,
                             LeftOutText leftOut) {
  return new DomNode(std::move(document), node, leftOut);
}

HRESULT DomNode::raw_ChildElement(BSTR localName, IXMLDOMNode** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::string wanted = BstrToUtf8(localName);
    for (pugi::xml_node element = m_node.first_child(); element; element = element.next_sibling()) {
      if (element.type() != pugi::node_element) continue;
      const std::string_view name = element.name();
      const std::size_t colon = name.find(':');
      // The namespace prefix is ignored: "s:Body" has its colon at 1, so "Body" is compared. The
      // first match wins.
      if (name.substr(colon == std::string_view::npos ? 0 : colon + 1) == wanted) {
        *child = Create(m_document, element, m_leftOut);
        return S_OK;
      }
    }
    // No match is still S_OK; the caller has to test the child for null.
    return S_OK;
  });
}

HRESULT DomNode::raw_get_text(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    // An element that holds one text (a result's value) needs no text of its own built.
    const pugi::xml_node only = m_node.first_child();
    const bool single =
        only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata);
    *text = single ? Utf8ToBstr(ValueOf(only, m_leftOut)) : Utf8ToBstr(TextContent(m_node, m_leftOut));
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace soap
