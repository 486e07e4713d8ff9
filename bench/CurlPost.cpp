/*
 * Configures a libcurl handle for one repeatable POST and runs it, reducing the outcome to a yes
 * or no. The options stay on the handle, so one preparation serves many transfers.
 */
#include "CurlPost.h"

namespace bench {
namespace {

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Claims every byte as handled, since libcurl fails a transfer whose callback returns less than it
// was given.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

void PreparePost(CURL* handle, const std::string& url, curl_slist* headers, const std::string& body,
                 std::string* response) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer and makes no copy; the explicit size lets the body hold zero bytes.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  if (response) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, response);
  } else {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
  }
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 30000L);
}

bool PerformOk(CURL* handle) {
  long status = 0;
  return curl_easy_perform(handle) == CURLE_OK &&
         curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

}  // namespace bench
