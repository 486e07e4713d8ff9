/*
 * Runs one blocking HTTP exchange per Perform call on a libcurl handle that lives as long as the
 * session. Perform clears the options of the exchange before, sets them anew, builds the header
 * list, picks the upload style from the method and collects the answer through Append. Failures
 * come back as text in the result, not as exceptions.
 */
#include "CurlSession.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace devicetest {
namespace {

// Returning less than size * count would make libcurl abort the transfer, so the full amount is
// reported.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct Upload {
  const std::string* body;
  std::size_t sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* source) {
  auto* upload = static_cast<Upload*>(source);
  // With a 100-byte body and a 64-byte buffer, successive calls return 64, 36 and 0; the 0 tells
  // libcurl that the upload has ended.
  const std::size_t n = std::min(size * count, upload->body->size() - upload->sent);
  std::memcpy(buffer, upload->body->data() + upload->sent, n);
  upload->sent += n;
  return n;
}

}  // namespace

CurlSession::CurlSession() : m_curl(curl_easy_init()) {}
CurlSession::~CurlSession() { curl_easy_cleanup(m_curl); }

HttpResult CurlSession::Perform(const std::string& method, const std::string& url, const std::string& body,
                                const std::vector<std::string>& headers, bool chunked) {
  HttpResult result;
  // Reset drops the options but keeps live connections, so the CA file and TLS version must be set
  // again below.
  curl_easy_reset(m_curl);
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  // Keeps proxy settings in the environment from diverting the requests.
  curl_easy_setopt(m_curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &result.headers);
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, detail);
  if (!m_caFile.empty()) curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.c_str());
  if (m_sslVersion != 0) curl_easy_setopt(m_curl, CURLOPT_SSLVERSION, m_sslVersion);
  Upload upload{&body};
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  // A POST is a SOAP 1.1 request unless the caller's headers say otherwise.
  auto named = [&headers](std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [name](const std::string& header) {
      // The size check comes first so that header[name.size()] is a character of the header.
      return header.size() > name.size() && strncasecmp(header.c_str(), name.data(), name.size()) == 0 &&
             (header[name.size()] == ':' || header[name.size()] == ';');
    });
  };
  if (method == "POST" && !named("Content-Type"))
    list = curl_slist_append(list, "Content-Type: text/xml; charset=utf-8");
  if (method == "POST" && !named("SOAPAction")) list = curl_slist_append(list, "SOAPAction: \"\"");
  if (method == "POST" && chunked) {
    list = curl_slist_append(list, "Transfer-Encoding: chunked");
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &upload);
  } else if (method == "POST") {
    // libcurl keeps the pointer without copying; the explicit size lets the body hold NUL bytes.
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, list);
  const CURLcode code = curl_easy_perform(m_curl);
  // The handle outlives detail, which is a local buffer.
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    if (detail[0] != '\0') result.error += std::string(": ") + detail;
    return result;
  }
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type);
  // The string belongs to the handle, so it is copied.
  if (type != nullptr) result.contentType = type;
  curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &result.newConnections);
  return result;
}

}  // namespace devicetest
