// The history of a trend: the last `capacity` samples of a fixed list of variables. Its memory
// is taken once, at construction, and every sample past the capacity takes the place of the
// oldest, so that a window left open for days holds as much as after its first hour.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleValue.h"
#include "VariableType.h"

namespace trend {

// One sample as it arrives: a number for each plotted variable, a text for each other one.
struct Sample {
  std::int64_t timeMs = 0;            // wall-clock milliseconds since the epoch, when the round began
  std::uint32_t latencyUs = 0;        // the round's slowest exchange, in microseconds
  std::string status;                 // "" when every variable was read; else the failures', each after its name
  std::string reason;                 // the failures' reasons, each after its variable's name
  std::vector<StoredNumber> numbers;  // one per plotted variable, in the list's order
  std::vector<std::string> texts;     // one per other variable, in the list's order
  std::vector<bool> textRead;         // whether texts[i] was read (a failure leaves it out)
};

class SampleRing {
 public:
  // kinds: the variables' kinds in list order. capacity must be at least 1.
  SampleRing(std::size_t capacity, const std::vector<variables::ValueKind>& kinds);

  void Push(const Sample& sample);

  std::size_t Capacity() const { return m_capacity; }
  std::size_t Size() const { return m_size; }
  std::size_t NumberColumns() const { return m_numberColumns; }
  std::size_t TextColumns() const { return m_textColumns; }

  // Row 0 is the oldest sample held, Size() - 1 the newest.
  std::int64_t TimeMs(std::size_t row) const { return m_timesMs[Slot(row)]; }
  std::uint32_t LatencyUs(std::size_t row) const { return m_latenciesUs[Slot(row)]; }
  const std::string& Status(std::size_t row) const { return m_statuses[Slot(row)]; }
  const std::string& Reason(std::size_t row) const { return m_reasons[Slot(row)]; }
  StoredNumber Number(std::size_t row, std::size_t column) const;
  // nullptr when the text was not read in that sample.
  const std::string* Text(std::size_t row, std::size_t column) const;

  // Calls visit(x, y) for rows [first, last) of a number column, in order: x the time in ms,
  // y the value as the chart draws it (NaN where it is missing).
  template <typename Visit>
  void VisitColumn(std::size_t column, std::size_t first, std::size_t last, Visit&& visit) const {
    const std::int64_t* times = m_timesMs.data();
    const std::uint64_t* bits = m_numberBits.data() + column * m_capacity;
    const ValueState* states = m_numberStates.data() + column * m_capacity;
    // The rows lie in at most two runs of slots: up to the end of the storage, and from its start.
    for (std::size_t row = first; row < last;) {
      const std::size_t slot = Slot(row);
      const std::size_t end = slot + std::min(last - row, m_capacity - slot);
      for (std::size_t i = slot; i < end; ++i) {
        // Floats and booleans, the most of a trend, without the call.
        const double y =
            states[i] == ValueState::kReal ? std::bit_cast<double>(bits[i]) : Plotted(StoredNumber{states[i], bits[i]});
        visit(static_cast<double>(times[i]), y);
      }
      row += end - slot;
    }
  }

  // The first row whose time is at or after timeMs (Size() when there is none); the times
  // of a trend only grow, so this is a binary search.
  std::size_t FirstAtOrAfter(std::int64_t timeMs) const;

 private:
  std::size_t Slot(std::size_t row) const { return (m_oldest + row) % m_capacity; }

  std::size_t m_capacity;
  std::size_t m_numberColumns;
  std::size_t m_textColumns;
  std::size_t m_oldest = 0;
  std::size_t m_size = 0;
  std::vector<std::int64_t> m_timesMs;
  std::vector<std::uint32_t> m_latenciesUs;
  std::vector<std::string> m_statuses;
  std::vector<std::string> m_reasons;
  std::vector<std::uint64_t> m_numberBits;  // slot-major: slot * m_numberColumns + column
  std::vector<ValueState> m_numberStates;   // the same layout
  std::vector<std::string> m_texts;         // slot * m_textColumns + column
  std::vector<std::uint8_t> m_textRead;     // the same layout
};

}  // namespace trend
