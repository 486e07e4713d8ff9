// Message boxes: modal to their owner (or to the application when there is none).
#pragma once

#include "FwTypes.h"

// Shows text with the buttons and icon of nType (MB_OK, MB_ICONEXCLAMATION, ...), captioned
// with caption or, when null, the application's name. Returns the button that closed the
// box: IDOK, IDCANCEL, IDYES or IDNO.
int FwShowMessageBox(HWND owner, const char* text, const char* caption, UINT nType);
// The same with details a click away: the box shows text and offers to show details too
// (none when details is null or empty, as above).
int FwShowMessageBoxWithDetails(HWND owner, const char* text, const char* details, const char* caption, UINT nType);
// The same, owned by the application's main window.
int FwMessageBox(const char* text, UINT nType = MB_OK);
