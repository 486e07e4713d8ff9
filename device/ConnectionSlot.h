// The place one connection holds in the connection table, from the moment it joins until it
// is destroyed: whether it is idle, and the table's count of it.
#pragma once

#include <cstddef>
#include <memory>

#include "ConnectionTable.h"

namespace device {

class ConnectionSlot {
 public:
  // table must outlive the slot.
  explicit ConnectionSlot(ConnectionTable& table) : m_table(table) {}
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  // Counts member as the newest idle connection; once only.
  void Join(std::weak_ptr<ConnectionTable::Member> member);
  void MarkIdle();
  void MarkBusy();
  // Waiting for a request (or a TLS handshake): may be closed to make room.
  bool Idle() const { return m_idle; }
  std::size_t Limit() const { return m_table.Limit(); }

 private:
  ConnectionTable& m_table;
  ConnectionTable::Ticket m_ticket;
  bool m_counted = false;  // in the table, from Join() on
  bool m_idle = true;
};

}  // namespace device
