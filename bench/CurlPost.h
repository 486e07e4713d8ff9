// The baselines' plain libcurl POST: one handle set up with the very headers and body our
// client sends, the connection kept alive between transfers.
#pragma once

#include <curl/curl.h>

#include <string>

namespace bench {

// Sets handle up to POST body with headers to url within 30 s. The answer's body is appended
// to *response, or dropped where response is nullptr. headers, body and response must outlive
// the transfers.
void PreparePost(CURL* handle, const std::string& url, curl_slist* headers, const std::string& body,
                 std::string* response);

// Performs the transfer handle is set up for; true when it came back with HTTP 200.
bool PerformOk(CURL* handle);

}  // namespace bench
