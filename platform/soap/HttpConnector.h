// The connector: one HTTP POST per request to the endpoint, over libcurl. One easy handle
// lives as long as the connector, so all requests of a client share one kept-alive TCP
// connection (Connect's probe of the host uses a connection of its own, closed at once).
//
// Properties: "EndPointURL" and "SoapAction" (VT_BSTR), "Timeout" (the whole exchange,
// default 30000) and "ConnectTimeout" (default 5000), in milliseconds as a positive VT_I4.
// Another name, another type, a non-positive time, or an action with a control character
// a quote or a backslash is E_INVALIDARG. Failures of Connect and EndMessage are the SOAP_E_* statuses
// of com/ComTypes.h: SOAP_E_CONNECT_FAILED for a host that cannot be reached.
//
// For https: "CAFile" (VT_BSTR, "" by default) names a PEM file of certificates trusted
// besides the system's own store; "SSLVerify" (VT_BOOL, VARIANT_TRUE by default) turns the
// checks of the certificate and of the host name on or off. Both hold for the requests and
// for Connect's probe. "ErrorText" (VT_BSTR, read only) is libcurl's message for the last
// exchange or probe when it failed, "" when it succeeded or failed without one. "Trace"
// (VT_BOOL, off by default) records every exchange as it went over the wire, with the time
// it took; "TraceText" (VT_BSTR, read only) hands out what was recorded and clears it.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "ComObject.h"
#include "Connector.h"

class HttpConnector final : public ComObject<HttpConnector, IConnector> {
 public:
  // The most a response may hold: body, and separately its headers.
  static constexpr std::size_t kMaxResponseBytes = 16u << 20;
  static constexpr std::size_t kMaxHeaderBytes = 256u << 10;
  // The most of a body the trace shows; a longer one is cut there, with a note of its size.
  static constexpr std::size_t kMaxTracedBodyBytes = 64u << 10;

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
  // reaches the host within the connect timeout (TLS handshake included for https).
  HRESULT raw_Connect() override;
  // SOAP_E_UNEXPECTED when no "SoapAction" is set.
  HRESULT raw_BeginMessage() override;

 private:
  friend class ComObject<HttpConnector, IConnector>;

  explicit HttpConnector(CURL* curl);
  ~HttpConnector();

  HRESULT NewStreams();
  // The request headers for m_soapAction: made again only when the action has changed.
  HRESULT UpdateHeaders();
  HRESULT Post();
  HRESULT AcceptAnswer();
  static size_t OnBody(char* data, size_t size, size_t count, void* connector);
  static size_t OnHeader(char* data, size_t size, size_t count, void* connector);
  static int OnDebug(CURL* curl, curl_infotype type, char* data, size_t size, void* connector);
  HRESULT SetBoolProperty(std::u16string_view property, const VARIANT& value);
  // Runs the handle as set; ErrorText and the trace follow what happened. what names the
  // exchange in the trace.
  CURLcode Perform(const char* what);
  // The end of a body in the trace: its note when it was cut.
  void EndTracedBody(std::size_t bytes);

  CURL* m_curl;  // owned
  IByteStreamPtr m_request;
  IByteStreamPtr m_response;
  std::string m_endPointUrl;   // UTF-8, as set
  std::string m_connectedUrl;  // the endpoint as Connect checked it; empty before
  std::string m_soapAction;
  std::u16string m_soapActionWide;  // as set, to know the same action again
  curl_slist* m_headers = nullptr;  // owned; made for m_headersAction
  std::string m_headersAction;
  long m_timeoutMs = 30000;
  long m_connectTimeoutMs = 5000;
  bool m_messageBegun = false;
  // The last exchange ended in an HTTP 500 whose body is no SOAP fault.
  bool m_notAnAnswer = false;
  // What the handle holds for a POST: URL and method (false after Connect's probe), the
  // timeouts (connect, whole exchange) and the header list.
  bool m_postOptionsSet = false;
  long m_timeoutsSet[2] = {0, 0};
  curl_slist* m_headersSet = nullptr;
  // Of the exchange in progress.
  std::size_t m_bodyBytes = 0;
  std::size_t m_headerBytes = 0;
  bool m_overCap = false;
  // TLS: the file given (UTF-8) and the system's store as libcurl was built to find it.
  std::string m_caFile;
  std::string m_defaultCaInfo;
  std::string m_defaultCaPath;
  bool m_verify = true;
  char m_errorBuffer[CURL_ERROR_SIZE] = {};
  std::string m_errorText;
  // The trace: what was recorded, and of the exchange in progress the bytes of each body
  // (out, in) and what was last written.
  bool m_trace = false;
  std::string m_traceText;
  std::size_t m_tracedBody[2] = {0, 0};
  curl_infotype m_lastTraced = CURLINFO_TEXT;
};
