#include "MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace soap {

IByteStream* MemoryStream::Create() { return new MemoryStream; }

HRESULT MemoryStream::Write(const void* data, ULONG size) {
  if (size == 0) return S_OK;
  if (!data) return E_POINTER;
  try {
    m_bytes.Append(std::string_view(static_cast<const char*>(data), size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MemoryStream::Read(void* buffer, ULONG size, ULONG* read) {
  if (!read || (!buffer && size != 0)) return E_POINTER;
  const std::size_t count = std::min<std::size_t>(size, m_bytes.Size() - m_readPosition);
  if (count != 0) std::memcpy(buffer, m_bytes.Data() + m_readPosition, count);
  m_readPosition += count;
  *read = static_cast<ULONG>(count);
  return count < size ? S_FALSE : S_OK;
}

HRESULT MemoryStream::View(const char** data, ULONG* size) {
  if (!data || !size) return E_POINTER;
  // The connector caps what it puts here far below 4 GiB; refuse rather than truncate.
  if (m_bytes.Size() > 0xFFFFFFFFu) return E_FAIL;
  // Never null, even before the first byte: a null body means something else to libcurl.
  *data = m_bytes.Data() ? m_bytes.Data() : "";
  *size = static_cast<ULONG>(m_bytes.Size());
  return S_OK;
}

HRESULT MemoryStream::Clear() {
  // The room stays: the next request's bytes, of about the same size, land in pages the
  // process has already touched instead of fresh ones from the system.
  m_bytes.Clear();
  m_readPosition = 0;
  return S_OK;
}

bool MemoryStream::Reserve(std::size_t size) noexcept {
  try {
    m_bytes.Reserve(size);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool MemoryStream::OnlyHeldByCaller() noexcept {
  AddRef();
  return Release() == 1;
}

bool MemoryStream::Take(RequestText& text) noexcept {
  if (m_bytes.Size() != 0) return false;
  m_bytes.Swap(text);
  return true;
}

}  // namespace soap
