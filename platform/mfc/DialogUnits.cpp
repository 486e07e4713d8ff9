/*
 * Converts dialog template measures and fonts into pixels and Qt fonts. The base units come from
 * the font's metrics, and FwMapDialogRect scales by them: a quarter of cx horizontally, an eighth
 * of cy vertically.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>
#include <cstdlib>

DialogBaseUnits FwGetDialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // width / 26 is twice the average of the 52 letters; adding 1 before halving rounds it: 390
  // gives 15, then 8.
  return {(width / 26 + 1) / 2, metrics.height()};
}

// Rounds halves away from zero: 7 * 6 / 4 gives 11, and -7 * 6 / 4 gives -11. The product is 64
// bits wide; denominator must not be 0.
int FwMulDiv(int x, int numerator, int denominator) {
  const long long product = static_cast<long long>(x) * numerator;
  const long long half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect FwMapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  const int left = FwMulDiv(x, units.cx, 4);
  const int top = FwMulDiv(y, units.cy, 8);
  // Edges are scaled rather than sizes, so adjoining controls still meet. With units.cx 6, x 1 and
  // cx 1 give edges 2 and 3, a width of 1.
  const int right = FwMulDiv(x + cx, units.cx, 4);
  const int bottom = FwMulDiv(y + cy, units.cy, 8);
  return QRect(left, top, right - left, bottom - top);
}

void FwInstallFontSubstitutes() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont FwTemplateFont(const DialogTemplate& dialog) {
  QFont font(QString::fromLatin1(dialog.typeface));
  font.setPointSize(dialog.pointSize);
  // Weight 0 is the face's default; the template's 100-900 scale is Qt's.
  if (dialog.weight != 0) font.setWeight(static_cast<QFont::Weight>(dialog.weight));
  font.setItalic(dialog.italic != 0);
  return font;
}
