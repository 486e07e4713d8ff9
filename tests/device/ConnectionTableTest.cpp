#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConnectionTable.h"

namespace {

using device::ConnectionTable;

struct Connection : ConnectionTable::Member {
  explicit Connection(std::string n) : name(std::move(n)) {}
  void Evict() override { evicted = true; }
  std::string name;
  bool evicted = false;
};

class ConnectionTableTest : public testing::Test {
 protected:
  ConnectionTable::Ticket Add(const std::string& name) {
    connections.push_back(std::make_shared<Connection>(name));
    return table.Add(connections.back());
  }
  std::string TakeLongestIdle() {
    const auto member = table.TakeLongestIdle();
    return member ? static_cast<Connection&>(*member).name : "none";
  }

  ConnectionTable table{3};
  std::vector<std::shared_ptr<Connection>> connections;
};

TEST_F(ConnectionTableTest, TheLongestIdleGoesFirstAndBusyOnesNever) {
  const auto a = Add("a");
  const auto b = Add("b");
  const auto c = Add("c");
  EXPECT_FALSE(table.HasRoom());
  table.MarkBusy(a);
  table.MarkIdle(a);  // a fell idle again after a request: now the newest idle one
  table.MarkBusy(c);
  EXPECT_EQ(TakeLongestIdle(), "b");
  EXPECT_TRUE(table.HasRoom()) << "the one chosen to go still counts";
  EXPECT_EQ(TakeLongestIdle(), "a");
  EXPECT_EQ(TakeLongestIdle(), "none") << "c is busy";
  EXPECT_EQ(table.Size(), 1u);
  table.Remove(a);
  table.Remove(b);
  table.Remove(c);
  EXPECT_EQ(table.Size(), 0u);
}

TEST_F(ConnectionTableTest, OneChosenToGoThatTurnsBusyCountsAgain) {
  const auto a = Add("a");
  Add("b");
  EXPECT_EQ(TakeLongestIdle(), "a");
  EXPECT_EQ(table.Size(), 1u);
  table.MarkIdle(a);  // still leaving
  EXPECT_EQ(table.Size(), 1u);
  table.MarkBusy(a);  // its request came before the eviction closed it
  EXPECT_EQ(table.Size(), 2u);
}

TEST_F(ConnectionTableTest, SkipsConnectionsAlreadyGone) {
  Add("a");
  Add("b");
  connections.front().reset();
  EXPECT_EQ(TakeLongestIdle(), "b");
}

TEST(ConnectionLimitTest, LeavesAReserveOfAQuarterAtMost128) {
  EXPECT_EQ(device::ConnectionLimitFor(128), 96u);
  EXPECT_EQ(device::ConnectionLimitFor(256), 192u);
  EXPECT_EQ(device::ConnectionLimitFor(1024), 896u);
  EXPECT_EQ(device::ConnectionLimitFor(20000), 19872u);
  EXPECT_EQ(device::ConnectionLimitFor(1), 1u);
}

}  // namespace
