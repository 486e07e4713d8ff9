#include "HttpConnector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "ComTypes.h"
#include "CurlStatus.h"
#include "Endpoint.h"
#include "Guarded.h"
#include "HttpFailureText.h"
#include "MemoryStream.h"
#include "SessionTicket.h"
#include "TransportFailureText.h"
#include "Utf.h"
#include "XmlReader.h"

namespace soap {

namespace {

void InitCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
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

// What the probe waits for a session ticket beyond two connect times.
constexpr long kTicketWaitMs = 5;

// The connector's streams are the ones it made.
MemoryStream& Stream(const IByteStreamPtr& stream) { return *static_cast<MemoryStream*>(stream.GetInterfacePtr()); }

}  // namespace

IConnector* HttpConnector::Create() {
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  CURLSH* share = curl_share_init();
  if (!curl || !share) {
    curl_easy_cleanup(curl);
    curl_share_cleanup(share);
    return nullptr;
  }
  try {
    return new HttpConnector(curl, share);
  } catch (...) {
    curl_easy_cleanup(curl);
    curl_share_cleanup(share);
    throw;
  }
}

HttpConnector::HttpConnector(CURL* curl, CURLSH* share)
    : m_curl(curl), m_share(share), m_postOptions(curl), m_capture(curl), m_tls(curl) {
  m_request.Attach(MemoryStream::Create());
  m_response.Attach(MemoryStream::Create());
  curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_easy_setopt(m_curl, CURLOPT_SHARE, m_share);
  m_sendOnce.Watch(m_curl);
  curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &ResponseCapture::OnBody);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_capture);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &ResponseCapture::OnHeader);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_capture);
  // Stops a body with a Content-Length over the cap before it arrives; the capture stops the rest.
  curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ResponseCapture::kMaxBodyBytes));
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
  curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &WireTrace::OnDebug);
  curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, &m_trace);
  // One function for both users of the TLS context: a second one set would replace the first.
  curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &HttpConnector::OnSslContext);
  curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, this);
  m_peer.TraceTo(&m_trace);
}

