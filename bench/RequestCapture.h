// Records the HTTP requests a client sends, so that a baseline can send the very same
// bytes. A listener on 127.0.0.1 (port from the system) answers each request with a SOAP
// fault, which ends the client's request without a retry.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

struct CapturedRequest {
  std::string requestLine;                                   // "POST /path HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
};

class RequestCapture {
 public:
  RequestCapture();  // listening when it returns; throws std::runtime_error when it cannot
  ~RequestCapture();
  RequestCapture(const RequestCapture&) = delete;
  RequestCapture& operator=(const RequestCapture&) = delete;

  int Port() const { return m_port; }
  std::vector<CapturedRequest> Requests();

 private:
  void Serve();
  void ServeConnection(int fd);

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<CapturedRequest> m_requests;
  std::thread m_thread;
};

// The header lines of a captured request for a libcurl or raw baseline: all but Host and
// Content-Length, which the sender sets for itself.
std::vector<std::string> BaselineHeaders(const CapturedRequest& request);

}  // namespace bench
