#include "SimdCap.h"

#include <cstdlib>
#include <string_view>

namespace text {

namespace {

SimdLevel ReadCap() {
  const char* value = std::getenv("QUENDAL_SIMD_CAP");
  if (!value) return SimdLevel::kAvx512;
  const std::string_view cap(value);
  if (cap == "none") return SimdLevel::kNone;
  if (cap == "ssse3") return SimdLevel::kSsse3;
  if (cap == "avx2") return SimdLevel::kAvx2;
  return SimdLevel::kAvx512;
}

}  // namespace

SimdLevel SimdCap() {
  static const SimdLevel cap = ReadCap();
  return cap;
}

}  // namespace text
