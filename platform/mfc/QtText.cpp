/*
 * Converts between 8-bit text and Qt strings by way of UTF-16, which QString also holds, so the
 * units pass unchanged.
 */
#include "QtText.h"

#include "CodePage.h"

QString FwAnsiToQString(std::string_view ansi) {
  const std::u16string wide = AnsiToWide(ansi);
  return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

CString FwQStringToAnsi(const QString& text) {
  return CString(WideToAnsi(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()))));
}
