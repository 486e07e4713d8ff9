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
    m_bytes.append(static_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MemoryStream::Read(void* buffer, ULONG size, ULONG* read) {
  if (!read || (!buffer && size != 0)) return E_POINTER;
  const std::size_t count = std::min<std::size_t>(size, m_bytes.size() - m_readPosition);
  if (count != 0) std::memcpy(buffer, m_bytes.data() + m_readPosition, count);
  m_readPosition += count;
  *read = static_cast<ULONG>(count);
  return count < size ? S_FALSE : S_OK;
}

HRESULT MemoryStream::View(const char** data, ULONG* size) {
  if (!data || !size) return E_POINTER;
  // The connector caps what it puts here far below 4 GiB; refuse rather than truncate.
  if (m_bytes.size() > 0xFFFFFFFFu) return E_FAIL;
  *data = m_bytes.data();
  *size = static_cast<ULONG>(m_bytes.size());
  return S_OK;
}

HRESULT MemoryStream::Clear() {
  // The room stays: the next request's bytes, of about the same size, land in pages the
  // process has already touched instead of fresh ones from the system.
  if (m_bytes.capacity() > kKeptBytes) std::string().swap(m_bytes);
  m_bytes.clear();
  m_readPosition = 0;
  return S_OK;
}

bool MemoryStream::Reserve(std::size_t size) noexcept {
  try {
    m_bytes.reserve(size);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool MemoryStream::OnlyHeldByCaller() noexcept {
  AddRef();
  return Release() == 1;
}

}  // namespace soap
