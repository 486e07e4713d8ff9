// The envelope of a SOAP 1.1 request as its ultimate receiver checks it: the Envelope in the
// SOAP 1.1 namespace (else VersionMismatch), an optional Header whose entries for this
// receiver carry no mustUnderstand="1" (else MustUnderstand), and a Body after it.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace device {

// The Body element of document's envelope; throws SoapFault for anything the receiver refuses
// up to the Body. What the Body holds is the caller's to check, in the one pass over it that
// also finds the operation.
pugi::xml_node OpenEnvelope(const pugi::xml_document& document);

// Whether element's prefix is declared; throws a Client SoapFault naming it when it is not.
void RequireDeclaredPrefix(const pugi::xml_node& element);

// Throws a Client SoapFault when element holds text other than whitespace (comments aside).
void RequireNoText(const pugi::xml_node& element, std::string_view what);
// The same for one child of type type of the element that what names: for a caller that
// passes over the children anyway.
void RequireNoTextNode(const pugi::xml_node& child, pugi::xml_node_type type, std::string_view what);

}  // namespace device
