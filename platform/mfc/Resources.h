// The resources of a program: dialog templates, icon groups and the version record, kept
// as constant data in the executable. Every program on the framework links exactly one
// resource module, `fwResourceModule` (the application's is in res/).
#pragma once

#include <cstddef>
#include <span>

#include "FwTypes.h"

// The classes of the predefined controls.
enum class DialogItemClass { kButton, kEdit, kStatic };

// One control of an extended dialog template; position and size in dialog units.
struct DialogItemTemplate {
  DWORD helpId;
  DWORD exStyle;
  DWORD style;
  short x, y, cx, cy;
  WORD id;  // IDC_STATIC for a control without an identifier
  DialogItemClass windowClass;
  const char* text;
};

struct DialogTemplate {
  WORD language;
  DWORD helpId;
  DWORD exStyle;
  DWORD style;
  short x, y, cx, cy;
  const char* caption;
  // The font, used when style has DS_SETFONT; its metrics are the dialog's base units.
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charSet;
  const char* typeface;
  std::span<const DialogItemTemplate> items;  // in template order, which is the tab order
};

// The fixed part of a version record and its texts.
struct VersionString {
  const char* key;
  const char* value;
};
struct VersionRecord {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask;
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  DWORD fileSubtype;
  DWORD fileDate[2];
  const char* stringTable;  // language and code page in hex, e.g. "040704B0"
  std::span<const VersionString> strings;
  WORD translation[2];  // language, code page
};

struct DialogResource {
  UINT id;
  const DialogTemplate* dialog;
};
// An icon group as an .ico file: a directory of images, each a device-independent bitmap
// with its AND mask.
struct IconResource {
  UINT id;
  std::span<const unsigned char> icoFile;
};

struct FW_RESOURCE_MODULE {
  std::span<const DialogResource> dialogs;
  std::span<const IconResource> icons;
  const VersionRecord* version;  // null when the program has none
};

extern const FW_RESOURCE_MODULE fwResourceModule;

// Null when the module holds no such resource.
const DialogTemplate* FwFindDialogTemplate(UINT id);
const IconResource* FwFindIconResource(UINT id);
const VersionRecord* FwGetVersionRecord();
