// Dialog units: a template measures in quarters of the font's average character width
// (horizontally) and eighths of its height (vertically), so a dialog keeps its layout
// with whatever font it gets.
#pragma once

#include <QFont>
#include <QRect>

#include "Resources.h"

struct DialogBaseUnits {
  int cx;  // average width of the letters A-Z a-z, rounded
  int cy;  // height of the font
};

DialogBaseUnits FwGetDialogBaseUnits(const QFont& font);
// x * numerator / denominator, rounded half away from zero.
int FwMulDiv(int x, int numerator, int denominator);
QRect FwMapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The font of a template. A face the machine lacks falls back through the substitutions
// that FwInstallFontSubstitutes puts in place.
QFont FwTemplateFont(const DialogTemplate& dialog);
// "MS Sans Serif" becomes Liberation Sans, whose metrics come closest, then DejaVu Sans.
void FwInstallFontSubstitutes();
