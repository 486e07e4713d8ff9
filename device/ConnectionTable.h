// The open connections of the device's server, each idle (waiting for its next request, or for
// its first) or busy (from a request's first byte to its answer's last), with the idle ones in
// the order they fell idle. It caps how many connections there are: to make room for a new
// one, the one that has been idle longest goes. Thread-safe: the accepting loop and the
// connections' loops share it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace device {

class ConnectionTable {
 public:
  // A connection as the table sees it.
  class Member {
   public:
    // Closes the connection on its own loop, unless it has become busy meanwhile. Called at
    // most once, from any thread, after the table has let go of the member.
    virtual void Evict() = 0;

   protected:
    virtual ~Member() = default;
  };

 private:
  // A connection's state in the low two bits, and above them its place in the order in
  // which connections fell idle, in one word: a request's two changes of state take no lock
  // and touch no other connection's entry.
  struct Entry {
    Entry(std::weak_ptr<Member> owner, std::uint64_t initial) : member(std::move(owner)), word(initial) {}
    std::weak_ptr<Member> member;
    std::atomic<std::uint64_t> word;
  };

 public:
  using Ticket = std::list<Entry>::iterator;

  // limit: the most connections the table admits, at least 1.
  explicit ConnectionTable(std::size_t limit);
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  std::size_t Limit() const { return m_limit; }
  // Connections counted against the limit: the evicted ones are not, from the moment they
  // are chosen.
  std::size_t Size() const;

  // Whether one more connection fits without evicting one.
  bool HasRoom() const { return Size() < m_limit; }
  // Adds a connection as the newest idle one; its Remove() must come before it is destroyed.
  Ticket Add(std::weak_ptr<Member> member);
  // A connection chosen to go stays out of the count when it falls idle again, and counts
  // again when it turns busy before its eviction has closed it.
  void MarkIdle(Ticket ticket);
  void MarkBusy(Ticket ticket);
  void Remove(Ticket ticket);

  // Takes the connection that has been idle longest out of the count and returns it, for the
  // caller to Evict(); null when no connection is idle (or it is already gone). It looks at
  // every connection, which only a full table asks for.
  std::shared_ptr<Member> TakeLongestIdle();

 private:
  static constexpr std::uint64_t kIdle = 0;
  static constexpr std::uint64_t kBusy = 1;
  static constexpr std::uint64_t kLeaving = 2;
  static constexpr std::uint64_t kStateBits = 3;

  static std::uint64_t StateOf(std::uint64_t word) { return word & kStateBits; }
  // The word of a connection that falls idle now: after every other idle one.
  std::uint64_t NextIdleWord() { return m_idleOrder.fetch_add(1, std::memory_order_relaxed) << 2 | kIdle; }

  const std::size_t m_limit;
  // Over the list's links (Add, Remove) and the choice of the one to go, not over the words.
  mutable std::mutex m_mutex;
  std::list<Entry> m_entries;
  std::atomic<std::size_t> m_counted{0};  // the entries that are not leaving
  std::atomic<std::uint64_t> m_idleOrder{0};
};

// The connection cap for a descriptor limit (RLIMIT_NOFILE's soft limit): the limit less a
// reserve for the listening socket, the event loops, the state file and connections on their
// way out, a quarter of it but at most 128. No limit counts as 1,000,000.
std::size_t ConnectionLimitFor(std::size_t descriptorLimit);
// The same for this process's descriptor limit now.
std::size_t DefaultConnectionLimit();

}  // namespace device
