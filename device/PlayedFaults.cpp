#include "PlayedFaults.h"

namespace device {

FaultPlayer::FaultPlayer(const FaultRates& rates) : rates_(rates), generator_(rates.seed) {}

// As many random bits as a double's mantissa holds exactly; the same on every platform,
// unlike the standard distributions.
double FaultPlayer::Uniform() { return static_cast<double>(generator_() >> 11) * 0x1.0p-53; }

Played FaultPlayer::Draw(bool playable) {
  Played played;
  played.delay = rates_.latency;
  const bool drawsKind = playable && (rates_.fault > 0 || rates_.drop > 0 || rates_.httpError > 0);
  if (!drawsKind && rates_.jitter.count() == 0) return played;
  std::lock_guard lock(mutex_);
  if (drawsKind) {
    const double u = Uniform();
    if (u < rates_.fault) {
      played.kind = PlayedKind::kFault;
    } else if (u < rates_.fault + rates_.drop) {
      played.kind = PlayedKind::kDrop;
    } else if (u < rates_.fault + rates_.drop + rates_.httpError) {
      played.kind = PlayedKind::kHttpError;
    }
  }
  if (rates_.jitter.count() > 0) {
    const auto span = static_cast<double>(rates_.jitter.count() + 1);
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
