#include "Wsdl.h"

#include <algorithm>
#include <cctype>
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

WsdlDocument::WsdlDocument(std::string_view namespaceBase, std::string path) : path_(std::move(path)) {
  std::string text = ReplaceAll(kWsdlTemplate, kNamespaceBaseMark, EscapeXml(namespaceBase));
  const auto at = text.find(kAddressMark);
  if (at == std::string::npos) throw std::logic_error("the WSDL template has no address mark");
  beforeAddress_ = text.substr(0, at);
  afterAddress_ = text.substr(at + kAddressMark.size());
}

bool WsdlDocument::IsPlainAuthority(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
           c == ']';
  });
}

std::string WsdlDocument::For(std::string_view host, std::string_view fallbackAuthority) const {
  const std::string_view authority = IsPlainAuthority(host) ? host : fallbackAuthority;
  return beforeAddress_ + EscapeXml("http://" + std::string(authority) + path_) + afterAddress_;
}

}  // namespace device
