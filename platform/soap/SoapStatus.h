// Statuses of the SOAP components beyond the runtime's own, so that a caller (or a test) can
// tell which step of an exchange failed. All are failures; the client maps any of them to
// the status of its request phase.
#pragma once

#include "../com/ComTypes.h"

// A call out of order: a request before Connect, end message without begin message, a
// serializer end without its begin, a reader query before a successful load.
constexpr HRESULT SOAP_E_UNEXPECTED = MakeStatus(0x8000FFFFu);

// Connector: the host of the endpoint cannot be reached (refused, unknown, unroutable).
constexpr HRESULT SOAP_E_CONNECT_FAILED = MakeStatus(0x80006010u);
// Connector: the connect timeout or the exchange's timeout ran out.
constexpr HRESULT SOAP_E_TIMEOUT = MakeStatus(0x80006011u);
// Connector: the connection broke or the peer did not speak HTTP (reset, closed early, garbage).
constexpr HRESULT SOAP_E_TRANSPORT = MakeStatus(0x80006012u);
// Connector: an HTTP status other than 200, or 500 without an XML body.
constexpr HRESULT SOAP_E_HTTP_STATUS = MakeStatus(0x80006013u);
// Connector: the response (headers or body) exceeds its cap.
constexpr HRESULT SOAP_E_RESPONSE_TOO_LARGE = MakeStatus(0x80006014u);
// Connector: TLS failed, the peer's certificate included.
constexpr HRESULT SOAP_E_TLS = MakeStatus(0x80006015u);

// Reader: the response is not well-formed XML.
constexpr HRESULT SOAP_E_NOT_XML = MakeStatus(0x80006020u);
// Reader: well-formed XML, but not a SOAP 1.1 envelope with a body.
constexpr HRESULT SOAP_E_NOT_ENVELOPE = MakeStatus(0x80006021u);

// The name of one of the statuses above ("SOAP_E_TIMEOUT"), or nullptr.
const char* SoapStatusName(HRESULT hr);
