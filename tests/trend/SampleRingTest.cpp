// The history keeps the newest samples in order, and its memory stays where it was once full.
#include <gtest/gtest.h>
#include <malloc.h>

#include <stdexcept>

#include "SampleRing.h"

namespace {

using variables::ValueKind;

trend::Sample Numbered(std::int64_t i, std::size_t numbers, std::size_t texts) {
  trend::Sample sample;
  sample.timeMs = 1000 * i;
  sample.latencyUs = static_cast<std::uint32_t>(i);
  for (std::size_t c = 0; c < numbers; ++c)
    sample.numbers.push_back(
        {trend::ValueState::kUnsigned, static_cast<std::uint64_t>(i * 10 + static_cast<std::int64_t>(c))});
  for (std::size_t c = 0; c < texts; ++c) {
    // Longer than a string holds in place, so that its buffer is on the heap.
    sample.texts.push_back("text of sample " + std::to_string(100000 + i) + " in a column of its own");
    sample.textRead.push_back(i % 3 != 0);
  }
  if (i % 5 == 0) {
    sample.status = "E_REQUEST_FAILED (0x80006000)";
    sample.reason = "A: down";
  }
  return sample;
}

TEST(SampleRingTest, KeepsTheNewestInOrderPastItsCapacity) {
  const std::vector<ValueKind> kinds = {ValueKind::kInteger, ValueKind::kText, ValueKind::kFloat};
  trend::SampleRing ring(7, kinds);
  EXPECT_EQ(ring.NumberColumns(), 2u);
  EXPECT_EQ(ring.TextColumns(), 1u);
  for (std::int64_t pushed = 1; pushed <= 21; ++pushed) {
    ring.Push(Numbered(pushed, 2, 1));
    ASSERT_EQ(ring.Size(), std::min<std::size_t>(static_cast<std::size_t>(pushed), 7));
    const std::int64_t oldest = pushed - static_cast<std::int64_t>(ring.Size()) + 1;
    for (std::size_t row = 0; row < ring.Size(); ++row) {
      const std::int64_t i = oldest + static_cast<std::int64_t>(row);
      ASSERT_EQ(ring.TimeMs(row), 1000 * i);
      ASSERT_EQ(ring.LatencyUs(row), static_cast<std::uint32_t>(i));
      ASSERT_EQ(ring.Number(row, 1).bits, static_cast<std::uint64_t>(i * 10 + 1));
      ASSERT_EQ(ring.Status(row).empty(), i % 5 != 0);
      ASSERT_EQ(ring.Text(row, 0) != nullptr, i % 3 != 0);
    }
  }
  EXPECT_EQ(ring.Capacity(), 7u);
}

// The heap in use once the ring is full stays the same over twice as many samples again: no
// sample adds to it, whatever it holds.
TEST(SampleRingTest, MemoryStaysFlatAfterItsCapacity) {
  const std::size_t capacity = 5000;
  trend::SampleRing ring(capacity, {ValueKind::kFloat, ValueKind::kText, ValueKind::kInteger, ValueKind::kBoolean});
  std::int64_t i = 0;
  for (; i < static_cast<std::int64_t>(capacity); ++i) ring.Push(Numbered(i, 3, 1));
  const std::size_t full = mallinfo2().uordblks;
  for (; i < static_cast<std::int64_t>(3 * capacity); ++i) ring.Push(Numbered(i, 3, 1));
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_EQ(ring.Size(), capacity);
  // A little slack for what the test framework itself allocates meanwhile.
  EXPECT_LT(after, full + 4096) << "full " << full << ", after 3x capacity " << after;
}

TEST(SampleRingTest, FindsTimesAcrossTheWrap) {
  trend::SampleRing ring(4, {ValueKind::kInteger});
  for (std::int64_t i = 1; i <= 6; ++i) ring.Push(Numbered(i, 1, 0));  // holds 3, 4, 5, 6 seconds
  const struct {
    std::int64_t timeMs;
    std::size_t row;
  } cases[] = {{0, 0}, {3000, 0}, {3001, 1}, {4000, 1}, {5999, 3}, {6000, 3}, {6001, 4}};
  for (const auto& c : cases) EXPECT_EQ(ring.FirstAtOrAfter(c.timeMs), c.row) << c.timeMs;
}

TEST(SampleRingTest, RefusesASampleOfOtherVariablesAndNoCapacity) {
  trend::SampleRing ring(2, {ValueKind::kInteger, ValueKind::kText});
  EXPECT_THROW(ring.Push(Numbered(1, 2, 1)), std::invalid_argument);
  EXPECT_THROW(ring.Push(Numbered(1, 1, 0)), std::invalid_argument);
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_THROW(trend::SampleRing(0, {ValueKind::kInteger}), std::invalid_argument);
}

}  // namespace
