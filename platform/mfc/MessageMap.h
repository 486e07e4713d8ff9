// Message maps: each class keeps a static table of (message, notification code, control id,
// handler) and a link to its base class's table. A message goes to the first entry that
// matches, searching the class's own table before its bases'.
#pragma once

#include "AfxTypes.h"

class CCmdTarget;

// Handlers are stored as one member-function type and called back with their own.
using AFX_PMSG = void (CCmdTarget::*)();
union AfxHandler {
  AFX_PMSG pfn_vv;
  HICON (CCmdTarget::*pfn_hv)();
};
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,  // void handler()
  AfxSig_hv,  // HICON handler()
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;    // notification code of WM_COMMAND, else 0
  UINT nID;      // control or command identifier of WM_COMMAND, else 0
  UINT nLastID;  // last of a range of identifiers, else nID
  AfxSig nSig;
  AfxHandler pfn;  // the member that nSig names
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root of the hierarchy
  const AFX_MSGMAP_ENTRY* lpEntries;     // ends with an AfxSig_end entry
};

// The entry of entries for message, code and id, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* entries, UINT nMessage, UINT nCode, UINT nID);

// The root of everything that receives commands.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Calls the handler of command nID with notification nCode from the message map; false
  // when no table of the class or its bases has one.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  // The entry that handles message in this object's map or its bases', or null.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT nMessage, UINT nCode, UINT nID) const;
  void CallHandler(const AFX_MSGMAP_ENTRY& entry, LRESULT* pResult);
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  {                                                                                             \
    0, 0, 0, 0, AfxSig_end, { nullptr }                                                         \
  }                                                                                             \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND,                    \
   CN_COMMAND,                    \
   static_cast<UINT>(id),         \
   static_cast<UINT>(id),         \
   AfxSig_vv,                     \
   {static_cast<AFX_PMSG>(&memberFxn)}},
#define ON_BN_CLICKED(id, memberFxn) \
  {WM_COMMAND,                       \
   BN_CLICKED,                       \
   static_cast<UINT>(id),            \
   static_cast<UINT>(id),            \
   AfxSig_vv,                        \
   {static_cast<AFX_PMSG>(&ThisClass::memberFxn)}},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, {static_cast<AFX_PMSG>(&ThisClass::OnPaint)}},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv, {.pfn_hv = static_cast<HICON (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon)}},
