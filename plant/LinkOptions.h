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
  // With one device alone, serve it on the thread that made the reader, with no worker thread
  // of its own (a one-shot command spares the thread's start, its stack and its malloc arena);
  // every round must then come from that thread, as the client belongs to it. Several devices
  // are still served by workers, all at once.
  bool callingThread = false;
};

}  // namespace plant
