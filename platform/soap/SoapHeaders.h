// The header list of a request for one SOAP action, owned.
#pragma once

#include <curl/curl.h>

#include <string>

#include "ComTypes.h"

namespace soap {

class SoapHeaders {
 public:
  SoapHeaders() = default;
  SoapHeaders(const SoapHeaders&) = delete;
  SoapHeaders& operator=(const SoapHeaders&) = delete;
  ~SoapHeaders();

  // Whether the list is made, for action.
  bool AreFor(const std::string& action) const { return m_list && m_action == action; }
  // Frees the list and makes the one for action; E_OUTOFMEMORY leaves none, so that the
  // next request tries again. Throws std::bad_alloc.
  HRESULT Make(const std::string& action);
  curl_slist* List() const noexcept { return m_list; }

 private:
  curl_slist* m_list = nullptr;
  std::string m_action;
};

}  // namespace soap
