// What a conforming XML parser refuses and pugixml lets through, checked on the parsed
// document: a SOAP message has no DTD and no processing instructions, one root element and
// nothing but comments and whitespace around it, and only references XML defines.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace device {

// The parse options that FindDocumentFault expects: the declaration, DOCTYPE, processing
// instructions and top-level text are kept so that they can be seen; references stay as they
// stand, for FindDocumentFault to check and the reader to decode.
inline constexpr unsigned kRequestParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_declaration |
                                                 pugi::parse_doctype | pugi::parse_pi | pugi::parse_fragment;

// A description of what makes document, parsed from body with kRequestParseOptions, no
// well-formed SOAP message; nullopt when there is nothing. Linear in the document's size.
std::optional<std::string> FindDocumentFault(const pugi::xml_document& document, std::string_view body);

}  // namespace device
