// A connection's place in the table: counted from Join() to its end, idle or busy as it says.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ConnectionSlot.h"
#include "ConnectionTable.h"

namespace {

using device::ConnectionSlot;
using device::ConnectionTable;

struct Connection : ConnectionTable::Member {
  void Evict() override {}
};

TEST(ConnectionSlot, CountedFromJoinUntilItGoes) {
  ConnectionTable table(1);
  const auto connection = std::make_shared<Connection>();
  {
    ConnectionSlot slot(table);
    EXPECT_EQ(table.Size(), 0u);
    slot.Join(connection);
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_FALSE(table.HasRoom());
    EXPECT_EQ(slot.Limit(), 1u);
  }
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_TRUE(table.HasRoom());
}

TEST(ConnectionSlot, NeverJoinedLeavesTheTableAlone) {
  ConnectionTable table(2);
  const auto other = std::make_shared<Connection>();
  ConnectionSlot joined(table);
  joined.Join(other);
  { ConnectionSlot neverJoined(table); }
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.TakeLongestIdle(), other);
}

TEST(ConnectionSlot, OnlyAnIdleConnectionMayBeTaken) {
  ConnectionTable table(2);
  const auto connection = std::make_shared<Connection>();
  ConnectionSlot slot(table);
  slot.Join(connection);
  EXPECT_TRUE(slot.Idle());
  slot.MarkBusy();
  EXPECT_FALSE(slot.Idle());
  EXPECT_EQ(table.TakeLongestIdle(), nullptr);
  slot.MarkIdle();
  EXPECT_TRUE(slot.Idle());
  EXPECT_EQ(table.TakeLongestIdle(), connection);
  // Taken to be evicted, it stays out of the count while idle.
  slot.MarkIdle();
  EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
