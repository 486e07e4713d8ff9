// What a verbose client shows of its exchanges. For each: a line naming it, the header lines
// as they went ("> " out, "< " in), each body as it went, cut after kMaxBodyBytes with a note
// of its size, and the time the exchange took, with libcurl's reason when it failed.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

class WireTrace {
 public:
  static constexpr std::size_t kMaxBodyBytes = 64u << 10;

  // Nothing is recorded while it is off; what was recorded stays until it is cleared.
  bool Enabled() const noexcept { return m_enabled; }
  void Enable(bool on) noexcept { m_enabled = on; }

  // An exchange starts; what names it in the trace: a word and a URL, or a URL. The URL's
  // password is shown as "***", as is the value of a header with credentials.
  void Begin(std::string_view what);
  // The exchange has ended; failure is the reason it failed, nullptr when it did not.
  void End(const char* failure);
  // A line of what the connector saw itself, such as a TLS handshake's, as "* " and line.
  void Note(std::string_view line);
  // libcurl's debug function, with the trace as its data.
  static int OnDebug(CURL* curl, curl_infotype type, char* data, size_t size, void* trace);

  const std::string& Text() const noexcept { return m_text; }
  void Clear() noexcept { m_text.clear(); }

 private:
  void Record(curl_infotype type, std::string_view data);
  // The end of a body: its note when it was cut.
  void EndBody();

  bool m_enabled = false;
  std::string m_text;
  // Of the exchange in progress: the bytes of each body so far and what was last written.
  std::size_t m_bodyOutBytes = 0;
  std::size_t m_bodyInBytes = 0;
  curl_infotype m_last = CURLINFO_TEXT;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace soap
