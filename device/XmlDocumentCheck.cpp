#include "XmlDocumentCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "AsciiCase.h"
#include "XmlCharacters.h"
#include "XmlText.h"

namespace device {
namespace {

std::optional<std::string> CheckDeclaration(const pugi::xml_node& declaration, bool first, std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // Nothing, not even whitespace, may come before the declaration.
  if (!first || !body.starts_with("<?xml")) return "the XML declaration is not at the start of the request";
  const pugi::xml_attribute encoding = declaration.attribute("encoding");
  if (encoding && !text::EqualsIgnoringAsciiCase(encoding.value(), "UTF-8")) {
    return "the request declares encoding " + Printable(encoding.value()) + "; the device reads UTF-8 only";
  }
  return std::nullopt;
}

// An element's attributes: values without '<' and with valid references, no name twice.
// Pairs are compared while there are few; many are sorted, so that no element costs more
// than n log n.
std::optional<std::string> CheckAttributes(const pugi::xml_node& element, bool mayHoldReferences) {
  // The first few names are kept from the pass over the values, for the pairs.
  constexpr std::size_t kFew = 8;
  std::array<const char*, kFew> few;
  std::size_t count = 0;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    // One pass over the value finds both; most values have neither.
    const char* value = attribute.value();
    if (const char* special = mayHoldReferences ? std::strpbrk(value, "<&") : std::strchr(value, '<')) {
      if (std::strchr(special, '<')) {
        return "attribute " + Printable(attribute.name()) + " holds a '<' (write it &lt;)";
      }
      if (auto fault = FindReferenceFault(special)) return "attribute " + Printable(attribute.name()) + ": " + *fault;
    }
    if (count < kFew) few[count] = attribute.name();
    ++count;
  }
  if (count < 2) return std::nullopt;
  const auto duplicated = [&](std::string_view name) {
    return "element " + Printable(element.name()) + " has attribute " + Printable(name) + " twice";
  };
  if (count <= kFew) {
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = a + 1; b < count; ++b) {
        if (std::strcmp(few[a], few[b]) == 0) return duplicated(few[a]);
      }
    }
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  names.reserve(count);
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names.emplace_back(a.name());
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) return duplicated(*twice);
  return std::nullopt;
}

// mayHoldReferences is false when the request's bytes hold no '&' at all: then no text or
// value holds a reference, and none needs looking at for one.
std::optional<std::string> CheckNode(const pugi::xml_node& node, pugi::xml_node_type type, bool mayHoldReferences) {
  switch (type) {
    case pugi::node_element:
      return CheckAttributes(node, mayHoldReferences);
    case pugi::node_pcdata:
      if (!mayHoldReferences) return std::nullopt;
      if (const char* reference = std::strchr(node.value(), '&')) return FindReferenceFault(reference);
      return std::nullopt;
    case pugi::node_pi:
      return "a processing instruction (<?" + Printable(node.name()) + ") is not allowed in a SOAP message";
    case pugi::node_doctype:
      return std::string("a DTD (<!DOCTYPE) is not allowed in a SOAP message");
    default:
      return std::nullopt;
  }
}

// Checks the nodes a traversal hands over and stops it at the first fault.
class NodeChecker : public pugi::xml_tree_walker {
 public:
  explicit NodeChecker(bool mayHoldReferences) : m_mayHoldReferences(mayHoldReferences) {}
  bool for_each(pugi::xml_node& node) override {
    fault = CheckNode(node, node.type(), m_mayHoldReferences);
    return !fault;
  }
  std::optional<std::string> fault;

 private:
  const bool m_mayHoldReferences;
};

}  // namespace

std::optional<std::string> FindDocumentFault(const pugi::xml_document& document, std::string_view body) {
  // A document without an element is reported as that, whatever else it holds.
  const bool mayHoldReferences = body.find('&') != std::string_view::npos;
  pugi::xml_node root;
  std::optional<std::string> fault;
  bool first = true;
  for (pugi::xml_node child = document.first_child(); child && !fault; child = child.next_sibling(), first = false) {
    switch (child.type()) {
      case pugi::node_declaration:
        fault = CheckDeclaration(child, first, body);
        break;
      case pugi::node_element:
        if (root) fault = "a second root element " + Printable(child.name()) + " after " + Printable(root.name());
        root = child;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        fault = "text outside the root element: \"" + Printable(child.value(), 32) + "\"";
        break;
      default:
        fault = CheckNode(child, child.type(), mayHoldReferences);
    }
  }
  // The pass stops at its first fault, so only a pass without a root asks for one.
  if (!root && !document.document_element()) {
    return "malformed XML: No document element found at offset " + std::to_string(body.size());
  }
  if (fault) return fault;

  // The library walks the tree itself, depth first, and hands over each node below the root:
  // the walk costs no call into it per step and no stack per level.
  if (auto rootFault = CheckNode(root, pugi::node_element, mayHoldReferences)) return rootFault;
  NodeChecker checker(mayHoldReferences);
  root.traverse(checker);
  return std::move(checker.fault);
}

}  // namespace device
