#include "HttpConnector.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "AsciiCase.h"
#include "ComTypes.h"
#include "Guarded.h"
#include "MemoryStream.h"
#include "Utf.h"

namespace {

void InitCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

HRESULT StatusOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return S_OK;
    case CURLE_OPERATION_TIMEDOUT:
      return SOAP_E_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return SOAP_E_CONNECT_FAILED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return SOAP_E_TLS;
    case CURLE_FILESIZE_EXCEEDED:
      return SOAP_E_RESPONSE_TOO_LARGE;
    case CURLE_OUT_OF_MEMORY:
      return E_OUTOFMEMORY;
    default:
      return SOAP_E_TRANSPORT;
  }
}

// Only an http or https URL with a host; the URL as libcurl understood it goes to normalized.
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
  if (!part(CURLUPART_SCHEME, scheme) || !part(CURLUPART_HOST, host) || !part(CURLUPART_URL, normalized))
    return E_INVALIDARG;
  if ((!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https")) || host.empty())
    return E_INVALIDARG;
  return S_OK;
}

// The action travels inside a quoted header value: nothing may end the quotes or the line.
bool IsHeaderSafe(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return true;
}

// A media type that says XML: text/xml, application/xml, application/soap+xml, ...
bool IsXmlMediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  const auto endsWith = [&](std::string_view tail) {
    return type.size() >= tail.size() && EqualsIgnoringAsciiCase(type.substr(type.size() - tail.size()), tail);
  };
  return endsWith("/xml") || endsWith("+xml");
}

// Without a Content-Type, a body that opens with markup other than HTML.
bool LooksLikeXml(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || body[start] != '<') return false;
  const auto opensWith = [&](std::string_view markup) {
    return EqualsIgnoringAsciiCase(body.substr(start, markup.size()), markup);
  };
  return !opensWith("<html") && !opensWith("<!doctype html");
}

// Property names compared as memory: the same length and the same characters.
bool Is(std::u16string_view name, std::u16string_view known) {
  return name.size() == known.size() && std::memcmp(name.data(), known.data(), known.size() * sizeof(char16_t)) == 0;
}

int AbortBeforeRequest(void*, char*, char*, int, int) { return CURL_PREREQFUNC_ABORT; }

}  // namespace

IConnector* HttpConnector::Create() {
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  try {
    return new HttpConnector(curl);
  } catch (...) {
    curl_easy_cleanup(curl);
    throw;
  }
}

HttpConnector::HttpConnector(CURL* curl) : m_curl(curl) {
  m_request.Attach(MemoryStream::Create());
  m_response.Attach(MemoryStream::Create());
  curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &HttpConnector::OnBody);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &HttpConnector::OnHeader);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
  // Stops a body with a Content-Length over the cap before it arrives; OnBody stops the rest.
  curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
}

HttpConnector::~HttpConnector() {
  curl_easy_cleanup(m_curl);
  curl_slist_free_all(m_headers);
}

HRESULT HttpConnector::raw_RequestStream(IByteStream** stream) {
  if (!stream) return E_POINTER;
  *stream = m_request.GetInterfacePtr();
  (*stream)->AddRef();
  return S_OK;
}

HRESULT HttpConnector::raw_ResponseStream(IByteStream** stream) {
  if (!stream) return E_POINTER;
  *stream = m_response.GetInterfacePtr();
  (*stream)->AddRef();
  return S_OK;
}

HRESULT HttpConnector::raw_GetProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  HRESULT hr = VariantClear(value);
  if (FAILED(hr)) return hr;
  const std::u16string_view property = BstrView(name);
  const std::string* text = Is(property, u"EndPointURL")  ? &m_endPointUrl
                            : Is(property, u"SoapAction") ? &m_soapAction
                                                          : nullptr;
  if (text) {
    value->bstrVal = Utf8ToBstr(*text);
    if (!value->bstrVal) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
  }
  const long* milliseconds = Is(property, u"Timeout")          ? &m_timeoutMs
                             : Is(property, u"ConnectTimeout") ? &m_connectTimeoutMs
                                                               : nullptr;
  if (!milliseconds) return E_INVALIDARG;
  value->vt = VT_I4;
  value->lVal = static_cast<LONG>(*milliseconds);
  return S_OK;
}

HRESULT HttpConnector::raw_SetProperty(BSTR name, const VARIANT& value) {
  return Guarded([&]() -> HRESULT {
    const std::u16string_view property = BstrView(name);
    if (Is(property, u"EndPointURL") || Is(property, u"SoapAction")) {
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      if (Is(property, u"SoapAction")) {
        const std::u16string_view action = BstrView(value.bstrVal);
        // A client sets the same action before every request: that one was checked and
        // converted already.
        if (action.size() == m_soapActionWide.size() &&
            std::memcmp(action.data(), m_soapActionWide.data(), action.size() * sizeof(char16_t)) == 0)
          return S_OK;
        if (!IsHeaderSafe(action)) return E_INVALIDARG;
        std::u16string wide(action);
        m_soapAction.clear();
        AppendUtf8(m_soapAction, action);
        m_soapActionWide = std::move(wide);
      } else {
        // A new endpoint has to be checked and reached again before a request goes there.
        m_endPointUrl = BstrToUtf8(value.bstrVal);
        m_connectedUrl.clear();
      }
      return S_OK;
    }
    if (Is(property, u"Timeout") || Is(property, u"ConnectTimeout")) {
      if (value.vt != VT_I4 || value.lVal <= 0) return E_INVALIDARG;
      (Is(property, u"Timeout") ? m_timeoutMs : m_connectTimeoutMs) = value.lVal;
      return S_OK;
    }
    return E_INVALIDARG;
  });
}

