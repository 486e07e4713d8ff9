// The options a libcurl handle holds for a POST, as they were last handed to it. A client
// makes the same request again and again: only what changed since the last one is set again.
#pragma once

#include <curl/curl.h>

#include <string>

namespace soap {

class PostOptionCache {
 public:
  // curl is not owned and outlives the cache.
  explicit PostOptionCache(CURL* curl) noexcept : m_curl(curl) {}

  // The handle is about to be set for something else, without headers: the next POST sets
  // everything again.
  void Reset() noexcept;
  // Sets what differs from what the handle holds.
  void Apply(const std::string& url, long connectTimeoutMs, long timeoutMs, curl_slist* headers) noexcept;
  // Takes headers off the handle when it holds them: they are about to be freed.
  void Release(const curl_slist* headers) noexcept;

 private:
  CURL* m_curl;
  // The URL and the method; the URL is set only after a Reset, which a new endpoint needs.
  bool m_urlAndMethodSet = false;
  long m_connectTimeoutMs = 0;
  long m_timeoutMs = 0;
  const curl_slist* m_headers = nullptr;
};

}  // namespace soap
