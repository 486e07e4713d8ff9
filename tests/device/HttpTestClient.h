// Plain HTTP for the device tests: libcurl for whole exchanges, a raw loopback socket for
// what libcurl would not send (trickled, pipelined or idle requests).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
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

  HttpResult Perform(const std::string& method, const std::string& url, const std::string& body = "",
                     const std::vector<std::string>& headers = {}, bool chunked = false);

 private:
  CURL* m_curl;
};

class LoopbackSocket {
 public:
  explicit LoopbackSocket(int port);  // connects to 127.0.0.1:port; IsOpen() says whether it did
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  bool Send(const std::string& bytes);  // false once the peer has closed or reset
  // Reads until the peer closes or `within` has passed; closed says which.
  std::string ReadUntilClosed(std::chrono::milliseconds within, bool* closed);
  // Reads until text has arrived `count` times or `within` has passed.
  std::string ReadUntil(const std::string& text, int count, std::chrono::milliseconds within);

 private:
  // Appends what arrives until done() or the time is up; true when the peer closed first.
  bool Receive(std::string& received, std::chrono::milliseconds within, const std::function<bool()>& done);

  int m_fd = -1;
};

}  // namespace devicetest
