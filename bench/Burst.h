// A burst of new connections: many loopback connections opened at once from one thread, each
// sending one request as soon as it is connected, each timed from its connect() to the last
// byte of its answer. Non-blocking sockets under epoll, bounded by a deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct BurstResult {
  std::vector<double> latencies;  // µs, one per connection that got a complete 200 answer
  long errors = 0;                // connections that failed, got another status or ran into the deadline
};

// Opens `connections` connections to 127.0.0.1:port in one loop, sends `request` on each and
// reads one answer (Content-Length bodies only). Closes every connection with a reset at the
// end, so that no TIME_WAIT state piles up over rounds. Raise RLIMIT_NOFILE first.
BurstResult Burst(int port, const std::string& request, int connections, std::chrono::milliseconds deadline);

// Raises this process's descriptor limit to its hard limit; returns the limit in force.
long RaiseDescriptorLimit();

}  // namespace bench
