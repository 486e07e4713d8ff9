// The namespace declarations in scope while a document is written, the innermost last; the
// empty prefix is the default namespace. Their texts keep their room for the next document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

class NamespaceScopes {
 public:
  void Bind(std::string_view prefix, std::string_view uri);
  // The namespace of prefix in the innermost scope; null when it is unbound.
  const std::string* Find(std::string_view prefix) const;
  // How many declarations are in scope, for an element to restore when it ends.
  std::size_t Count() const noexcept { return m_count; }
  void Restore(std::size_t count) noexcept { m_count = count; }

 private:
  struct Binding {
    std::string prefix;
    std::string uri;
  };

  std::vector<Binding> m_bindings;  // the first m_count are in scope
  std::size_t m_count = 0;
};

}  // namespace soap
