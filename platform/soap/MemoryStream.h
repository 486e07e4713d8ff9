// The byte stream between the components: the bytes in memory and a read position.
#pragma once

#include <cstddef>
#include <string>

#include "ByteStream.h"
#include "ComObject.h"

namespace soap {

class MemoryStream final : public ComObject<MemoryStream, IByteStream> {
 public:
  // A new empty stream with one reference, the caller's. Throws std::bad_alloc.
  static IByteStream* Create();

  // E_OUTOFMEMORY when the bytes cannot be held.
  HRESULT Write(const void* data, ULONG size) override;
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT View(const char** data, ULONG* size) override;
  // Keeps the room of the bytes for the next ones, up to kKeptBytes.
  HRESULT Clear() override;

  // Makes room for size bytes in all, so that the writes up to there copy once. False when
  // the room cannot be had; the stream is unchanged then.
  bool Reserve(std::size_t size) noexcept;
  // Whether the caller's reference is the only one: no one else can see the stream change.
  bool OnlyHeldByCaller() noexcept;

  // The most room that Clear keeps: a larger answer's is given back.
  static constexpr std::size_t kKeptBytes = 32u << 20;

 private:
  friend class ComObject<MemoryStream, IByteStream>;

  MemoryStream() = default;
  ~MemoryStream() = default;

  std::string m_bytes;
  std::size_t m_readPosition = 0;
};

}  // namespace soap
