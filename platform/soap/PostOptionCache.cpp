/*
 * Mirrors the options last set on a curl handle, so a repeated POST costs a few compares. Other
 * use of the handle makes the mirror stale until Reset.
 */
#include "PostOptionCache.h"

namespace soap {

void PostOptionCache::Reset() noexcept {
  m_urlAndMethodSet = false;
  m_headers = nullptr;
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
}

void PostOptionCache::Apply(const std::string& url, long connectTimeoutMs, long timeoutMs,
                            curl_slist* headers) noexcept {
  // While the flag stands, url is not looked at, so a different one has no effect.
  if (!m_urlAndMethodSet) {
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Recorded here so that the compares below find both timeouts equal and don't set them twice.
    m_connectTimeoutMs = connectTimeoutMs;
    m_timeoutMs = timeoutMs;
    m_urlAndMethodSet = true;
  }
  if (m_connectTimeoutMs != connectTimeoutMs)
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs = connectTimeoutMs);
  if (m_timeoutMs != timeoutMs) curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_timeoutMs = timeoutMs);
  if (m_headers != headers) {
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    m_headers = headers;
  }
}

void PostOptionCache::Release(const curl_slist* headers) noexcept {
  // A list that has since replaced this one stays on the handle.
  if (m_headers != headers) return;
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
  m_headers = nullptr;
}

}  // namespace soap
