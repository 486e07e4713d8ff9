#include "SoapHeaders.h"

#include <utility>

namespace soap {

SoapHeaders::~SoapHeaders() { curl_slist_free_all(m_list); }

HRESULT SoapHeaders::Make(const std::string& action) {
  // Nothing is owned while the new list is made, so a failure on the way leaks nothing.
  curl_slist_free_all(std::exchange(m_list, nullptr));
  m_action = action;
  // "Expect:" keeps libcurl from waiting for a 100 Continue that a plain server never sends.
  const std::string actionHeader = "SOAPAction: \"" + action + "\"";
  curl_slist* headers = nullptr;
  for (const char* header : {"Content-Type: text/xml; charset=\"utf-8\"", actionHeader.c_str(), "Expect:"}) {
    curl_slist* longer = curl_slist_append(headers, header);
    if (!longer) {
      curl_slist_free_all(headers);
      return E_OUTOFMEMORY;
    }
    headers = longer;
  }
  m_list = headers;
  return S_OK;
}

}  // namespace soap
