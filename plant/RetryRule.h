// Which failed exchanges are worth another try, and how long to wait before it: a device that
// is busy, restarting or briefly unreachable is asked again; an answer it gave is never.
#pragma once

#include <chrono>

#include "ComTypes.h"

namespace plant {

enum class RetryKind {
  kNever,     // the device answered (a fault, a refused value, a response that cannot be read)
  kNotSent,   // the connection could not be made: nothing reached the device
  kMaybeSent  // HTTP 503, a dropped connection or a timeout: a Write may have been carried out
};

// What a failure says, from the connector's own status of it and the HTTP status of the
// answer (0 without one).
RetryKind RetryKindOf(HRESULT connectorStatus, long httpStatus);

// Whether a failure of kind may be tried again; a Write that may have reached the device only
// when the caller allows it.
bool MayRetry(RetryKind kind, bool write, bool retryWrites);

// The wait before retry number attempt (0 for the first): 100 ms, doubling up to 2 s.
std::chrono::milliseconds RetryDelay(unsigned attempt);

constexpr std::chrono::milliseconds kRetryDelayFirst{100};
constexpr std::chrono::milliseconds kRetryDelayLast{2000};

}  // namespace plant
