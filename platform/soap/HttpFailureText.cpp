#include "HttpFailureText.h"

#include <algorithm>
#include <cctype>

namespace soap {

namespace {

constexpr std::string_view kBlank = " \t\r\n\f\v";
constexpr std::size_t kMaxSearchedBytes = 16u << 10;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::size_t FindNoCase(std::string_view text, std::string_view part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (StartsWithNoCase(text.substr(i), part)) return i;
  return std::string_view::npos;
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// text with each control character as \xHH, cut after maxCharacters characters (a UTF-8
// sequence counts once and is never split).
void AppendEscaped(std::string& out, std::string_view text, std::size_t maxCharacters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t characters = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool continuation = (byte & 0xC0) == 0x80;
    if (!continuation && characters++ == maxCharacters) {
      out += "...";
      return;
    }
    if (IsControl(byte)) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

// The code and reason phrase of "HTTP/1.1 404 Not Found", "" when the line is no status line.
std::string_view CodeAndPhrase(std::string_view statusLine) {
  statusLine = Trimmed(statusLine);
  if (!statusLine.starts_with("HTTP/")) return {};
  const auto space = statusLine.find(' ');
  if (space == std::string_view::npos) return {};
  return Trimmed(statusLine.substr(space + 1));
}

std::string_view FirstLine(std::string_view body) {
  while (!body.empty()) {
    const auto end = body.find('\n');
    const std::string_view line = Trimmed(body.substr(0, end));
    if (!line.empty() || end == std::string_view::npos) return line;
    body.remove_prefix(end + 1);
  }
  return {};
}

// The text of the page's body element, each tag and each run of blanks one space; enough of
// it for the reason, not the whole page.
std::string PageText(std::string_view page) {
  // An error page's body element starts near its top; a page that hides it further down
  // gives its head's text instead.
  page = page.substr(0, kMaxSearchedBytes);
  if (const auto body = FindNoCase(page, "<body"); body != std::string_view::npos) page.remove_prefix(body);
  std::string text;
  bool inTag = false;
  bool space = false;
  for (const char c : page) {
    if (text.size() > 4 * kMaxReasonBodyCharacters) break;
    if (inTag) {
      inTag = c != '>';
      space = true;
    } else if (c == '<') {
      inTag = true;
    } else if (kBlank.find(c) != std::string_view::npos) {
      space = true;
    } else {
      if (space && !text.empty()) text += ' ';
      space = false;
      text += c;
    }
  }
  return text;
}

bool IsHtml(std::string_view contentType, std::string_view body) {
  body = Trimmed(body.substr(0, 64));
  return StartsWithNoCase(Trimmed(contentType), "text/html") || StartsWithNoCase(body, "<!doctype html") ||
         StartsWithNoCase(body, "<html");
}

}  // namespace

std::string HttpFailureText(std::string_view statusLine, long status, std::string_view contentType,
                            std::string_view body) {
  std::string text = "HTTP ";
  const std::string_view codeAndPhrase = CodeAndPhrase(statusLine);
  if (codeAndPhrase.empty())
    text += std::to_string(status);
  else
    AppendEscaped(text, codeAndPhrase, 64);
  const bool html = IsHtml(contentType, body);
  const std::string page = html ? PageText(body) : std::string();
  const std::string_view said = html ? std::string_view(page) : FirstLine(body);
  if (!said.empty()) {
    text += ": ";
    AppendEscaped(text, said, kMaxReasonBodyCharacters);
  }
  return text;
}

}  // namespace soap
