#include "HttpConnector.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "AsciiCase.h"
#include "ComTypes.h"
#include "Guarded.h"
#include "MemoryStream.h"
#include "Utf.h"
#include "Utf8.h"
#include "XmlReader.h"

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
  if ((!text::EqualsIgnoringAsciiCase(scheme, "http") && !text::EqualsIgnoringAsciiCase(scheme, "https")) ||
      host.empty())
    return E_INVALIDARG;
  return S_OK;
}

// The action travels inside a quoted header value: nothing may end the quotes or the line.
bool IsHeaderSafe(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return true;
}

// Whether body is a SOAP envelope whose Body holds a Fault of the envelope's namespace, as
// the client's reader will see it. Throws std::bad_alloc.
bool HoldsSoapFault(IByteStream* body) {
  IReaderPtr reader;
  reader.Attach(XmlReader::Create());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(reader->raw_Load(_variant_t(static_cast<IUnknown*>(body)), nullptr, &loaded))) return false;
  IXMLDOMNode* fault = nullptr;
  if (FAILED(reader->raw_Fault(&fault)) || !fault) return false;
  fault->Release();
  return true;
}

// Property names compared as memory: the same length and the same characters.
bool Is(std::u16string_view name, std::u16string_view known) {
  return name.size() == known.size() && std::memcmp(name.data(), known.data(), known.size() * sizeof(char16_t)) == 0;
}

int AbortBeforeRequest(void*, char*, char*, int, int) { return CURL_PREREQFUNC_ABORT; }

// What the handle was built to trust: a bundle file, a directory of hashed certificates.
std::string DefaultOf(CURL* curl, CURLINFO what) {
  char* text = nullptr;
  if (curl_easy_getinfo(curl, what, &text) != CURLE_OK || !text) return {};
  return text;
}

// Header lines as they went, each marked with the way it went: "> " out, "< " in.
void AppendLines(std::string& trace, std::string_view mark, std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    trace.append(mark).append(line).push_back('\n');
  }
}

// The connector's streams are the ones it made.
MemoryStream& Stream(const IByteStreamPtr& stream) { return *static_cast<MemoryStream*>(stream.GetInterfacePtr()); }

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
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
  curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &HttpConnector::OnDebug);
  curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
  // A CA file given later replaces the bundle file the handle reads; the directory of the
  // system's certificates is then named explicitly, so that both are trusted.
  m_defaultCaInfo = DefaultOf(m_curl, CURLINFO_CAINFO);
  m_defaultCaPath = DefaultOf(m_curl, CURLINFO_CAPATH);
  if (m_defaultCaPath.empty()) m_defaultCaPath = "/etc/ssl/certs";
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
  *stream = nullptr;
  if (m_notAnAnswer) return SOAP_E_HTTP_STATUS;
  *stream = m_response.GetInterfacePtr();
  (*stream)->AddRef();
  return S_OK;
}

HRESULT HttpConnector::raw_GetProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  HRESULT hr = VariantClear(value);
  if (FAILED(hr)) return hr;
  const std::u16string_view property = BstrView(name);
  if (Is(property, u"SSLVerify") || Is(property, u"Trace")) {
    value->vt = VT_BOOL;
    value->boolVal = (Is(property, u"Trace") ? m_trace : m_verify) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  const bool traceText = Is(property, u"TraceText");
  const std::string* text = Is(property, u"EndPointURL")  ? &m_endPointUrl
                            : Is(property, u"SoapAction") ? &m_soapAction
                            : Is(property, u"CAFile")     ? &m_caFile
                            : Is(property, u"ErrorText")  ? &m_errorText
                            : traceText                   ? &m_traceText
                                                          : nullptr;
  if (text) {
    value->bstrVal = Utf8ToBstr(*text);
    if (!value->bstrVal) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    if (traceText) m_traceText.clear();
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
        text::AppendUtf8(m_soapAction, action);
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
    if (Is(property, u"CAFile")) {
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      std::string file = BstrToUtf8(value.bstrVal);
      if (file.find('\0') != std::string::npos) return E_INVALIDARG;
      // libcurl reads the file at the handshake: one that is missing or holds no
      // certificate fails there, with its reason in ErrorText.
      if (file.empty()) {
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_defaultCaInfo.empty() ? nullptr : m_defaultCaInfo.c_str());
      } else {
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, file.c_str());
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, m_defaultCaPath.c_str());
      }
      m_caFile = std::move(file);
      return S_OK;
    }
    if (Is(property, u"SSLVerify") || Is(property, u"Trace")) return SetBoolProperty(property, value);
    return E_INVALIDARG;
  });
}

HRESULT HttpConnector::SetBoolProperty(std::u16string_view property, const VARIANT& value) {
  if (value.vt != VT_BOOL || (value.boolVal != VARIANT_TRUE && value.boolVal != VARIANT_FALSE)) return E_INVALIDARG;
  const bool on = value.boolVal == VARIANT_TRUE;
  if (Is(property, u"SSLVerify")) {
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, on ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, on ? 2L : 0L);
    m_verify = on;
  } else {
    // libcurl calls the debug function only while it is verbose.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, on ? 1L : 0L);
    m_trace = on;
  }
  return S_OK;
}

