// The framework's 8-bit texts (Windows-1252) and Qt's strings. A character that
// Windows-1252 cannot hold becomes "?".
#pragma once

#include <QString>
#include <string_view>

#include "CString.h"

QString FwAnsiToQString(std::string_view ansi);
inline QString FwAnsiToQString(const char* ansi) { return FwAnsiToQString(std::string_view(ansi ? ansi : "")); }
inline QString FwAnsiToQString(const CString& text) { return FwAnsiToQString(std::string_view(text.Str())); }
CString FwQStringToAnsi(const QString& text);
