/*
 * Fills in the WSDL template once, at construction, and keeps the text before and after the first
 * address mark, so that each answer only joins the two around an escaped address. That address is
 * the public URL if one is configured, else the caller's origin followed by the path.
 */
#include "Wsdl.h"

#include <stdexcept>

#include "WsdlText.h"
#include "XmlText.h"

namespace device {
namespace {

constexpr std::string_view kNamespaceBaseMark = "{{NAMESPACE_BASE}}";
constexpr std::string_view kAddressMark = "{{ADDRESS}}";

std::string ReplaceAll(std::string text, std::string_view mark, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains the mark cannot loop
  // forever.
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

}  // namespace

WsdlDocument::WsdlDocument(std::string_view namespaceBase, std::string path, std::string publicUrl)
    : m_path(std::move(path)), m_publicUrl(std::move(publicUrl)) {
  const auto scheme = m_publicUrl.find("://");
  if (!m_publicUrl.empty() &&
      m_publicUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3) == std::string::npos) {
    m_publicUrl += m_path;
  }
  std::string text = ReplaceAll(kWsdlTemplate, kNamespaceBaseMark, EscapeXml(namespaceBase));
  const auto at = text.find(kAddressMark);
  if (at == std::string::npos) throw std::logic_error("the WSDL template has no address mark");
  m_beforeAddress = text.substr(0, at);
  m_afterAddress = text.substr(at + kAddressMark.size());
}

std::string WsdlDocument::Address(std::string_view localOrigin) const {
  return m_publicUrl.empty() ? std::string(localOrigin) + m_path : m_publicUrl;
}

std::string WsdlDocument::For(std::string_view localOrigin) const {
  return m_beforeAddress + EscapeXml(Address(localOrigin)) + m_afterAddress;
}

}  // namespace device
