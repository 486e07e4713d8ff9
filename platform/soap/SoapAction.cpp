#include "SoapAction.h"

#include <cstring>
#include <utility>

#include "Utf8.h"

namespace soap {

namespace {

bool IsHeaderSafe(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

HRESULT SoapAction::Set(std::u16string_view action) {
  // A client sets the same action before every request: that one was checked and converted
  // already.
  if (action.size() == m_wide.size() &&
      std::memcmp(action.data(), m_wide.data(), action.size() * sizeof(char16_t)) == 0)
    return S_OK;
  if (!IsHeaderSafe(action)) return E_INVALIDARG;
  std::u16string wide(action);
  m_text.clear();
  text::AppendUtf8(m_text, action);
  m_wide = std::move(wide);
  return S_OK;
}

}  // namespace soap
