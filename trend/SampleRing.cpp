#include "SampleRing.h"

#include <algorithm>
#include <stdexcept>

namespace trend {

SampleRing::SampleRing(std::size_t capacity, const std::vector<variables::ValueKind>& kinds)
    : m_capacity(capacity),
      m_numberColumns(static_cast<std::size_t>(std::count_if(kinds.begin(), kinds.end(), IsPlotted))),
      m_textColumns(kinds.size() - m_numberColumns) {
  if (capacity == 0) throw std::invalid_argument("a history of no samples");
  m_timesMs.resize(capacity);
  m_latenciesUs.resize(capacity);
  m_statuses.resize(capacity);
  m_reasons.resize(capacity);
  m_numberBits.resize(capacity * m_numberColumns);
  m_numberStates.resize(capacity * m_numberColumns, ValueState::kMissing);
  m_texts.resize(capacity * m_textColumns);
  m_textRead.resize(capacity * m_textColumns);
}

void SampleRing::Push(const Sample& sample) {
  if (sample.numbers.size() != m_numberColumns || sample.texts.size() != m_textColumns ||
      sample.textRead.size() != m_textColumns)
    throw std::invalid_argument("a sample of other variables than the history's");
  std::size_t slot;
  if (m_size < m_capacity) {
    slot = Slot(m_size);
    ++m_size;
  } else {
    slot = m_oldest;
    m_oldest = (m_oldest + 1) % m_capacity;
  }
  m_timesMs[slot] = sample.timeMs;
  m_latenciesUs[slot] = sample.latencyUs;
  // Assigned, not swapped: a string keeps the buffer it has when the new text fits in it.
  m_statuses[slot] = sample.status;
  m_reasons[slot] = sample.reason;
  for (std::size_t column = 0; column < m_numberColumns; ++column) {
    m_numberBits[column * m_capacity + slot] = sample.numbers[column].bits;
    m_numberStates[column * m_capacity + slot] = sample.numbers[column].state;
  }
  for (std::size_t column = 0; column < m_textColumns; ++column) {
    m_texts[slot * m_textColumns + column] = sample.texts[column];
    m_textRead[slot * m_textColumns + column] = sample.textRead[column] ? 1 : 0;
  }
}

StoredNumber SampleRing::Number(std::size_t row, std::size_t column) const {
  const std::size_t at = column * m_capacity + Slot(row);
  return {m_numberStates[at], m_numberBits[at]};
}

const std::string* SampleRing::Text(std::size_t row, std::size_t column) const {
  const std::size_t at = Slot(row) * m_textColumns + column;
  return m_textRead[at] ? &m_texts[at] : nullptr;
}

std::size_t SampleRing::FirstAtOrAfter(std::int64_t timeMs) const {
  std::size_t low = 0;
  std::size_t high = m_size;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (TimeMs(middle) < timeMs) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace trend
