// How the links to the devices are made: the same for every device of a run.
#pragma once

#include <cstddef>
#include <optional>

namespace plant {

struct LinkOptions {
  std::optional<long> timeoutMs;  // the exchange limit (reaching the host too); unset keeps the connector's
  // Reaching the host (a TLS handshake too) when that may take longer than one exchange;
  // unset, timeoutMs bounds it as well.
  std::optional<long> connectTimeoutMs;
  bool insecure = false;  // no certificate or host-name checks
  bool verbose = false;   // keep each exchange's trace (DeviceLink::TakeTrace)
  // How many times a failed exchange is tried again (RetryRule.h says which are); a Write that
  // may have reached the device only with retryWrites.
  unsigned retries = 0;
  bool retryWrites = false;
  // At most this many worker threads, each serving its share of the devices in turn; 0 for one
  // worker per device.
  std::size_t maxWorkers = 0;
};

}  // namespace plant
