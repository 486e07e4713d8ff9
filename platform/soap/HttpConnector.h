// The connector: one HTTP POST per request to the endpoint, over libcurl. One easy handle
// lives as long as the connector, so all requests of a client share one kept-alive TCP
// connection (Connect's probe of the host uses a connection of its own, closed at once).
//
// It has every property of Connector.h. A non-positive time, or an action with a control
// character, a quote or a backslash is E_INVALIDARG too. Failures of Connect and EndMessage
// are the SOAP_E_* statuses of com/ComTypes.h: SOAP_E_CONNECT_FAILED for a host that cannot
// be reached. The error text is libcurl's message with what the handshake showed and the
// cure where known (TransportFailureText.h), or for an answer of another status the status
// and the first line of its body (HttpFailureText.h); the trace is what went over the wire,
// with the time each exchange took.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "ComObject.h"
#include "Connector.h"
#include "PeerCertificate.h"
#include "PostOptionCache.h"
#include "ResponseCapture.h"
#include "SendOnce.h"
#include "SoapAction.h"
#include "SoapHeaders.h"
#include "TlsTrust.h"
#include "WireTrace.h"

namespace soap {

class HttpConnector final : public ComObject<HttpConnector, IConnector> {
 public:
  // A new connector with one reference, the caller's; nullptr when libcurl cannot make a
  // handle. Throws std::bad_alloc.
  static IConnector* Create();

  // Each hands out a new reference to the stream of the current request. The response
  // stream is SOAP_E_HTTP_STATUS, and none, after an HTTP 500 whose body is no SOAP fault.
  HRESULT raw_RequestStream(IByteStream** stream) override;
  HRESULT raw_ResponseStream(IByteStream** stream) override;
  HRESULT raw_GetProperty(BSTR name, VARIANT* value) override;
  HRESULT raw_SetProperty(BSTR name, const VARIANT& value) override;
  // Fresh empty request and response streams; the properties stay.
  HRESULT raw_Prepare() override;
  // SOAP_E_UNEXPECTED without begin message or before Connect; then the POST: accepts
  // HTTP 200 and HTTP 500 (whose body the response stream judges); SOAP_E_HTTP_STATUS for
  // any other status, SOAP_E_TIMEOUT, SOAP_E_TRANSPORT, SOAP_E_RESPONSE_TOO_LARGE,
  // SOAP_E_TLS. The response stream holds the body on success and is empty after a failure.
  HRESULT raw_EndMessage() override;
  // E_INVALIDARG for an endpoint that is not an http or https URL with a host; then
  // reaches the host within the connect timeout (TLS handshake included for https, and a
  // short wait for the session ticket that lets the first request's connection resume it).
  HRESULT raw_Connect() override;
  // SOAP_E_UNEXPECTED when no action is set.
  HRESULT raw_BeginMessage() override;

 private:
  friend class ComObject<HttpConnector, IConnector>;

  // Takes over both; share holds the TLS sessions of the handle and of Connect's probe.
  HttpConnector(CURL* curl, CURLSH* share);
  ~HttpConnector();

  HRESULT SetBoolProperty(std::u16string_view property, const VARIANT& value);
  // The request headers for the action: made again only when the action has changed.
  HRESULT UpdateHeaders();
  HRESULT Post();
  HRESULT AcceptAnswer();
  // Runs the handle as set; the error text and the trace follow what happened. what names
  // the exchange in the trace.
  CURLcode Perform(CURL* curl, std::string_view what);
  // Connect's probe of the endpoint as checked.
  CURLcode Probe(const std::string& url);
  // The error text of a transfer that ended in done, to url.
  std::string FailureText(CURLcode done, std::string_view url) const;
  // libcurl's SSL context function of the handle and of the probe's copy: the CA file's
  // store and the recorder of the device's certificate on every TLS connection.
  static CURLcode OnSslContext(CURL* curl, void* sslContext, void* connector);

  CURL* m_curl;     // owned
  CURLSH* m_share;  // owned; cleaned up after m_curl, which uses it
  IByteStreamPtr m_request;
  IByteStreamPtr m_response;
  std::string m_endPointUrl;   // UTF-8, as set
  std::string m_connectedUrl;  // the endpoint as Connect checked it; empty before
  SoapAction m_soapAction;
  long m_timeoutMs = 30000;
  long m_connectTimeoutMs = 5000;
  bool m_messageBegun = false;
  // The last exchange ended in an HTTP 500 whose body is no SOAP fault.
  bool m_notAnAnswer = false;
  SoapHeaders m_headers;
  PostOptionCache m_postOptions;
  ResponseCapture m_capture;
  SendOnce m_sendOnce;
  TlsTrust m_tls;
  PeerCertificate m_peer;
  char m_errorBuffer[CURL_ERROR_SIZE] = {};
  std::string m_errorText;
  HRESULT m_errorStatus = S_OK;
  long m_httpStatus = 0;
  WireTrace m_trace;
};

}  // namespace soap
