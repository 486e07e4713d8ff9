// The SOAP action of the requests, as set and in UTF-8 for the header.
#pragma once

#include <string>
#include <string_view>

#include "ComTypes.h"

namespace soap {

class SoapAction {
 public:
  // E_INVALIDARG for an action with a control character, a quote or a backslash: it travels
  // inside a quoted header value, which nothing may end. Throws std::bad_alloc.
  HRESULT Set(std::u16string_view action);
  // UTF-8; "" before one is set.
  const std::string& Text() const noexcept { return m_text; }

 private:
  std::string m_text;
  std::u16string m_wide;  // as set, to know the same action again
};

}  // namespace soap
