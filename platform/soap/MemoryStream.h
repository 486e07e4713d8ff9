// The byte stream between the components: the bytes in memory and a read position.
#pragma once

#include <cstddef>
#include <string>

#include "../ByteStream.h"
#include "../com/LiveObject.h"
#include "../com/RefCount.h"

class MemoryStream final : public IByteStream {
 public:
  // A new empty stream with one reference, the caller's. Throws std::bad_alloc.
  static IByteStream* Create();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return m_refs.Increment(); }
  ULONG Release() override;

  // E_OUTOFMEMORY when the bytes cannot be held.
  HRESULT Write(const void* data, ULONG size) override;
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT View(const char** data, ULONG* size) override;
  HRESULT Clear() override;

 private:
  MemoryStream() = default;
  ~MemoryStream() = default;

  RefCount m_refs;
  LiveObject m_live;
  std::string m_bytes;
  std::size_t m_readPosition = 0;
};
