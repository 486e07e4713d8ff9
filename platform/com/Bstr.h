// Length-prefixed UTF-16 strings. A BSTR points at the first character; the 32-bit byte
// length sits just before it and a zero character just after the last one. A null BSTR is
// an empty string everywhere.
#pragma once

#include "ComTypes.h"

// Copies a zero-terminated string. Returns nullptr for a null argument or when memory runs out.
BSTR SysAllocString(LPCOLESTR psz);
// Copies len characters (zero characters included); a null psz gives len uninitialised ones.
BSTR SysAllocStringLen(LPCOLESTR psz, unsigned len);
// Frees a string from SysAlloc*; null is ignored.
void SysFreeString(BSTR bstr);
// Number of characters, 0 for null.
unsigned SysStringLen(BSTR bstr);
