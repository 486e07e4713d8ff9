// Qualified names of a parsed request and the namespaces their prefixes stand for.
#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace device {

// Where the colon of a qualified name stands, or its size when it has none. Names are a few
// characters long and looked at several times a request: a plain loop, inline, beats a call
// into the library's search.
constexpr std::size_t ColonOf(std::string_view qualifiedName) {
  std::size_t i = 0;
  while (i < qualifiedName.size() && qualifiedName[i] != ':') ++i;
  return i;
}
// "Body" of "soap:Body" and of "Body".
constexpr std::string_view LocalName(std::string_view qualifiedName) {
  const std::size_t colon = ColonOf(qualifiedName);
  return colon == qualifiedName.size() ? qualifiedName : qualifiedName.substr(colon + 1);
}
// "soap" of "soap:Body"; empty for "Body".
constexpr std::string_view Prefix(std::string_view qualifiedName) {
  const std::size_t colon = ColonOf(qualifiedName);
  return colon == qualifiedName.size() ? std::string_view() : qualifiedName.substr(0, colon);
}

// The namespace that prefix stands for at node: the nearest declaration on node or its
// ancestors (xmlns:prefix, or xmlns for the empty prefix), its references decoded into scratch
// where it has any. An empty prefix without a declaration is no namespace (empty); another
// prefix without one is nullopt, an error of the document.
std::optional<std::string_view> NamespaceOfPrefix(const pugi::xml_node& node, std::string_view prefix,
                                                  std::string& scratch);

}  // namespace device