HttpConnector::~HttpConnector() {
  curl_easy_cleanup(m_curl);
  curl_share_cleanup(m_share);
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
  if (Is(property, kPropertySslVerify) || Is(property, kPropertyTrace)) {
    value->vt = VT_BOOL;
    value->boolVal = (Is(property, kPropertyTrace) ? m_trace.Enabled() : m_tls.Verify()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  const bool traceText = Is(property, kPropertyTraceText);
  const std::string* text = Is(property, kPropertyEndPointUrl)  ? &m_endPointUrl
                            : Is(property, kPropertySoapAction) ? &m_soapAction.Text()
                            : Is(property, kPropertyCaFile)     ? &m_tls.CaFile()
                            : Is(property, kPropertyErrorText)  ? &m_errorText
                            : traceText                         ? &m_trace.Text()
                                                                : nullptr;
  if (text) {
    value->bstrVal = Utf8ToBstr(*text);
    if (!value->bstrVal) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    if (traceText) m_trace.Clear();
    return S_OK;
  }
  if (Is(property, kPropertyErrorStatus)) {
    value->vt = VT_I4;
    value->lVal = m_errorStatus;
    return S_OK;
  }
  const long* milliseconds = Is(property, kPropertyTimeout)          ? &m_timeoutMs
                             : Is(property, kPropertyConnectTimeout) ? &m_connectTimeoutMs
                             : Is(property, kPropertyHttpStatus)     ? &m_httpStatus
                                                                     : nullptr;
  if (!milliseconds) return E_INVALIDARG;
  value->vt = VT_I4;
  value->lVal = static_cast<LONG>(*milliseconds);
  return S_OK;
}

HRESULT HttpConnector::raw_SetProperty(BSTR name, const VARIANT& value) {
  return Guarded([&]() -> HRESULT {
    const std::u16string_view property = BstrView(name);
    if (Is(property, kPropertySoapAction))
      return value.vt == VT_BSTR ? m_soapAction.Set(BstrView(value.bstrVal)) : E_INVALIDARG;
    if (Is(property, kPropertyEndPointUrl)) {
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      // A new endpoint has to be checked and reached again before a request goes there.
      m_endPointUrl = BstrToUtf8(value.bstrVal);
      m_connectedUrl.clear();
      return S_OK;
    }
    if (Is(property, kPropertyTimeout) || Is(property, kPropertyConnectTimeout)) {
      if (value.vt != VT_I4 || value.lVal <= 0) return E_INVALIDARG;
      (Is(property, kPropertyTimeout) ? m_timeoutMs : m_connectTimeoutMs) = value.lVal;
      return S_OK;
    }
    if (Is(property, kPropertyCaFile)) {
      if (value.vt != VT_BSTR) return E_INVALIDARG;
      return m_tls.SetCaFile(BstrToUtf8(value.bstrVal));
    }
    if (Is(property, kPropertySslVerify) || Is(property, kPropertyTrace)) return SetBoolProperty(property, value);
    return E_INVALIDARG;
  });
}

HRESULT HttpConnector::SetBoolProperty(std::u16string_view property, const VARIANT& value) {
  if (value.vt != VT_BOOL || (value.boolVal != VARIANT_TRUE && value.boolVal != VARIANT_FALSE)) return E_INVALIDARG;
  const bool on = value.boolVal == VARIANT_TRUE;
  if (Is(property, kPropertySslVerify)) {
    m_tls.SetVerify(on);
  } else {
    // libcurl calls the debug function only while it is verbose.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, on ? 1L : 0L);
    m_trace.Enable(on);
  }
  return S_OK;
}

CURLcode HttpConnector::Perform(CURL* curl, std::string_view what) {
  m_errorBuffer[0] = '\0';
  m_tls.BeginTransfer();
  m_peer.Clear();
  m_trace.Begin(what);
  const CURLcode done = curl_easy_perform(curl);
  if (done != CURLE_OK && !m_tls.Failure().empty())
    std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s", m_tls.Failure().c_str());
  const bool failed = done != CURLE_OK && done != CURLE_ABORTED_BY_CALLBACK;
  m_trace.End(failed ? (m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(done)) : nullptr);
  return done;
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
    m_errorStatus = S_OK;
    m_httpStatus = 0;
    std::string url;
    HRESULT hr = CheckEndpoint(m_endPointUrl, url);
    if (FAILED(hr)) return hr;
    // The next POST sets the endpoint and its options on the handle again.
    m_postOptions.Reset();
    const CURLcode reached = Probe(url);
    if (reached != CURLE_OK) {
      m_errorText = FailureText(reached, url);
      m_errorStatus = StatusOf(reached);
      return m_errorStatus;
    }
    m_errorText.clear();
    m_connectedUrl = std::move(url);
    return S_OK;
  });
}