HRESULT HttpConnector::raw_Prepare() {
  return Guarded([&] {
    m_request.Attach(MemoryStream::Create());
    m_response.Attach(MemoryStream::Create());
    m_messageBegun = false;
    return S_OK;
  });
}

HRESULT HttpConnector::raw_Connect() {
  return Guarded([&]() -> HRESULT {
    m_connectedUrl.clear();
    std::string url;
    HRESULT hr = CheckEndpoint(m_endPointUrl, url);
    if (FAILED(hr)) return hr;
    // The probe connects (and for https completes the handshake) and stops before any
    // request is sent, so a dead endpoint fails here, once, and the service sees nothing.
    // It leaves the handle set for a GET without headers: the next POST sets all again.
    m_postOptionsSet = false;
    m_headersSet = nullptr;
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_PREREQFUNCTION, &AbortBeforeRequest);
    const CURLcode reached = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_PREREQFUNCTION, nullptr);
    if (reached != CURLE_ABORTED_BY_CALLBACK && reached != CURLE_OK) return StatusOf(reached);
    m_connectedUrl = std::move(url);
    return S_OK;
  });
}

HRESULT HttpConnector::raw_BeginMessage() {
  if (m_soapAction.empty()) return SOAP_E_UNEXPECTED;
  m_messageBegun = true;
  return S_OK;
}

HRESULT HttpConnector::raw_EndMessage() {
  if (!m_messageBegun || m_connectedUrl.empty()) return SOAP_E_UNEXPECTED;
  m_messageBegun = false;
  HRESULT hr = Guarded([&] { return Post(); });
  if (FAILED(hr)) m_response->Clear();
  return hr;
}

HRESULT HttpConnector::Post() {
  const char* body = nullptr;
  ULONG size = 0;
  HRESULT hr = m_request->View(&body, &size);
  if (FAILED(hr)) return hr;

  hr = UpdateHeaders();
  if (FAILED(hr)) return hr;
  // The handle keeps its options between requests: only what changed since the last POST
  // is set again (Connect, which sets its own, has everything set again).
  if (!m_postOptionsSet) {
    curl_easy_setopt(m_curl, CURLOPT_URL, m_connectedUrl.c_str());
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    m_timeoutsSet[0] = m_connectTimeoutMs;
    m_timeoutsSet[1] = m_timeoutMs;
    m_postOptionsSet = true;
  }
  if (m_timeoutsSet[0] != m_connectTimeoutMs)
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_timeoutsSet[0] = m_connectTimeoutMs);
  if (m_timeoutsSet[1] != m_timeoutMs) curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_timeoutsSet[1] = m_timeoutMs);
  if (m_headersSet != m_headers) curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headersSet = m_headers);
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  m_response->Clear();
  m_bodyBytes = m_headerBytes = 0;
  m_overCap = false;

  const CURLcode done = curl_easy_perform(m_curl);
  // The body belongs to this request's stream, which the next Prepare replaces.
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
  if (m_overCap) return SOAP_E_RESPONSE_TOO_LARGE;
  if (done != CURLE_OK) return StatusOf(done);
  return AcceptAnswer();
}

HRESULT HttpConnector::UpdateHeaders() {
  if (m_headers && m_headersAction == m_soapAction) return S_OK;
  // Nothing is owned while the new list is made, so a failure on the way leaks nothing and
  // the next request tries again.
  if (m_headersSet == m_headers) {
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    m_headersSet = nullptr;
  }
  curl_slist_free_all(std::exchange(m_headers, nullptr));
  m_headersAction = m_soapAction;
  // "Expect:" keeps libcurl from waiting for a 100 Continue that a plain server never sends.
  const std::string action = "SOAPAction: \"" + m_soapAction + "\"";
  curl_slist* headers = nullptr;
  for (const char* header : {"Content-Type: text/xml; charset=\"utf-8\"", action.c_str(), "Expect:"}) {
    curl_slist* longer = curl_slist_append(headers, header);
    if (!longer) {
      curl_slist_free_all(headers);
      return E_OUTOFMEMORY;
    }
    headers = longer;
  }
  m_headers = headers;
  return S_OK;
}

HRESULT HttpConnector::AcceptAnswer() {
  long status = 0;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 200) return S_OK;
  if (status != 500) return SOAP_E_HTTP_STATUS;
  // A SOAP fault comes with 500; an error page of the server in front does too.
  const char* contentType = nullptr;
  curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType) return IsXmlMediaType(contentType) ? S_OK : SOAP_E_HTTP_STATUS;
  const char* body = nullptr;
  ULONG size = 0;
  if (FAILED(m_response->View(&body, &size))) return SOAP_E_HTTP_STATUS;
  return LooksLikeXml(std::string_view(body, size)) ? S_OK : SOAP_E_HTTP_STATUS;
}

size_t HttpConnector::OnBody(char* data, size_t size, size_t count, void* connector) {
  auto* self = static_cast<HttpConnector*>(connector);
  const size_t bytes = size * count;
  // A body without a Content-Length is only stopped here; returning short fails the transfer.
  if (bytes > kMaxResponseBytes - self->m_bodyBytes) {
    self->m_overCap = true;
    return 0;
  }
  if (FAILED(self->m_response.GetInterfacePtr()->Write(data, static_cast<ULONG>(bytes)))) return 0;
  self->m_bodyBytes += bytes;
  return bytes;
}

size_t HttpConnector::OnHeader(char*, size_t size, size_t count, void* connector) {
  auto* self = static_cast<HttpConnector*>(connector);
  const size_t bytes = size * count;
  if (bytes > kMaxHeaderBytes - self->m_headerBytes) {
    self->m_overCap = true;
    return 0;
  }
  self->m_headerBytes += bytes;
  return bytes;
}
