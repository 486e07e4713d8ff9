/*
 * Resolves a prefix by climbing from the node through its enclosing elements, so that the
 * innermost declaration wins.
 */
#include "XmlNames.h"

#include "XmlCharacters.h"

namespace device {

std::optional<std::string_view> NamespaceOfPrefix(const pugi::xml_node& node, std::string_view prefix,
                                                  std::string& scratch) {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  // The climb ends at the document node, which is no element.
  for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
    for (pugi::xml_attribute attribute = at.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      const std::string_view name = attribute.name();
      if (!name.starts_with("xmlns")) continue;
      // For "soap" only the ten characters of "xmlns:soap" match; comparing sizes first keeps
      // name[5] in range.
      const bool matches = prefix.empty()
                               ? name.size() == 5
                               : name.size() == 6 + prefix.size() && name[5] == ':' && name.substr(6) == prefix;
      if (!matches) continue;
      const std::string_view uri = Decoded(attribute.value(), scratch);
      // "xmlns:p=''" undeclares nothing in XML 1.0: the prefix is as good as undeclared.
      if (uri.empty() && !prefix.empty()) return std::nullopt;
      // An empty default declaration also ends the climb, hiding any outer default. The view may
      // point into scratch.
      return uri;
    }
  }
  if (prefix.empty()) return std::string_view();
  return std::nullopt;
}

}  // namespace device
