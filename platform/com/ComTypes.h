// Basic types and status codes of the component runtime.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT MakeStatus(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeStatus(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeStatus(0x80004002u);
constexpr HRESULT E_POINTER = MakeStatus(0x80004003u);
constexpr HRESULT E_FAIL = MakeStatus(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeStatus(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeStatus(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeStatus(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeStatus(0x800401F0u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeStatus(0x80020005u);

// Statuses of the service operations.
constexpr HRESULT E_REQUEST_FAILED = MakeStatus(0x80006000u);
constexpr HRESULT E_SERVICE_FAULT = MakeStatus(0x80006001u);
constexpr HRESULT E_RESPONSE_FAILED = MakeStatus(0x80006002u);

// Statuses of the SOAP components beyond the runtime's own, so that a caller (or a test) can
// tell which step of an exchange failed. All are failures; the client maps any of them to
// the status of its request phase.

// A call out of order: a request before Connect, end message without begin message, a
// serializer end without its begin, a reader query before a successful load.
constexpr HRESULT SOAP_E_UNEXPECTED = MakeStatus(0x8000FFFFu);

// Connector: the host of the endpoint cannot be reached (refused, unknown, unroutable).
constexpr HRESULT SOAP_E_CONNECT_FAILED = MakeStatus(0x80006010u);
// Connector: the connect timeout or the exchange's timeout ran out.
constexpr HRESULT SOAP_E_TIMEOUT = MakeStatus(0x80006011u);
// Connector: the connection broke or the peer did not speak HTTP (reset, closed early, garbage).
constexpr HRESULT SOAP_E_TRANSPORT = MakeStatus(0x80006012u);
// Connector: an HTTP status other than 200 and 500, or a 500 whose body is no SOAP fault.
constexpr HRESULT SOAP_E_HTTP_STATUS = MakeStatus(0x80006013u);
// Connector: the response (headers or body) exceeds its cap.
constexpr HRESULT SOAP_E_RESPONSE_TOO_LARGE = MakeStatus(0x80006014u);
// Connector: TLS failed, the peer's certificate included.
constexpr HRESULT SOAP_E_TLS = MakeStatus(0x80006015u);

// Reader: the response is not well-formed XML.
constexpr HRESULT SOAP_E_NOT_XML = MakeStatus(0x80006020u);
// Reader: well-formed XML, but not a SOAP 1.1 envelope with a body.
constexpr HRESULT SOAP_E_NOT_ENVELOPE = MakeStatus(0x80006021u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Class contexts accepted by CoCreateInstance.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_SERVER_AND_HANDLER = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The name of a status ("E_POINTER", "SOAP_E_TIMEOUT"), or nullptr for one the runtime does
// not know.
const char* StatusName(HRESULT hr);
