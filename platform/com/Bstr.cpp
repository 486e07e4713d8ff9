#include "Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// The byte length is stored in the 4 bytes before the first character; the block starts
// 8 bytes earlier so that the characters stay aligned like any allocation.
constexpr std::size_t kHeader = 8;

std::uint32_t* LengthField(BSTR bstr) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(bstr) - sizeof(std::uint32_t));
}
}  // namespace

BSTR SysAllocStringLen(LPCOLESTR psz, unsigned len) {
  if (len > (std::numeric_limits<std::uint32_t>::max() - kHeader) / sizeof(OLECHAR) - 1) return nullptr;
  const std::size_t bytes = std::size_t{len} * sizeof(OLECHAR);
  char* block = static_cast<char*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  BSTR bstr = reinterpret_cast<BSTR>(block + kHeader);
  *LengthField(bstr) = static_cast<std::uint32_t>(bytes);
  if (psz) std::memcpy(bstr, psz, bytes);
  bstr[len] = u'\0';
  return bstr;
}

BSTR SysAllocString(LPCOLESTR psz) {
  if (!psz) return nullptr;
  unsigned len = 0;
  while (psz[len] != u'\0') ++len;
  return SysAllocStringLen(psz, len);
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<char*>(bstr) - kHeader);
}

unsigned SysStringLen(BSTR bstr) { return bstr ? *LengthField(bstr) / sizeof(OLECHAR) : 0; }
