/*
 * Bindings form a stack: Restore only lowers m_count, and Bind then overwrites the slots above it.
 */
#include "NamespaceScopes.h"

namespace soap {

void NamespaceScopes::Bind(std::string_view prefix, std::string_view uri) {
  if (m_count == m_bindings.size()) m_bindings.emplace_back();
  Binding& binding = m_bindings[m_count++];
  binding.prefix.assign(prefix);
  binding.uri.assign(uri);
}

// Use the result before the next Bind, which may reallocate the vector or overwrite a restored
// slot.
const std::string* NamespaceScopes::Find(std::string_view prefix) const {
  for (std::size_t i = m_count; i > 0; --i)
    if (m_bindings[i - 1].prefix == prefix) return &m_bindings[i - 1].uri;
  return nullptr;
}

}  // namespace soap
