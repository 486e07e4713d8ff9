/*
 * Routes messages to member functions. FindEntry starts at the table that the virtual
 * GetMessageMap returns and follows the baseMap links to the root, whose null link ends the walk;
 * OnCmdMsg passes the entry found to CallHandler.
 */
#include "MessageMap.h"

const MessageMapEntry* FwFindMessageEntry(const MessageMapEntry* entries, UINT nMessage, UINT nCode, UINT nID) {
  // No length is passed, so the closing kEndOfMap entry is what stops the loop.
  for (const MessageMapEntry* e = entries; e->kind != kEndOfMap; ++e) {
    if (e->message == nMessage && e->code == nCode && nID >= e->id && nID <= e->lastId) return e;
  }
  return nullptr;
}

const MessageMapTable* CCmdTarget::GetThisMessageMap() {
  static const MessageMapEntry entries[] = {{0, 0, 0, 0, kEndOfMap, {nullptr}}};
  static const MessageMapTable map = {nullptr, &entries[0]};
  return &map;
}

const MessageMapTable* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMapEntry* CCmdTarget::FindEntry(UINT nMessage, UINT nCode, UINT nID) const {
  for (const MessageMapTable* map = GetMessageMap(); map; map = map->baseMap ? map->baseMap() : nullptr) {
    if (const MessageMapEntry* e = FwFindMessageEntry(map->entries, nMessage, nCode, nID)) return e;
  }
  return nullptr;
}

// kind decides which union member is read, so it must match the one stored. A void handler gives
// result 0; pResult may be null.
void CCmdTarget::CallHandler(const MessageMapEntry& entry, LRESULT* pResult) {
  LRESULT result = 0;
  switch (entry.kind) {
    case kVoidHandler:
      (this->*entry.handler.onVoid)();
      break;
    case kIconHandler:
      result = reinterpret_cast<LRESULT>((this->*entry.handler.onIcon)());
      break;
    case kEndOfMap:
      break;
  }
  if (pResult) *pResult = result;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const MessageMapEntry* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  CallHandler(*e, nullptr);
  return TRUE;
}