// The probe connects (and for https completes the handshake, certificate checked) and sends
// nothing, so a dead endpoint fails here, once, and the service sees nothing. It runs on a
// copy of the handle, which has all of its settings and shares its TLS sessions: libcurl
// keeps a connection made to connect only out of reuse, so the first POST connects again,
// and resumes the probe's session instead of making a full handshake of its own.
CURLcode HttpConnector::Probe(const std::string& url) {
  CURL* probe = curl_easy_duphandle(m_curl);
  if (!probe) return CURLE_OUT_OF_MEMORY;
  curl_easy_setopt(probe, CURLOPT_SHARE, m_share);
  curl_easy_setopt(probe, CURLOPT_URL, url.c_str());
  curl_easy_setopt(probe, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(probe, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(probe, CURLOPT_PREREQFUNCTION, nullptr);
  curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
  curl_easy_setopt(probe, CURLOPT_TIMEOUT_MS, m_connectTimeoutMs);
  // Nothing is answered before a request, but the capture is never left without a stream.
  m_capture.Begin(Stream(m_response));
  const CURLcode reached = Perform(probe, "Connect " + url);
  if (reached == CURLE_OK) {
    // The ticket follows the handshake by about a round trip, which the TCP connect measured.
    curl_off_t connectUs = 0;
    curl_easy_getinfo(probe, CURLINFO_CONNECT_TIME_T, &connectUs);
    AwaitSessionTicket(probe,
                       std::min<long>(m_connectTimeoutMs, kTicketWaitMs + 2 * static_cast<long>(connectUs / 1000)));
  }
  curl_easy_cleanup(probe);
  return reached;
}

HRESULT HttpConnector::raw_BeginMessage() {
  if (m_soapAction.Text().empty()) return SOAP_E_UNEXPECTED;
  m_messageBegun = true;
  return S_OK;
}

HRESULT HttpConnector::raw_EndMessage() {
  if (!m_messageBegun || m_connectedUrl.empty()) return SOAP_E_UNEXPECTED;
  m_messageBegun = false;
  m_notAnAnswer = false;
  m_errorText.clear();
  m_httpStatus = 0;
  HRESULT hr = Guarded([&] { return Post(); });
  m_errorStatus = FAILED(hr) ? hr : S_OK;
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
  m_postOptions.Apply(m_connectedUrl, m_connectTimeoutMs, m_timeoutMs, m_headers.List());
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  m_sendOnce.Begin();
  m_response->Clear();
  m_capture.Begin(Stream(m_response));

  const CURLcode done = Perform(m_curl, m_trace.Enabled() ? "POST " + m_connectedUrl : std::string());
  // The body belongs to this request's stream, which the next Prepare replaces.
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
  m_errorText = done == CURLE_OK       ? ""
                : m_sendOnce.Refused() ? "the connection closed after the request went out; it was not sent again"
                                       : FailureText(done, m_connectedUrl);
  if (m_sendOnce.Refused()) return SOAP_E_TRANSPORT;
  if (m_capture.OverCap()) return SOAP_E_RESPONSE_TOO_LARGE;
  if (done != CURLE_OK) return StatusOf(done);
  return AcceptAnswer();
}

CURLcode HttpConnector::OnSslContext(CURL*, void* sslContext, void* connector) {
  auto& self = *static_cast<HttpConnector*>(connector);
  const CURLcode trusted = self.m_tls.ApplyTo(sslContext);
  if (trusted != CURLE_OK) return trusted;
  self.m_peer.WatchHandshakes(sslContext);
  return CURLE_OK;
}

std::string HttpConnector::FailureText(CURLcode done, std::string_view url) const {
  return TransportFailureText(done, m_errorBuffer, url, m_peer, m_connectTimeoutMs);
}

HRESULT HttpConnector::UpdateHeaders() {
  if (m_headers.AreFor(m_soapAction.Text())) return S_OK;
  m_postOptions.Release(m_headers.List());
  return m_headers.Make(m_soapAction.Text());
}

HRESULT HttpConnector::AcceptAnswer() {
  long status = 0;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  m_httpStatus = status;
  if (status == 200) return S_OK;
  // The service answers a fault with 500, but so does an error page of a server in front of
  // it or a service that broke: the exchange is complete, yet only a fault is an answer.
  if (status == 500) m_notAnAnswer = !HoldsSoapFault(m_response.GetInterfacePtr());
  if (status != 500 || m_notAnAnswer) {
    const char* body = nullptr;
    ULONG size = 0;
    if (FAILED(m_response->View(&body, &size))) size = 0;
    const char* type = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type);
    m_errorText = HttpFailureText(m_capture.StatusLine(), status, type ? type : "", std::string_view(body, size));
  }
  return status == 500 ? S_OK : SOAP_E_HTTP_STATUS;
}

}  // namespace soap
