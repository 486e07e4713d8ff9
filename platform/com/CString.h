// The framework's 8-bit text: characters in the ANSI code page (Windows-1252), counted, so
// a zero byte may sit inside it.
#pragma once

#include <string>
#include <string_view>

class CString {
 public:
  CString() = default;
  CString(const char* psz) : m_text(psz ? psz : "") {}  // NOLINT(google-explicit-constructor)
  CString(const char* pch, int length) : m_text(pch, static_cast<std::size_t>(length < 0 ? 0 : length)) {}
  explicit CString(std::string text) : m_text(std::move(text)) {}

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  char GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
  // Zero-terminated; a zero byte inside the text ends it for a reader of the pointer.
  operator const char*() const { return m_text.c_str(); }  // NOLINT(google-explicit-constructor)
  const std::string& Str() const { return m_text; }

  CString& operator=(const char* psz) {
    m_text = psz ? psz : "";
    return *this;
  }
  CString& operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
  }
  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }

 private:
  std::string m_text;
};
