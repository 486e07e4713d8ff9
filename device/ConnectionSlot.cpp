/*
 * Ties a table entry to a connection's lifetime: Join() must come before either Mark call, and the
 * destructor removes only what was joined.
 */
#include "ConnectionSlot.h"

namespace device {

ConnectionSlot::~ConnectionSlot() {
  if (m_counted) m_table.Remove(m_ticket);
}

void ConnectionSlot::Join(std::weak_ptr<ConnectionTable::Member> member) {
  m_ticket = m_table.Add(std::move(member));
  m_counted = true;
}

void ConnectionSlot::MarkIdle() {
  m_idle = true;
  m_table.MarkIdle(m_ticket);
}

void ConnectionSlot::MarkBusy() {
  m_idle = false;
  m_table.MarkBusy(m_ticket);
}

}  // namespace device
