#include "Resources.h"

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
  for (const DialogResource& r : afxResourceModule.dialogs) {
    if (r.id == id) return r.dialog;
  }
  return nullptr;
}

const IconResource* AfxFindIconResource(UINT id) {
  for (const IconResource& r : afxResourceModule.icons) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const VersionRecord* AfxGetVersionRecord() { return afxResourceModule.version; }
