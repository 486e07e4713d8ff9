/*
 * Checks an endpoint by letting libcurl parse it, then reads back the scheme, the host and the
 * rebuilt URL.
 */
#include "Endpoint.h"

#include <curl/curl.h>

#include <memory>

#include "AsciiCase.h"

namespace soap {

HRESULT CheckEndpoint(const std::string& url, std::string& normalized) {
  // libcurl reads "http:///x" as the host "x"; an authority that starts with a slash is none.
  const std::size_t authority = url.find("://");
  if (url.find('\0') != std::string::npos || authority == std::string::npos || url[authority + 3] == '/')
    return E_INVALIDARG;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed) return E_OUTOFMEMORY;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return E_INVALIDARG;
  auto part = [&](CURLUPart which, std::string& value) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return false;
    value = text;
    curl_free(text);
    return true;
  };
  std::string scheme, host;
  // normalized is already written before the scheme is checked, so it counts only with S_OK.
  if (!part(CURLUPART_SCHEME, scheme) || !part(CURLUPART_HOST, host) || !part(CURLUPART_URL, normalized))
    return E_INVALIDARG;
  if ((!text::EqualsIgnoringAsciiCase(scheme, "http") && !text::EqualsIgnoringAsciiCase(scheme, "https")) ||
      host.empty())
    return E_INVALIDARG;
  return S_OK;
}

}  // namespace soap
