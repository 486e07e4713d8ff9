// The serializer: writes the request envelope into the connector's request stream.
// Raw operations return a status; the wrappers throw _com_error(status, IID) for a failing one.
#pragma once

#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"

struct ISerializer : IDispatch {
  static constexpr IID kIID = IID_ISerializer;

  // Slot 7: the stream to write into, as a VT_UNKNOWN; the serializer keeps a reference
  // until the next Prepare.
  virtual HRESULT raw_Init(const VARIANT& stream) = 0;
  // Slot 8: envelope prefix, encoding style ("STANDARD" or "NONE"), character encoding
  // (empty: UTF-8).
  virtual HRESULT raw_BeginEnvelope(BSTR prefix, BSTR encodingStyle, BSTR encoding) = 0;
  // Slot 9: closes the envelope and puts the document into the stream.
  virtual HRESULT raw_EndEnvelope() = 0;
  virtual HRESULT raw_Reserved10() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved11() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved12() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved13() { return E_NOTIMPL; }
  // Slot 14.
  virtual HRESULT raw_BeginBody(BSTR encodingStyle) = 0;
  // Slot 15.
  virtual HRESULT raw_EndBody() = 0;
  // Slot 16: a child of the innermost open element.
  virtual HRESULT raw_BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) = 0;
  // Slot 17: closes the innermost open element.
  virtual HRESULT raw_EndElement() = 0;
  virtual HRESULT raw_Reserved18() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved19() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved20() { return E_NOTIMPL; }
  // Slot 21: text content of the innermost open element.
  virtual HRESULT raw_WriteText(BSTR text) = 0;
  virtual HRESULT raw_Reserved22() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved23() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved24() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved25() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved26() { return E_NOTIMPL; }
  // Slot 27: forgets any earlier request; before each request.
  virtual HRESULT raw_Prepare() = 0;

  // Throwing wrappers, in slot order.
  void Init(const _variant_t& stream) { ThrowIfFailed(raw_Init(stream), kIID); }
  void BeginEnvelope(const _bstr_t& prefix, const _bstr_t& encodingStyle, const _bstr_t& encoding) {
    ThrowIfFailed(raw_BeginEnvelope(prefix, encodingStyle, encoding), kIID);
  }
  void EndEnvelope() { ThrowIfFailed(raw_EndEnvelope(), kIID); }
  void BeginBody(const _bstr_t& encodingStyle) { ThrowIfFailed(raw_BeginBody(encodingStyle), kIID); }
  void EndBody() { ThrowIfFailed(raw_EndBody(), kIID); }
  void BeginElement(const _bstr_t& name, const _bstr_t& namespaceUri, const _bstr_t& encodingStyle,
                    const _bstr_t& prefix) {
    ThrowIfFailed(raw_BeginElement(name, namespaceUri, encodingStyle, prefix), kIID);
  }
  void EndElement() { ThrowIfFailed(raw_EndElement(), kIID); }
  void WriteText(const _bstr_t& text) { ThrowIfFailed(raw_WriteText(text), kIID); }
  void Prepare() { ThrowIfFailed(raw_Prepare(), kIID); }

 protected:
  ~ISerializer() = default;
};

using ISerializerPtr = _com_ptr_t<ISerializer>;
