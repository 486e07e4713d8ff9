/*
 * Keeps each connection's state and idle order in one atomic word, and counts those not leaving.
 * Add() and Remove() change the list under the mutex, while MarkIdle() and MarkBusy() swap only
 * their own entry's word, so TakeLongestIdle() has to claim its choice by compare-and-exchange. A
 * change into or out of leaving adjusts the count, which is why Remove() must look at the state
 * first.
 */
#include "ConnectionTable.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace device {

ConnectionTable::ConnectionTable(std::size_t limit) : m_limit(std::max<std::size_t>(limit, 1)) {}

std::size_t ConnectionTable::Size() const { return m_counted.load(); }

ConnectionTable::Ticket ConnectionTable::Add(std::weak_ptr<Member> member) {
  std::lock_guard lock(m_mutex);
  m_entries.emplace_back(std::move(member), NextIdleWord());
  ++m_counted;
  return std::prev(m_entries.end());
}

void ConnectionTable::MarkIdle(Ticket ticket) {
  std::uint64_t word = ticket->word.load();
  // The newest idle one goes last, also when it was idle already.
  while (StateOf(word) != kLeaving && !ticket->word.compare_exchange_weak(word, NextIdleWord())) {
  }
}

void ConnectionTable::MarkBusy(Ticket ticket) {
  // A failed exchange reloads word, so the state tested after the loop is the one really replaced,
  // or busy if nothing was.
  std::uint64_t word = ticket->word.load();
  while (StateOf(word) != kBusy && !ticket->word.compare_exchange_weak(word, (word & ~kStateBits) | kBusy)) {
  }
  // One chosen to go that has a request coming after all stays, and counts again.
  if (StateOf(word) == kLeaving) ++m_counted;
}

void ConnectionTable::Remove(Ticket ticket) {
  std::lock_guard lock(m_mutex);
  if (StateOf(ticket->word.load()) != kLeaving) --m_counted;
  m_entries.erase(ticket);
}

std::shared_ptr<ConnectionTable::Member> ConnectionTable::TakeLongestIdle() {
  std::lock_guard lock(m_mutex);
  for (;;) {
    Ticket oldest = m_entries.end();
    std::uint64_t oldestWord = std::numeric_limits<std::uint64_t>::max();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
      const std::uint64_t word = entry->word.load();
      if (StateOf(word) == kIdle && word < oldestWord) {
        oldest = entry;
        oldestWord = word;
      }
    }
    if (oldest == m_entries.end()) return nullptr;
    // It may have turned busy (or idle again, later) since it was looked at: then look again.
    if (!oldest->word.compare_exchange_strong(oldestWord, (oldestWord & ~kStateBits) | kLeaving)) continue;
    --m_counted;
    // An entry whose owner is already gone stays leaving: the next pass skips it, and its Remove()
    // does not count it off a second time.
    if (std::shared_ptr<Member> member = oldest->member.lock()) return member;
  }
}

std::size_t ConnectionLimitFor(std::size_t descriptorLimit) {
  // 1024 descriptors keep back 128 and admit 896; 256 keep back 64 and admit 192; 0 still admits
  // 1.
  const std::size_t reserve = std::min<std::size_t>(descriptorLimit / 4, 128);
  return std::max<std::size_t>(descriptorLimit - reserve, 1);
}

std::size_t DefaultConnectionLimit() {
  constexpr std::size_t kNoLimit = 1'000'000;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kNoLimit) {
    return ConnectionLimitFor(kNoLimit);
  }
  return ConnectionLimitFor(static_cast<std::size_t>(limit.rlim_cur));
}

}  // namespace device
