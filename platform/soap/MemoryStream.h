// The byte stream between the components: the bytes in memory and a read position.
#pragma once

#include <cstddef>

#include "ByteStream.h"
#include "ComObject.h"
#include "RequestText.h"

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
  // What Write of the bytes of text would leave, but without copying them, while the stream
  // holds no bytes: they become the stream's, and text gets the stream's room, empty. False,
  // with nothing changed, when the stream holds bytes already.
  bool Take(RequestText& text) noexcept;

  // The most room that Clear keeps: a larger answer's is given back.
  static constexpr std::size_t kKeptBytes = RequestText::kKeptCapacity;

 private:
  friend class ComObject<MemoryStream, IByteStream>;

  MemoryStream() = default;
  ~MemoryStream() = default;

  RequestText m_bytes;
  std::size_t m_readPosition = 0;
};

}  // namespace soap
