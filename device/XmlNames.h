// Qualified names of a parsed request and the namespaces their prefixes stand for.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace device {

// "Body" of "soap:Body" and of "Body".
std::string_view LocalName(std::string_view qualifiedName);
// "soap" of "soap:Body"; empty for "Body".
std::string_view Prefix(std::string_view qualifiedName);

// The namespace that prefix stands for at node: the nearest declaration on node or its
// ancestors (xmlns:prefix, or xmlns for the empty prefix), its references decoded into scratch
// where it has any. An empty prefix without a declaration is no namespace (empty); another
// prefix without one is nullopt, an error of the document.
std::optional<std::string_view> NamespaceOfPrefix(const pugi::xml_node& node, std::string_view prefix,
                                                  std::string& scratch);

}  // namespace device
