#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

// The table's order and counts, kept the plain way: a list of names in the order they fell
// idle, and a state each.
class PlainTable {
 public:
  enum class State { kIdle, kBusy, kLeaving, kGone };

  void Add(int id) {
    m_states.push_back(State::kIdle);
    m_idleOrder.push_back(id);
  }
  void MarkIdle(int id) {
    if (m_states[id] == State::kLeaving) return;
    std::erase(m_idleOrder, id);
    m_idleOrder.push_back(id);
    m_states[id] = State::kIdle;
  }
  void MarkBusy(int id) {
    std::erase(m_idleOrder, id);
    m_states[id] = State::kBusy;
  }
  void Remove(int id) {
    std::erase(m_idleOrder, id);
    m_states[id] = State::kGone;
  }
  // The one taken, -1 for none; released ones are passed over like the table's.
  int TakeLongestIdle(const std::vector<bool>& released) {
    while (!m_idleOrder.empty()) {
      const int id = m_idleOrder.front();
      m_idleOrder.erase(m_idleOrder.begin());
      m_states[id] = State::kLeaving;
      if (!released[id]) return id;
    }
    return -1;
  }
  std::size_t Size() const {
    return static_cast<std::size_t>(std::count_if(m_states.begin(), m_states.end(),
                                                  [](State s) { return s == State::kIdle || s == State::kBusy; }));
  }
  State StateOf(int id) const { return m_states[id]; }

 private:
  std::vector<State> m_states;
  std::vector<int> m_idleOrder;
};

// Seeded random runs of every operation against the plain model: the same one is chosen to
// go, and the count agrees, after every step.
TEST(ConnectionTableModelTest, ChoosesAndCountsAsThePlainListDoes) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    ConnectionTable table(1000);
    PlainTable plain;
    std::vector<std::shared_ptr<Connection>> connections;
    std::vector<ConnectionTable::Ticket> tickets;
    std::vector<bool> released;
    for (int step = 0; step < 3000; ++step) {
      const int kind = static_cast<int>(random() % 10);
      const int count = static_cast<int>(connections.size());
      const int id = count == 0 ? -1 : static_cast<int>(random() % count);
      const bool live = id >= 0 && plain.StateOf(id) != PlainTable::State::kGone;
      if (kind == 0 || count == 0) {
        connections.push_back(std::make_shared<Connection>(std::to_string(count)));
        tickets.push_back(table.Add(connections.back()));
        released.push_back(false);
        plain.Add(count);
      } else if (kind <= 3 && live) {
        table.MarkIdle(tickets[id]);
        plain.MarkIdle(id);
      } else if (kind <= 6 && live) {
        table.MarkBusy(tickets[id]);
        plain.MarkBusy(id);
      } else if (kind == 7 && live) {
        table.Remove(tickets[id]);
        plain.Remove(id);
      } else if (kind == 8 && id >= 0) {
        // The session is gone while its entry is still in the table.
        connections[id].reset();
        released[id] = true;
      } else if (kind == 9) {
        const auto taken = table.TakeLongestIdle();
        const int expected = plain.TakeLongestIdle(released);
        ASSERT_EQ(taken ? std::stoi(static_cast<Connection&>(*taken).name) : -1, expected)
            << "seed " << seed << " step " << step;
      }
      ASSERT_EQ(table.Size(), plain.Size()) << "seed " << seed << " step " << step;
    }
  }
}

// Connections changing state on their own threads while another thread evicts: the count
// never passes the connections there are, and ends right.
TEST(ConnectionTableModelTest, ThreadsChangingStateWhileOneEvictsKeepTheCount) {
  constexpr int kThreads = 4;
  constexpr int kEach = 8;
  constexpr int kRounds = 20000;
  ConnectionTable table(kThreads * kEach);
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<ConnectionTable::Ticket> tickets;
  for (int i = 0; i < kThreads * kEach; ++i) {
    connections.push_back(std::make_shared<Connection>(std::to_string(i)));
    tickets.push_back(table.Add(connections.back()));
  }
  std::atomic<bool> done{false};
  std::thread evictor([&] {
    while (!done.load()) table.TakeLongestIdle();
  });
  std::vector<std::thread> loops;
  for (int t = 0; t < kThreads; ++t) {
    loops.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const auto ticket = tickets[t * kEach + round % kEach];
        table.MarkBusy(ticket);
        table.MarkIdle(ticket);
      }
      // Each ends busy, so that the evictor's last choices cannot change the count.
      for (int i = 0; i < kEach; ++i) table.MarkBusy(tickets[t * kEach + i]);
    });
  }
  for (auto& loop : loops) loop.join();
  done = true;
  evictor.join();
  EXPECT_EQ(table.Size(), static_cast<std::size_t>(kThreads * kEach)) << "every one ended busy, so every one counts";
  EXPECT_EQ(table.TakeLongestIdle(), nullptr);
  for (const auto& ticket : tickets) table.Remove(ticket);
  EXPECT_EQ(table.Size(), 0u);
}

TEST(ConnectionLimitTest, LeavesAReserveOfAQuarterAtMost128) {
  EXPECT_EQ(device::ConnectionLimitFor(128), 96u);
  EXPECT_EQ(device::ConnectionLimitFor(256), 192u);
  EXPECT_EQ(device::ConnectionLimitFor(1024), 896u);
  EXPECT_EQ(device::ConnectionLimitFor(20000), 19872u);
  EXPECT_EQ(device::ConnectionLimitFor(1), 1u);
}

}  // namespace
