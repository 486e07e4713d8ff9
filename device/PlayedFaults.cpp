/*
 * Picks a delay and at most one failure per call from one seeded generator, and words the pick for
 * the log. Threads share the sequence under the mutex, so their order decides which request gets
 * which numbers.
 */
#include "PlayedFaults.h"

namespace device {

FaultPlayer::FaultPlayer(const FaultRates& rates) : m_rates(rates), m_generator(rates.seed) {}

// As many random bits as a double's mantissa holds exactly; the same on every platform,
// unlike the standard distributions.
double FaultPlayer::Uniform() { return static_cast<double>(m_generator() >> 11) * 0x1.0p-53; }

Played FaultPlayer::Draw(bool playable) {
  Played played;
  played.delay = m_rates.latency;
  const bool drawsKind = playable && (m_rates.fault > 0 || m_rates.drop > 0 || m_rates.httpError > 0);
  // With neither kind nor jitter to draw, the generator stays where it is and no lock is taken.
  if (!drawsKind && m_rates.jitter.count() == 0) return played;
  std::lock_guard lock(m_mutex);
  if (drawsKind) {
    // The rates are stacked ranges: with fault 0.1 and drop 0.2, u = 0.25 passes the first and
    // plays a drop.
    const double u = Uniform();
    if (u < m_rates.fault) {
      played.kind = PlayedKind::kFault;
    } else if (u < m_rates.fault + m_rates.drop) {
      played.kind = PlayedKind::kDrop;
    } else if (u < m_rates.fault + m_rates.drop + m_rates.httpError) {
      played.kind = PlayedKind::kHttpError;
    }
  }
  if (m_rates.jitter.count() > 0) {
    // The + 1 makes the bound itself reachable: jitter 10 gives Uniform() * 11, truncated to 0
    // through 10.
    const auto span = static_cast<double>(m_rates.jitter.count() + 1);
    played.delay += std::chrono::milliseconds(static_cast<std::int64_t>(Uniform() * span));
  }
  return played;
}

std::string Describe(const Played& played) {
  std::string text;
  if (played.delay.count() > 0) text = "latency " + std::to_string(played.delay.count()) + " ms";
  const char* kind = nullptr;
  switch (played.kind) {
    case PlayedKind::kNone:
      break;
    case PlayedKind::kFault:
      kind = "SOAP fault";
      break;
    case PlayedKind::kDrop:
      kind = "drop";
      break;
    case PlayedKind::kHttpError:
      kind = "HTTP 503";
      break;
  }
  if (kind != nullptr) text += text.empty() ? kind : std::string(", ") + kind;
  return text.empty() ? text : "played: " + text;
}

}  // namespace device
