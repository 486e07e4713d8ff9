// The byte stream between the components: the bytes in memory and a read position.
#pragma once

#include <cstddef>
#include <string>

#include "ByteStream.h"
#include "ComObject.h"

class MemoryStream final : public ComObject<MemoryStream, IByteStream> {
 public:
  // A new empty stream with one reference, the caller's. Throws std::bad_alloc.
  static IByteStream* Create();

  // E_OUTOFMEMORY when the bytes cannot be held.
  HRESULT Write(const void* data, ULONG size) override;
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT View(const char** data, ULONG* size) override;
  HRESULT Clear() override;

 private:
  friend class ComObject<MemoryStream, IByteStream>;

  MemoryStream() = default;
  ~MemoryStream() = default;

  std::string m_bytes;
  std::size_t m_readPosition = 0;
};
