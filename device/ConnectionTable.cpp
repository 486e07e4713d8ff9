#include "ConnectionTable.h"

#include <sys/resource.h>

#include <algorithm>

namespace device {

ConnectionTable::ConnectionTable(std::size_t limit) : m_limit(std::max<std::size_t>(limit, 1)) {}

std::size_t ConnectionTable::Size() const {
  std::lock_guard lock(m_mutex);
  return m_idle.size() + m_busy.size();
}

std::list<ConnectionTable::Entry>& ConnectionTable::ListOf(State state) {
  switch (state) {
    case State::kIdle:
      return m_idle;
    case State::kBusy:
      return m_busy;
    case State::kLeaving:
      break;
  }
  return m_leaving;
}

ConnectionTable::Ticket ConnectionTable::Add(std::weak_ptr<Member> member) {
  std::lock_guard lock(m_mutex);
  m_idle.push_back(Entry{std::move(member), State::kIdle});
  return std::prev(m_idle.end());
}

void ConnectionTable::MarkIdle(Ticket ticket) {
  std::lock_guard lock(m_mutex);
  if (ticket->state == State::kLeaving) return;
  // The newest idle one goes to the back, also when it was idle already.
  m_idle.splice(m_idle.end(), ListOf(ticket->state), ticket);
  ticket->state = State::kIdle;
}

void ConnectionTable::MarkBusy(Ticket ticket) {
  std::lock_guard lock(m_mutex);
  if (ticket->state == State::kBusy) return;
  // One chosen to go that has a request coming after all stays, and counts again.
  m_busy.splice(m_busy.end(), ListOf(ticket->state), ticket);
  ticket->state = State::kBusy;
}

void ConnectionTable::Remove(Ticket ticket) {
  std::lock_guard lock(m_mutex);
  ListOf(ticket->state).erase(ticket);
}

std::shared_ptr<ConnectionTable::Member> ConnectionTable::TakeLongestIdle() {
  std::lock_guard lock(m_mutex);
  while (!m_idle.empty()) {
    const Ticket oldest = m_idle.begin();
    m_leaving.splice(m_leaving.end(), m_idle, oldest);
    oldest->state = State::kLeaving;
    if (std::shared_ptr<Member> member = oldest->member.lock()) return member;
  }
  return nullptr;
}

std::size_t ConnectionLimitFor(std::size_t descriptorLimit) {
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
