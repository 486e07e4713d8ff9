#include "Wsdl.h"

#include <stdexcept>

#include "WsdlText.h"
#include "XmlText.h"

namespace device {
namespace {

constexpr std::string_view kNamespaceBaseMark = "{{NAMESPACE_BASE}}";
constexpr std::string_view kAddressMark = "{{ADDRESS}}";

std::string ReplaceAll(std::string text, std::string_view mark, std::string_view value) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

}  // namespace

WsdlDocument::WsdlDocument(std::string_view namespaceBase, std::string path, std::string publicUrl)
    : path_(std::move(path)), publicUrl_(std::move(publicUrl)) {
  const auto scheme = publicUrl_.find("://");
  if (!publicUrl_.empty() && publicUrl_.find('/', scheme == std::string::npos ? 0 : scheme + 3) == std::string::npos) {
    publicUrl_ += path_;
  }
  std::string text = ReplaceAll(kWsdlTemplate, kNamespaceBaseMark, EscapeXml(namespaceBase));
  const auto at = text.find(kAddressMark);
  if (at == std::string::npos) throw std::logic_error("the WSDL template has no address mark");
  beforeAddress_ = text.substr(0, at);
  afterAddress_ = text.substr(at + kAddressMark.size());
}

std::string WsdlDocument::Address(std::string_view localOrigin) const {
  return publicUrl_.empty() ? std::string(localOrigin) + path_ : publicUrl_;
}

std::string WsdlDocument::For(std::string_view localOrigin) const {
  return beforeAddress_ + EscapeXml(Address(localOrigin)) + afterAddress_;
}

}  // namespace device