CURLcode HttpConnector::Perform(const char* what) {
  m_errorBuffer[0] = '\0';
  m_tracedBody[0] = m_tracedBody[1] = 0;
  m_lastTraced = CURLINFO_TEXT;
  if (m_trace) m_traceText.append("* ").append(what).push_back('\n');
  const auto start = std::chrono::steady_clock::now();
  const CURLcode done = curl_easy_perform(m_curl);
  if (m_trace) {
    EndTracedBody(m_tracedBody[m_lastTraced == CURLINFO_DATA_OUT ? 0 : 1]);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    m_traceText.append("* took ").append(std::to_string(took.count())).append(" ms");
    if (done != CURLE_OK && done != CURLE_ABORTED_BY_CALLBACK)
      m_traceText.append(": ").append(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(done));
    m_traceText.push_back('\n');
  }
  return done;
}

void HttpConnector::EndTracedBody(std::size_t bytes) {
  if (m_lastTraced != CURLINFO_DATA_OUT && m_lastTraced != CURLINFO_DATA_IN) return;
  if (!m_traceText.empty() && m_traceText.back() != '\n') m_traceText.push_back('\n');
  if (bytes > kMaxTracedBodyBytes)
    m_traceText.append("[body of ")
        .append(std::to_string(bytes))
        .append(" bytes, the first ")
        .append(std::to_string(kMaxTracedBodyBytes))
        .append(" shown]\n");
}

int HttpConnector::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* connector) {
  auto* self = static_cast<HttpConnector*>(connector);
  if (type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_OUT && type != CURLINFO_HEADER_IN &&
      type != CURLINFO_DATA_IN)
    return 0;
  std::string& trace = self->m_traceText;
  if (type != self->m_lastTraced) {
    self->EndTracedBody(self->m_tracedBody[self->m_lastTraced == CURLINFO_DATA_OUT ? 0 : 1]);
    self->m_lastTraced = type;
  }
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN) {
    AppendLines(trace, type == CURLINFO_HEADER_OUT ? "> " : "< ", text);
    return 0;
  }
  std::size_t& bytes = self->m_tracedBody[type == CURLINFO_DATA_OUT ? 0 : 1];
  if (bytes < kMaxTracedBodyBytes) trace.append(text.substr(0, kMaxTracedBodyBytes - bytes));
  bytes += size;
  return 0;
}

HRESULT HttpConnector::raw_Prepare() {
  return Guarded([&] {
    // A stream that someone else still holds is left to them as it is; one that only the
    // connector holds is emptied and keeps its room for this request.
    for (IByteStreamPtr* stream : {std::addressof(m_request), std::addressof(m_response)}) {
      if (Stream(*stream).OnlyHeldByCaller())
        (*stream)->Clear();
      else
        stream->Attach(MemoryStream::Create());
    }
    m_messageBegun = false;
    m_notAnAnswer = false;
    return S_OK;
  });
}

HRESULT HttpConnector::raw_Connect() {
  return Guarded([&]() -> HRESULT {
    m_connectedUrl.clear();
    m_errorText.clear();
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
    const CURLcode reached = Perform(("Connect " + url).c_str());
    curl_easy_setopt(m_curl, CURLOPT_PREREQFUNCTION, nullptr);
    if (reached != CURLE_ABORTED_BY_CALLBACK && reached != CURLE_OK) {
      m_errorText = m_errorBuffer;
      return StatusOf(reached);
    }
    m_errorText.clear();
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
  m_notAnAnswer = false;
  m_errorText.clear();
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

  const CURLcode done = Perform(m_trace ? ("POST " + m_connectedUrl).c_str() : "");
  // The body belongs to this request's stream, which the next Prepare replaces.
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
  m_errorText = done == CURLE_OK ? "" : m_errorBuffer;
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
  // The service answers a fault with 500, but so does an error page of a server in front of
  // it or a service that broke: the exchange is complete, yet only a fault is an answer.
  m_notAnAnswer = !HoldsSoapFault(m_response.GetInterfacePtr());
  return S_OK;
}

size_t HttpConnector::OnBody(char* data, size_t size, size_t count, void* connector) {
  auto* self = static_cast<HttpConnector*>(connector);
  const size_t bytes = size * count;
  // A body without a Content-Length is only stopped here; returning short fails the transfer.
  if (bytes > kMaxResponseBytes - self->m_bodyBytes) {
    self->m_overCap = true;
    return 0;
  }
  MemoryStream& response = Stream(self->m_response);
  // The answer's announced length is its room, so that the body is copied in once.
  if (self->m_bodyBytes == 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(self->m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        static_cast<std::size_t>(length) <= kMaxResponseBytes)
      response.Reserve(static_cast<std::size_t>(length));
  }
  if (FAILED(response.Write(data, static_cast<ULONG>(bytes)))) return 0;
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
