// How wide a vector path the text and base64 code may take: the widest the processor has,
// unless QUENDAL_SIMD_CAP asks for less. The tests run the same cases once for each cap, so
// that every path, not only the widest of the machine they run on, is held to the plain form.
#pragma once

namespace text {

enum class SimdLevel { kNone, kSsse3, kAvx2, kAvx512 };

// The cap, read once from QUENDAL_SIMD_CAP: "none", "ssse3", "avx2" or "avx512"; unset or
// any other value leaves the processor's own choice.
SimdLevel SimdCap();

// Whether a path needing level may be taken: within the cap. The processor's own support is
// still for the caller to ask.
inline bool SimdAllowed(SimdLevel level) { return level <= SimdCap(); }

}  // namespace text
