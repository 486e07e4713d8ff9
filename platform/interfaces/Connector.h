// The connector: carries one HTTP exchange per request with the service endpoint.
// Raw operations return a status; the wrappers below them throw _com_error(status, IID)
// for a failing one. Out-references are owned by the caller, who releases them.
#pragma once

#include "ByteStream.h"
#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"

struct IConnector : IDispatch {
  static constexpr IID kIID = IID_IConnector;

  // Slot 7: the stream the serializer writes the request into.
  virtual HRESULT raw_RequestStream(IByteStream** stream) = 0;
  // Slot 8: the stream the reader loads the response from.
  virtual HRESULT raw_ResponseStream(IByteStream** stream) = 0;
  // Slot 9: reads a property into *value (VariantClear'ed first by the callee).
  virtual HRESULT raw_GetProperty(BSTR name, VARIANT* value) = 0;
  // Slot 10: "EndPointURL" (text), "SoapAction" (text), "Timeout" and "ConnectTimeout"
  // (milliseconds); E_INVALIDARG for another name or a value of the wrong type.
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
  // Slot 16: starts a request; after "SoapAction".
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
