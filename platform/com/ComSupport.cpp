/*
 * Implements the owning wrappers' conversions and copies, turning a failed allocation or a failing
 * VARIANT call into a thrown _com_error. New strings come from AllocOrThrow, so a wrapper's string
 * is null only when it was given null, emptied or detached.
 */
#include "ComSupport.h"

#include <cstdio>

#include "CodePage.h"

std::string _com_error::ErrorMessage() const {
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(m_hr));
  const char* name = StatusName(m_hr);
  return name ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

void _com_issue_error(HRESULT hr, const IID& iid) { throw _com_error(hr, iid); }

namespace {
BSTR AllocOrThrow(const OLECHAR* text, std::size_t len) {
  BSTR bstr = SysAllocStringLen(text, static_cast<unsigned>(len));
  if (!bstr) _com_issue_error(E_OUTOFMEMORY);
  return bstr;
}
}  // namespace

_bstr_t::_bstr_t(std::string_view ansi) {
  // ASCII is the same in the code page and in UTF-16: such a text (nearly all a client
  // passes) is widened straight into the string, in the pass that finds it is ASCII.
  BSTR bstr = AllocOrThrow(nullptr, ansi.size());
  const char* const bytes = ansi.data();
  std::size_t i = 0;
  while (i < ansi.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
    bstr[i] = static_cast<OLECHAR>(bytes[i]);
    ++i;
  }
  if (i == ansi.size()) {
    m_bstr = bstr;
    return;
  }
  // A byte of 0x80 or above stopped the loop: the partly filled string is dropped and the whole
  // text goes through the code page.
  SysFreeString(bstr);
  std::u16string wide = AnsiToWide(ansi);
  m_bstr = AllocOrThrow(wide.data(), wide.size());
}

_bstr_t::_bstr_t(const char* ansi) {
  // Null leaves m_bstr null, while "" gets an allocated string of length 0.
  if (ansi) *this = _bstr_t(std::string_view(ansi));
}

_bstr_t::_bstr_t(const OLECHAR* wide) {
  if (wide) m_bstr = AllocOrThrow(wide, std::u16string_view(wide).size());
}

// A copy takes its length from the prefix, not from a terminator, so zero characters inside the
// text survive. Null stays null either way.
_bstr_t::_bstr_t(BSTR bstr, bool copy) {
  if (!copy)
    m_bstr = bstr;
  else if (bstr)
    m_bstr = AllocOrThrow(bstr, SysStringLen(bstr));
}

_bstr_t::_bstr_t(const _bstr_t& other) : _bstr_t(other.m_bstr, true) {}

std::string _bstr_t::Ansi() const { return WideToAnsi(std::u16string_view(m_bstr ? m_bstr : u"", length())); }

BSTR* _bstr_t::GetAddress() noexcept {
  // The member is null before its address goes out, so a callee that stores nothing leaves no
  // pointer to the freed string.
  SysFreeString(std::exchange(m_bstr, nullptr));
  return &m_bstr;
}

_variant_t::_variant_t(const _bstr_t& text) {
  VariantInit(this);
  _bstr_t copy(text);
  bstrVal = copy.Detach();
  // A null text becomes an allocated empty string, so a VT_BSTR built here does not hold null.
  if (!bstrVal) bstrVal = AllocOrThrow(u"", 0);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const char* ansi) : _variant_t(_bstr_t(ansi ? ansi : "")) {}

_variant_t::_variant_t(IUnknown* unk) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = unk;
  if (unk) unk->AddRef();
}

_variant_t::_variant_t(long value) noexcept {
  VariantInit(this);
  vt = VT_I4;
  lVal = static_cast<LONG>(value);
}

_variant_t::_variant_t(const _variant_t& other) {
  // VariantCopy clears its destination first, so the new object must already be a valid empty
  // VARIANT.
  VariantInit(this);
  ThrowIfFailed(VariantCopy(this, &other), GUID_NULL);
}

_variant_t& _variant_t::operator=(const _variant_t& other) {
  ThrowIfFailed(VariantCopy(this, &other), GUID_NULL);
  return *this;
}

void _variant_t::Clear() { ThrowIfFailed(VariantClear(this), GUID_NULL); }
