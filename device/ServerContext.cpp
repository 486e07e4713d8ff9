#include "ServerContext.h"

#include <malloc.h>

namespace device {
namespace {

// Buffers of an answered request at least this large count towards giving memory back.
constexpr std::size_t kLargeRelease = 32 * 1024;
// Freed memory stays with the allocator, which returns on its own only what lies at the top
// of its heap: once this much has been released by answered requests, all that is free goes
// back to the system, so that idle connections cost what they hold and no more.
constexpr std::size_t kTrimAfter = std::size_t{4} << 20;

}  // namespace

void ServerContext::NoteReleased(std::size_t bytes) const {
  if (bytes < kLargeRelease) return;
  if (releasedSinceTrim.fetch_add(bytes, std::memory_order_relaxed) + bytes < kTrimAfter) return;
  releasedSinceTrim.store(0, std::memory_order_relaxed);
  malloc_trim(0);
}

}  // namespace device
