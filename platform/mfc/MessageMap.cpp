#include "MessageMap.h"

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* entries, UINT nMessage, UINT nCode, UINT nID) {
  for (const AFX_MSGMAP_ENTRY* e = entries; e->nSig != AfxSig_end; ++e) {
    if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
  }
  return nullptr;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {nullptr}}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT nMessage, UINT nCode, UINT nID) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    if (const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(map->lpEntries, nMessage, nCode, nID)) return e;
  }
  return nullptr;
}

void CCmdTarget::CallHandler(const AFX_MSGMAP_ENTRY& entry, LRESULT* pResult) {
  LRESULT result = 0;
  switch (entry.nSig) {
    case AfxSig_vv:
      (this->*entry.pfn.pfn_vv)();
      break;
    case AfxSig_hv:
      result = reinterpret_cast<LRESULT>((this->*entry.pfn.pfn_hv)());
      break;
    case AfxSig_end:
      break;
  }
  if (pResult) *pResult = result;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  CallHandler(*e, nullptr);
  return TRUE;
}
