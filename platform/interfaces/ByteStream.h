// A stream of bytes: the connector's request stream, which the serializer fills, and its
// response stream, which the reader loads.
#pragma once

#include "ComSupport.h"
#include "ComponentIds.h"
#include "Unknown.h"

struct IByteStream : IUnknown {
  static constexpr IID kIID = IID_IByteStream;

  // Appends size bytes. E_POINTER for null data with a non-zero size.
  virtual HRESULT Write(const void* data, ULONG size) = 0;
  // Copies up to size bytes from the read position on and stores how many in *read;
  // S_FALSE once the end is reached.
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  // All bytes written so far, without moving the read position. The view is valid until
  // the next Write or Clear.
  virtual HRESULT View(const char** data, ULONG* size) = 0;
  // Empties the stream and puts the read position at its start.
  virtual HRESULT Clear() = 0;

 protected:
  ~IByteStream() = default;
};

using IByteStreamPtr = _com_ptr_t<IByteStream>;
