#include "WireTrace.h"

#include <new>

#include "AsciiCase.h"
#include "MaskedUrl.h"

namespace soap {

namespace {

// A header line that carries credentials, with its value past the scheme as "***": libcurl
// sends a URL's user and password as Basic credentials, which are the password in base64.
std::string_view MaskedCredentials(std::string_view line, std::string& masked) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return line;
  const std::string_view name = line.substr(0, colon);
  if (!text::EqualsIgnoringAsciiCase(name, "Authorization") &&
      !text::EqualsIgnoringAsciiCase(name, "Proxy-Authorization"))
    return line;
  std::string_view value = line.substr(colon + 1);
  const std::size_t schemeStart = value.find_first_not_of(' ');
  const std::size_t schemeEnd = value.find(' ', schemeStart == std::string_view::npos ? value.size() : schemeStart);
  masked.assign(line.substr(0, colon + 1));
  if (schemeEnd != std::string_view::npos) masked.append(value.substr(0, schemeEnd));
  masked.append(" ***");
  return masked;
}

// Header lines as they went, each marked with the way it went.
void AppendLines(std::string& trace, std::string_view mark, std::string_view text) {
  std::string masked;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    trace.append(mark).append(MaskedCredentials(line, masked)).push_back('\n');
  }
}

}  // namespace

void WireTrace::Begin(std::string_view what) {
  m_bodyOutBytes = m_bodyInBytes = 0;
  m_last = CURLINFO_TEXT;
  if (m_enabled) {
    // what names the exchange by its URL, after a word such as "POST".
    const std::size_t url = what.find(' ') + 1;
    m_text.append("* ").append(what.substr(0, url)).append(text::MaskedUrl(what.substr(url))).push_back('\n');
  }
  m_start = std::chrono::steady_clock::now();
}

void WireTrace::End(const char* failure) {
  if (!m_enabled) return;
  EndBody();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
  m_text.append("* took ").append(std::to_string(took.count())).append(" ms");
  if (failure) m_text.append(": ").append(failure);
  m_text.push_back('\n');
}

void WireTrace::Note(std::string_view line) {
  if (!m_enabled) return;
  EndBody();
  m_last = CURLINFO_TEXT;
  m_text.append("* ").append(line).push_back('\n');
}

int WireTrace::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* trace) {
  if (type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_OUT && type != CURLINFO_HEADER_IN &&
      type != CURLINFO_DATA_IN)
    return 0;
  auto* self = static_cast<WireTrace*>(trace);
  // No exception may cross libcurl's frames: without the room for more, the trace stops where
  // it is and the transfer goes on.
  try {
    self->Record(type, std::string_view(data, size));
  } catch (const std::bad_alloc&) {
    self->m_enabled = false;
  }
  return 0;
}

void WireTrace::Record(curl_infotype type, std::string_view data) {
  // libcurl calls only while it is verbose, which the connector ties to the trace; the trace
  // does not rely on it.
  if (!m_enabled) return;
  if (type != m_last) {
    EndBody();
    m_last = type;
  }
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN) {
    AppendLines(m_text, type == CURLINFO_HEADER_OUT ? "> " : "< ", data);
    return;
  }
  std::size_t& bytes = type == CURLINFO_DATA_OUT ? m_bodyOutBytes : m_bodyInBytes;
  if (bytes < kMaxBodyBytes) m_text.append(data.substr(0, kMaxBodyBytes - bytes));
  bytes += data.size();
}

void WireTrace::EndBody() {
  if (m_last != CURLINFO_DATA_OUT && m_last != CURLINFO_DATA_IN) return;
  if (!m_text.empty() && m_text.back() != '\n') m_text.push_back('\n');
  const std::size_t bytes = m_last == CURLINFO_DATA_OUT ? m_bodyOutBytes : m_bodyInBytes;
  if (bytes > kMaxBodyBytes)
    m_text.append("[body of ")
        .append(std::to_string(bytes))
        .append(" bytes, the first ")
        .append(std::to_string(kMaxBodyBytes))
        .append(" shown]\n");
}

}  // namespace soap
