// The connector: carries one HTTP exchange per request with the service endpoint.
// Raw operations return a status; the wrappers below them throw _com_error(status, IID)
// for a failing one. Out-references are owned by the caller, who releases them.
#pragma once

#include "ByteStream.h"
#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"

// The connector's properties, for GetProperty and SetProperty. Names are matched exactly,
// case included; another name is E_INVALIDARG, and so is a value of another type.
// VT_BSTR, "" by default: the service's URL, http or https; Connect checks and reaches it.
inline constexpr OLECHAR kPropertyEndPointUrl[] = u"EndPointURL";
// VT_BSTR, "" by default: the SOAPAction header of the requests; needed before BeginMessage.
inline constexpr OLECHAR kPropertySoapAction[] = u"SoapAction";
// VT_I4, 30000 by default: milliseconds, above 0, that a whole exchange may take.
inline constexpr OLECHAR kPropertyTimeout[] = u"Timeout";
// VT_I4, 5000 by default: milliseconds, above 0, that reaching the host may take.
inline constexpr OLECHAR kPropertyConnectTimeout[] = u"ConnectTimeout";
// VT_BSTR, "" by default: a PEM file of certificates trusted for https besides the system's.
inline constexpr OLECHAR kPropertyCaFile[] = u"CAFile";
// VT_BOOL, VARIANT_TRUE by default: whether https checks the certificate and the host name.
inline constexpr OLECHAR kPropertySslVerify[] = u"SSLVerify";
// VT_BSTR, read only: libcurl's reason the last exchange or Connect failed; "" without one.
inline constexpr OLECHAR kPropertyErrorText[] = u"ErrorText";
// VT_I4, read only: the status the last exchange or Connect failed with inside the connector
// (SOAP_E_CONNECT_FAILED, SOAP_E_TIMEOUT, ...); S_OK when it did not fail.
inline constexpr OLECHAR kPropertyErrorStatus[] = u"ErrorStatus";
// VT_I4, read only: the HTTP status of the last exchange's answer; 0 when none came.
inline constexpr OLECHAR kPropertyHttpStatus[] = u"HttpStatus";
// VT_BOOL, VARIANT_FALSE by default: whether every exchange is recorded as it went over the wire.
inline constexpr OLECHAR kPropertyTrace[] = u"Trace";
// VT_BSTR, read only: what the trace recorded since it was last read; reading it clears it.
inline constexpr OLECHAR kPropertyTraceText[] = u"TraceText";

struct IConnector : IDispatch {
  static constexpr IID kIID = IID_IConnector;

  // Slot 7: the stream the serializer writes the request into.
  virtual HRESULT raw_RequestStream(IByteStream** stream) = 0;
  // Slot 8: the stream the reader loads the response from.
  virtual HRESULT raw_ResponseStream(IByteStream** stream) = 0;
  // Slot 9: reads a property into *value (VariantClear'ed first by the callee).
  virtual HRESULT raw_GetProperty(BSTR name, VARIANT* value) = 0;
  // Slot 10: sets one of the kProperty names above that is not read only; E_INVALIDARG for
  // another name or a value of the wrong type.
  virtual HRESULT raw_SetProperty(BSTR name, const VARIANT& value) = 0;
  virtual HRESULT raw_Reserved11() { return E_NOTIMPL; }
  // Slot 12: first call of Connect and of every request.
  virtual HRESULT raw_Prepare() = 0;
  virtual HRESULT raw_Reserved13() { return E_NOTIMPL; }
  // Slot 14: sends the request stream and waits for the answer; on success the response
  // stream holds the response body.
  virtual HRESULT raw_EndMessage() = 0;
  // Slot 15: checks the endpoint and reaches its host.
  virtual HRESULT raw_Connect() = 0;
  // Slot 16: starts a request; after kPropertySoapAction.
  virtual HRESULT raw_BeginMessage() = 0;

  // Throwing wrappers, in slot order.
  IByteStreamPtr RequestStream() { return Out(&IConnector::raw_RequestStream); }
  IByteStreamPtr ResponseStream() { return Out(&IConnector::raw_ResponseStream); }
  _variant_t GetProperty(const _bstr_t& name) {
    _variant_t value;
    ThrowIfFailed(raw_GetProperty(name, &value), kIID);
    return value;
  }
  void SetProperty(const _bstr_t& name, const _variant_t& value) { ThrowIfFailed(raw_SetProperty(name, value), kIID); }
  void Prepare() { ThrowIfFailed(raw_Prepare(), kIID); }
  void EndMessage() { ThrowIfFailed(raw_EndMessage(), kIID); }
  HRESULT Connect() {
    HRESULT hr = raw_Connect();
    ThrowIfFailed(hr, kIID);
    return hr;
  }
  void BeginMessage() { ThrowIfFailed(raw_BeginMessage(), kIID); }

 protected:
  ~IConnector() = default;

 private:
  IByteStreamPtr Out(HRESULT (IConnector::*op)(IByteStream**)) {
    IByteStream* raw = nullptr;
    ThrowIfFailed((this->*op)(&raw), kIID);
    IByteStreamPtr stream;
    stream.Attach(raw);
    return stream;
  }
};

using IConnectorPtr = _com_ptr_t<IConnector>;
