// Whole HTTP exchanges for the device tests, through libcurl. What libcurl would not send
// (trickled, pipelined or idle requests) goes through testsupport::RawHttpClient.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace devicetest {

struct HttpResult {
  long status = 0;  // 0 when the exchange failed; error says why
  std::string contentType;
  std::string headers;
  std::string body;
  std::string error;
  long newConnections = 0;  // connections libcurl opened for this exchange
};

// One libcurl handle: its connection stays alive across exchanges. Each exchange is bounded
// to 10 s.
class CurlSession {
 public:
  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // A POST carries "Content-Type: text/xml; charset=utf-8" and an empty SOAPAction unless
  // headers name their own ("SOAPAction;" sends one with no value, "Content-Type:" none).
  HttpResult Perform(const std::string& method, const std::string& url, const std::string& body = "",
                     const std::vector<std::string>& headers = {}, bool chunked = false);

  // For the exchanges that follow, over https: the PEM file trusted instead of the system's
  // store ("" for the system's store), and the CURLOPT_SSLVERSION value (0 for libcurl's
  // default).
  void SetCaFile(std::string caFile) { m_caFile = std::move(caFile); }
  void SetSslVersion(long version) { m_sslVersion = version; }

 private:
  CURL* m_curl;
  std::string m_caFile;
  long m_sslVersion = 0;
};

}  // namespace devicetest
