// The XML node of a parsed response. Only its text is read by the client.
#pragma once

#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"

struct IXMLDOMNode : IDispatch {
  static constexpr IID kIID = IID_IXMLDOMNode;

  // Slots 7 to 24: navigation and editing of the tree, which this platform does not offer.
  virtual HRESULT raw_Reserved7() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved8() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved9() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved10() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved11() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved12() { return E_NOTIMPL; }
  virtual HRESULT raw_Reserved13() { return E_NOTIMPL; }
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
  // Slot 25: the first child element whose name without its prefix is localName, or nullptr
  // with S_OK when there is none.
  virtual HRESULT raw_ChildElement(BSTR localName, IXMLDOMNode** child) {
    (void)localName;
    (void)child;
    return E_NOTIMPL;
  }
  // Slot 26: the node's whole text content, a new BSTR that the caller frees.
  virtual HRESULT raw_get_text(BSTR* text) = 0;

  // Throwing wrappers.
  _com_ptr_t<IXMLDOMNode> ChildElement(const _bstr_t& localName) {
    IXMLDOMNode* raw = nullptr;
    ThrowIfFailed(raw_ChildElement(localName, &raw), kIID);
    _com_ptr_t<IXMLDOMNode> child;
    child.Attach(raw);
    return child;
  }
  _bstr_t Gettext() {
    BSTR text = nullptr;
    ThrowIfFailed(raw_get_text(&text), kIID);
    return _bstr_t(text, false);
  }

 protected:
  ~IXMLDOMNode() = default;
};

using IXMLDOMNodePtr = _com_ptr_t<IXMLDOMNode>;
