/*
 * Sorts failures by whether the request may have reached the device, and works out whether and
 * when to repeat it.
 */
#include "RetryRule.h"

namespace plant {

RetryKind RetryKindOf(HRESULT connectorStatus, long httpStatus) {
  if (connectorStatus == SOAP_E_CONNECT_FAILED) return RetryKind::kNotSent;
  if (connectorStatus == SOAP_E_TIMEOUT || connectorStatus == SOAP_E_TRANSPORT) return RetryKind::kMaybeSent;
  if (connectorStatus == SOAP_E_HTTP_STATUS && httpStatus == 503) return RetryKind::kMaybeSent;
  return RetryKind::kNever;
}

bool MayRetry(RetryKind kind, bool write, bool retryWrites) {
  if (kind == RetryKind::kNever) return false;
  return kind == RetryKind::kNotSent || !write || retryWrites;
}

std::chrono::milliseconds RetryDelay(unsigned attempt) {
  std::chrono::milliseconds delay = kRetryDelayFirst;
  // Attempt 5 doubles 100 five times to 3200 and is cut to 2000; stopping at the limit keeps large
  // attempts from overflowing.
  for (unsigned i = 0; i < attempt && delay < kRetryDelayLast; ++i) delay *= 2;
  return delay < kRetryDelayLast ? delay : kRetryDelayLast;
}

}  // namespace plant
