// The reader: parses a response and hands out its fault and result elements.
// Raw operations return a status; the wrappers throw _com_error(status, IID) for a failing one.
// Out-references are owned by the caller, who releases them.
#pragma once

#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"
#include "XmlNode.h"

struct IReader : IDispatch {
  static constexpr IID kIID = IID_IReader;

  // Slot 7: parses the stream held by source (VT_UNKNOWN). A failing status when it is not
  // well-formed XML or not a SOAP envelope with a body; *loaded tells the same as a boolean.
  virtual HRESULT raw_Load(const VARIANT& source, BSTR baseUrl, VARIANT_BOOL* loaded) = 0;
  virtual HRESULT raw_Reserved8() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved9() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved10() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved11() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved12() { return E_NOTIMPL; }
  // Slot 13: the Fault element of the body, or nullptr with S_OK when there is none.
  virtual HRESULT raw_Fault(IXMLDOMNode** fault) = 0;
  virtual HRESULT raw_Reserved14() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved15() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved16() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved17() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved18() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved19() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved20() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved21() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved22() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved23() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved24() { return E_NOTIMPL; }
  // Slot 25: the result element (first child element of the body's first child element),
  // or nullptr with S_OK when there is none.
  virtual HRESULT raw_ResultNode(IXMLDOMNode** node) = 0;

  // Throwing wrappers, in slot order.
  VARIANT_BOOL Load(const _variant_t& source, const _bstr_t& baseUrl) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ThrowIfFailed(raw_Load(source, baseUrl, &loaded), kIID);
    return loaded;
  }
  IXMLDOMNodePtr Fault() { return Out(&IReader::raw_Fault); }
  IXMLDOMNodePtr ResultNode() { return Out(&IReader::raw_ResultNode); }

 protected:
  ~IReader() = default;

 private:
  IXMLDOMNodePtr Out(HRESULT (IReader::*op)(IXMLDOMNode**)) {
    IXMLDOMNode* raw = nullptr;
    ThrowIfFailed((this->*op)(&raw), kIID);
    IXMLDOMNodePtr node;
    node.Attach(raw);
    return node;
  }
};

using IReaderPtr = _com_ptr_t<IReader>;
