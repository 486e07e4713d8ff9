/*
 * Checks the frame of a parsed SOAP 1.1 message and finds its Body. OpenEnvelope drives it: it
 * checks the root's name and namespace, then stray text, then an optional Header, and returns the
 * Body element without looking inside it. A failed check leaves by throwing a SoapFault or through
 * ClientFault, so a returned node means that all of them passed. Elements are matched by namespace
 * and local name, so a client may choose its own prefixes.
 */
#include "SoapEnvelope.h"

#include <optional>

#include "SoapFault.h"
#include "Trim.h"
#include "XmlCharacters.h"
#include "XmlNames.h"
#include "XmlText.h"

namespace device {
namespace {

// An entry whose actor is another node's is not for this receiver, so its mustUnderstand
// is not ours to honour.
constexpr std::string_view kNextActor = "http://schemas.xmlsoap.org/soap/actor/next";

// The namespace of element's name; a Client fault when its prefix is not declared. One
// lookup up the ancestors serves both.
std::string_view NamespaceOf(const pugi::xml_node& element, std::string& scratch) {
  const std::string_view name = element.name();
  const std::string_view prefix = Prefix(name);
  const std::optional<std::string_view> uri = NamespaceOfPrefix(element, prefix, scratch);
  // The dereference below relies on ClientFault not returning.
  if (!uri)
    ClientFault("namespace prefix " + Printable(prefix) + " of element " + Printable(name) + " is not declared");
  return *uri;
}

bool IsSoapElement(const pugi::xml_node& element, std::string_view localName) {
  std::string scratch;
  // The local name is compared first, so the namespace is looked up, and an undeclared prefix
  // faulted, only for an element whose name already fits.
  return LocalName(element.name()) == localName && NamespaceOf(element, scratch) == kSoapEnvelopeNamespace;
}

// The value of entry's attribute of this local name in the envelope namespace, decoded and
// trimmed; nullopt when it has none.
std::optional<std::string_view> SoapAttribute(const pugi::xml_node& entry, std::string_view localName,
                                              std::string& scratch) {
  for (pugi::xml_attribute attribute = entry.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const std::string_view name = attribute.name();
    const std::string_view prefix = Prefix(name);
    // An attribute without a prefix is in no namespace, whatever the default one.
    if (prefix.empty() || prefix == "xmlns" || LocalName(name) != localName) continue;
    // Kept apart from scratch, which belongs to the caller and backs the returned value.
    std::string namespaceScratch;
    const std::optional<std::string_view> uri = NamespaceOfPrefix(entry, prefix, namespaceScratch);
    if (!uri)
      ClientFault("namespace prefix " + Printable(prefix) + " of attribute " + Printable(name) + " is not declared");
    // A match in another namespace is passed over and the search goes on: with x:actor bound
    // elsewhere and soap:actor after it, the second one counts.
    if (*uri == kSoapEnvelopeNamespace) return text::TrimmedXmlSpace(Decoded(attribute.value(), scratch));
  }
  return std::nullopt;
}

// No header entry is implemented, so one that is meant for this receiver and marked mustUnderstand
// always ends in a fault; the others are ignored. The entries are taken in document order and the
// first offending one decides the fault.
void CheckHeader(const pugi::xml_node& header) {
  RequireNoText(header, "the Header");
  for (pugi::xml_node entry = header.first_child(); entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element) continue;
    // Done before any entry is skipped, so an undeclared prefix is a fault even on an entry for
    // another actor.
    RequireDeclaredPrefix(entry);
    std::string scratch;
    const std::optional<std::string_view> actor = SoapAttribute(entry, "actor", scratch);
    // An entry without an actor is meant for this receiver and goes on to the next check.
    if (actor && *actor != kNextActor) continue;
    // This may overwrite scratch, so actor must not be read from here on.
    const std::optional<std::string_view> mustUnderstand = SoapAttribute(entry, "mustUnderstand", scratch);
    if (!mustUnderstand || *mustUnderstand == "0" || *mustUnderstand == "false") continue;
    if (*mustUnderstand != "1" && *mustUnderstand != "true") {
      ClientFault("mustUnderstand of header entry " + Printable(entry.name()) + " is not 0 or 1: \"" +
                  Printable(*mustUnderstand, 32) + "\"");
    }
    std::string namespaceScratch;
    const std::string_view uri = NamespaceOf(entry, namespaceScratch);
    throw SoapFault{"soap:MustUnderstand", "header entry " + Printable(LocalName(entry.name())) +
                                               (uri.empty() ? "" : " of namespace " + Printable(uri, 128)) +
                                               " must be understood and the device does not understand it"};
  }
}

// Returns node itself when it is already an element, so a caller moving on must pass its
// next_sibling(). A null node comes back as null, which ends the loops.
pugi::xml_node NextElement(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  return node;
}

}  // namespace

// A name without a prefix passes, since it needs no declaration.
void RequireDeclaredPrefix(const pugi::xml_node& element) {
  const std::string_view prefix = Prefix(element.name());
  std::string scratch;
  if (!prefix.empty() && !NamespaceOfPrefix(element, prefix, scratch)) {
    ClientFault("namespace prefix " + Printable(prefix) + " of element " + Printable(element.name()) +
                " is not declared");
  }
}

// White space between elements is allowed as plain text, but a CDATA section is refused even when
// it is blank or empty. type must be child's own type.
void RequireNoTextNode(const pugi::xml_node& child, pugi::xml_node_type type, std::string_view what) {
  if (type != pugi::node_pcdata && type != pugi::node_cdata) return;
  const char* value = child.value();
  if (type == pugi::node_cdata || !text::TrimmedXmlSpace(value).empty()) {
    ClientFault(std::string(what) + " holds text: \"" + Printable(value, 32) + "\"");
  }
}

void RequireNoText(const pugi::xml_node& element, std::string_view what) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    RequireNoTextNode(child, child.type(), what);
  }
}

// The returned node is a handle into document, which must outlive it.
pugi::xml_node OpenEnvelope(const pugi::xml_document& document) {
  // Without a root element this is a null node with an empty name, which the next check refuses.
  const pugi::xml_node envelope = document.document_element();
  if (LocalName(envelope.name()) != "Envelope") ClientFault("not a SOAP envelope: the root element is not Envelope");
  std::string scratch;
  const std::string_view uri = NamespaceOf(envelope, scratch);
  // The right name in another namespace is a version mismatch, not a Client fault, so the client
  // can tell a wrong SOAP version from a malformed message.
  if (uri != kSoapEnvelopeNamespace) {
    throw SoapFault{"soap:VersionMismatch", "the Envelope is in namespace \"" + Printable(uri, 128) +
                                                "\", not SOAP 1.1's " + std::string(kSoapEnvelopeNamespace)};
  }
  RequireNoText(envelope, "the Envelope");
  // The Header, if any, comes first and the Body right after it; what follows the Body is
  // left alone.
  pugi::xml_node element = NextElement(envelope.first_child());
  if (element && IsSoapElement(element, "Header")) {
    CheckHeader(element);
    element = NextElement(element.next_sibling());
  }
  if (!element || !IsSoapElement(element, "Body")) {
    bool hasBody = false;
    // Only chooses the message, as the request is refused either way: Header, Other, Body reports
    // a misplaced Body, while Header, Other reports none.
    for (pugi::xml_node other = element; other; other = NextElement(other.next_sibling())) {
      hasBody = hasBody || IsSoapElement(other, "Body");
    }
    ClientFault(hasBody ? "the Body is not the first element of the envelope after its Header"
                        : "the envelope has no Body");
  }
  return element;
}

}  // namespace device
