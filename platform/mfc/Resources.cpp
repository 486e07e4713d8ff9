/*
 * Looks up the linked module's resources; searches by id are linear, and the first match wins if
 * an id occurs twice.
 */
#include "Resources.h"

const DialogTemplate* FwFindDialogTemplate(UINT id) {
  for (const DialogResource& r : fwResourceModule.dialogs) {
    if (r.id == id) return r.dialog;
  }
  return nullptr;
}

const IconResource* FwFindIconResource(UINT id) {
  for (const IconResource& r : fwResourceModule.icons) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const VersionRecord* FwGetVersionRecord() { return fwResourceModule.version; }
