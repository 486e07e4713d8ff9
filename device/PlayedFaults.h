// Faults the device plays on purpose, so that a client can be tried against a slow or
// failing service: a delay before every answer, and per SOAP request at most one of a SOAP
// fault, a connection closed without an answer, or HTTP 503. One generator, seeded once,
// serves the whole device; each request draws from it when it is routed.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace device {

struct FaultRates {
  double fault = 0;                      // probability of a SOAP fault instead of the answer
  double drop = 0;                       // of closing the connection without an answer
  double httpError = 0;                  // of HTTP 503 with a short HTML page
  std::chrono::milliseconds latency{0};  // before every answer
  std::chrono::milliseconds jitter{0};   // plus a uniform draw from 0 to this
  std::uint64_t seed = 0;

  bool PlaysAny() const { return fault > 0 || drop > 0 || httpError > 0 || latency.count() > 0 || jitter.count() > 0; }
};

enum class PlayedKind { kNone, kFault, kDrop, kHttpError };

struct Played {
  PlayedKind kind = PlayedKind::kNone;
  std::chrono::milliseconds delay{0};
};

class FaultPlayer {
 public:
  // The rates add up to at most 1.
  explicit FaultPlayer(const FaultRates& rates);

  // Thread-safe. One draw decides the kind (kNone for a request that is not played), a
  // second one the jitter when there is any.
  Played Draw(bool playable);

 private:
  double Uniform();  // [0, 1), under m_mutex

  const FaultRates m_rates;
  std::mutex m_mutex;
  std::mt19937_64 m_generator;
};

// What the log line says was played: "" for nothing, else e.g. "played: latency 300 ms, drop".
std::string Describe(const Played& played);

}  // namespace device
