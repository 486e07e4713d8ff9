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
    m_connections.push_back(std::make_shared<Connection>(name));
    return m_table.Add(m_connections.back());
  }
  std::string TakeLongestIdle() {
    const auto member = m_table.TakeLongestIdle();
    return member ? static_cast<Connection&>(*member).name : "none";
  }

  ConnectionTable m_table{3};
  std::vector<std::shared_ptr<Connection>> m_connections;
};

TEST_F(ConnectionTableTest, TheLongestIdleGoesFirstAndBusyOnesNever) {
  const auto a = Add("a");
  const auto b = Add("b");
  const auto c = Add("c");
  EXPECT_FALSE(m_table.HasRoom());
  m_table.MarkBusy(a);
  m_table.MarkIdle(a);  // a fell idle again after a request: now the newest idle one
  m_table.MarkBusy(c);
  EXPECT_EQ(TakeLongestIdle(), "b");
  EXPECT_TRUE(m_table.HasRoom()) << "the one chosen to go still counts";
  EXPECT_EQ(TakeLongestIdle(), "a");
  EXPECT_EQ(TakeLongestIdle(), "none") << "c is busy";
  EXPECT_EQ(m_table.Size(), 1u);
  m_table.Remove(a);
  m_table.Remove(b);
  m_table.Remove(c);
  EXPECT_EQ(m_table.Size(), 0u);
}

TEST_F(ConnectionTableTest, OneChosenToGoThatTurnsBusyCountsAgain) {
  const auto a = Add("a");
  Add("b");
  EXPECT_EQ(TakeLongestIdle(), "a");
  EXPECT_EQ(m_table.Size(), 1u);
  m_table.MarkIdle(a);  // still leaving
  EXPECT_EQ(m_table.Size(), 1u);
  m_table.MarkBusy(a);  // its request came before the eviction closed it
  EXPECT_EQ(m_table.Size(), 2u);
}

TEST_F(ConnectionTableTest, SkipsConnectionsAlreadyGone) {
  Add("a");
  Add("b");
  m_connections.front().reset();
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
