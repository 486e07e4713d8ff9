// The framework's 8-bit texts (Windows-1252) and Qt's strings. A character that
// Windows-1252 cannot hold becomes "?".
#pragma once

#include <QString>
#include <string_view>

#include "CString.h"

QString AfxAnsiToQString(std::string_view ansi);
inline QString AfxAnsiToQString(const char* ansi) { return AfxAnsiToQString(std::string_view(ansi ? ansi : "")); }
inline QString AfxAnsiToQString(const CString& text) { return AfxAnsiToQString(std::string_view(text.Str())); }
CString AfxQStringToAnsi(const QString& text);
