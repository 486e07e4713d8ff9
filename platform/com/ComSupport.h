// Owning wrappers over BSTR, VARIANT and interface references, and the exception that
// carries a failing status. Every wrapper that cannot allocate throws _com_error(E_OUTOFMEMORY).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Bstr.h"
#include "Variant.h"

// A failing status, with the IID of the interface whose call failed (GUID_NULL when the
// failure is not a component's).
class _com_error {
 public:
  explicit _com_error(HRESULT hr, const IID& iid = GUID_NULL) noexcept : m_hr(hr), m_iid(iid) {}
  HRESULT Error() const noexcept { return m_hr; }
  const IID& Iid() const noexcept { return m_iid; }
  // "E_POINTER (0x80004003)", or the hex value alone for a status without a name.
  std::string ErrorMessage() const;

 private:
  HRESULT m_hr;
  IID m_iid;
};

[[noreturn]] void _com_issue_error(HRESULT hr, const IID& iid = GUID_NULL);

// Throws _com_error(hr, iid) when hr is a failure.
inline void ThrowIfFailed(HRESULT hr, const IID& iid) {
  if (FAILED(hr)) _com_issue_error(hr, iid);
}

// A BSTR owned by the wrapper. Built from 8-bit text it converts with the ANSI code page.
class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const char* ansi);       // NOLINT(google-explicit-constructor): texts convert freely
  _bstr_t(std::string_view ansi);  // NOLINT(google-explicit-constructor)
  _bstr_t(const OLECHAR* wide);    // NOLINT(google-explicit-constructor)
  // Takes over bstr when copy is false, else copies it.
  _bstr_t(BSTR bstr, bool copy);
  _bstr_t(const _bstr_t& other);
  _bstr_t(_bstr_t&& other) noexcept : m_bstr(std::exchange(other.m_bstr, nullptr)) {}
  _bstr_t& operator=(_bstr_t other) noexcept {
    std::swap(m_bstr, other.m_bstr);
    return *this;
  }
  ~_bstr_t() { SysFreeString(m_bstr); }

  BSTR GetBSTR() const noexcept { return m_bstr; }
  operator BSTR() const noexcept { return m_bstr; }  // NOLINT(google-explicit-constructor)
  unsigned length() const noexcept { return SysStringLen(m_bstr); }
  // The text in the ANSI code page; a null BSTR gives "".
  std::string Ansi() const;
  // Frees the current string and returns the address to receive a new one.
  BSTR* GetAddress() noexcept;
  BSTR Detach() noexcept { return std::exchange(m_bstr, nullptr); }

 private:
  BSTR m_bstr = nullptr;
};

// A VARIANT owned by the wrapper.
class _variant_t : public VARIANT {
 public:
  _variant_t() noexcept { VariantInit(this); }
  _variant_t(const _bstr_t& text);  // NOLINT(google-explicit-constructor): VT_BSTR copy
  _variant_t(const char* ansi);     // NOLINT(google-explicit-constructor): VT_BSTR
  // VT_UNKNOWN, adding one reference to unk.
  _variant_t(IUnknown* unk) noexcept;  // NOLINT(google-explicit-constructor)
  _variant_t(long value) noexcept;     // NOLINT(google-explicit-constructor): VT_I4
  _variant_t(const _variant_t& other);
  _variant_t& operator=(const _variant_t& other);
  ~_variant_t() { VariantClear(this); }

  // Clears the value; a failing clear throws its status.
  void Clear();
};

// An interface reference that holds exactly one reference while it is not null.
// operator-> throws _com_error(E_POINTER) on a null reference, which is what makes a call
// through a component that could not be created fail like a failing call.
template <class I>
class _com_ptr_t {
 public:
  _com_ptr_t() noexcept = default;
  _com_ptr_t(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Adds a reference to p.
  explicit _com_ptr_t(I* p) noexcept : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.m_p) {}
  _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  _com_ptr_t& operator=(_com_ptr_t other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~_com_ptr_t() { Release(); }

  // Takes over a reference the caller already owns.
  void Attach(I* p) noexcept {
    Release();
    m_p = p;
  }
  I* Detach() noexcept { return std::exchange(m_p, nullptr); }
  // Drops the reference, if any, and becomes null.
  void Release() noexcept {
    if (I* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // Replaces the reference with what QueryInterface on unk finds for I::kIID.
  HRESULT QueryFrom(IUnknown* unk) noexcept {
    Release();
    if (!unk) return E_POINTER;
    return unk->QueryInterface(I::kIID, reinterpret_cast<void**>(&m_p));
  }

  I* GetInterfacePtr() const noexcept { return m_p; }
  I* operator->() const {
    if (!m_p) _com_issue_error(E_POINTER);
    return m_p;
  }
  // For out-arguments: releases the current reference first.
  I** operator&() noexcept {
    Release();
    return &m_p;
  }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  friend bool operator==(const _com_ptr_t& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

 private:
  I* m_p = nullptr;
};
