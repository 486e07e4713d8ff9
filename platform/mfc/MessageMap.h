// Message maps: each class keeps a static table of (message, notification code, control id,
// handler) and a link to its base class's table. A message goes to the first entry that
// matches, searching the class's own table before its bases'.
#pragma once

#include "FwTypes.h"

class CCmdTarget;

// Handlers are stored as one member-function type and called back with their own.
using CommandHandler = void (CCmdTarget::*)();
union HandlerPointer {
  CommandHandler onVoid;
  HICON (CCmdTarget::*onIcon)();
};
enum HandlerKind : UINT {
  kEndOfMap = 0,
  kVoidHandler,  // void handler()
  kIconHandler,  // HICON handler()
};

struct MessageMapEntry {
  UINT message;
  UINT code;    // notification code of WM_COMMAND, else 0
  UINT id;      // control or command identifier of WM_COMMAND, else 0
  UINT lastId;  // last of a range of identifiers, else id
  HandlerKind kind;
  HandlerPointer handler;  // the member that kind names
};

struct MessageMapTable {
  const MessageMapTable* (*baseMap)();  // null for the root of the hierarchy
  const MessageMapEntry* entries;       // ends with a kEndOfMap entry
};

// The entry of entries for message, code and id, or null.
const MessageMapEntry* FwFindMessageEntry(const MessageMapEntry* entries, UINT nMessage, UINT nCode, UINT nID);

// The root of everything that receives commands.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Calls the handler of command nID with notification nCode from the message map; false
  // when no table of the class or its bases has one.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

  static const MessageMapTable* GetThisMessageMap();
  virtual const MessageMapTable* GetMessageMap() const;

 protected:
  // The entry that handles message in this object's map or its bases', or null.
  const MessageMapEntry* FindEntry(UINT nMessage, UINT nCode, UINT nID) const;
  void CallHandler(const MessageMapEntry& entry, LRESULT* pResult);
};

#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const MessageMapTable* GetThisMessageMap(); \
  const MessageMapTable* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
  const MessageMapTable* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const MessageMapTable* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                         \
    using TheBaseClass = baseClass;                                                      \
    static const MessageMapEntry kMapEntries[] = {
#define END_MESSAGE_MAP()                                                                        \
  {                                                                                              \
    0, 0, 0, 0, kEndOfMap, { nullptr }                                                           \
  }                                                                                              \
  }                                                                                              \
  ;                                                                                              \
  static const MessageMapTable messageMap = {&TheBaseClass::GetThisMessageMap, &kMapEntries[0]}; \
  return &messageMap;                                                                            \
  }

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND,                    \
   CN_COMMAND,                    \
   static_cast<UINT>(id),         \
   static_cast<UINT>(id),         \
   kVoidHandler,                  \
   {static_cast<CommandHandler>(&memberFxn)}},
#define ON_BN_CLICKED(id, memberFxn) \
  {WM_COMMAND,                       \
   BN_CLICKED,                       \
   static_cast<UINT>(id),            \
   static_cast<UINT>(id),            \
   kVoidHandler,                     \
   {static_cast<CommandHandler>(&ThisClass::memberFxn)}},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, kVoidHandler, {static_cast<CommandHandler>(&ThisClass::OnPaint)}},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON,          \
   0,                         \
   0,                         \
   0,                         \
   kIconHandler,              \
   {.onIcon = static_cast<HICON (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon)}},
