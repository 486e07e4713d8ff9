// A scripted HTTP/1.1 server for tests, on 127.0.0.1 and a port the system assigns. One
// thread serves every connection; each request is recorded and answered with the next
// reply of the script (the default reply once the script is used up). Everything is
// bounded: 32 connections at once, 64 KiB of request headers and 4 MiB of body, 1000
// requests (later ones are closed unanswered), sends that stall for 2 s, five minutes of
// life; the destructor stops the thread at once, delayed answers included.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpReply {
  enum class Kind {
    kAnswer,             // status, content type (none when empty) and body with a Content-Length
    kReset,              // closes the connection with a reset instead of an answer
    kDelay,              // answers as kAnswer after delay, or never when the server stops first
    kUnboundedChunked,   // 200 with a chunked body of oversizeBytes
    kUnboundedClose,     // 200 with a body of oversizeBytes ended by closing the connection
    kHugeContentLength,  // 200 announcing oversizeBytes with a Content-Length, then sending them
    kHugeHeaders,        // a status line and oversizeBytes of header lines, then a close
    kGarbage,            // bytes that are not HTTP, then a close
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
  std::chrono::milliseconds delay{0};
  std::size_t oversizeBytes = 17u << 20;

  static HttpReply Answer(int status, std::string contentType, std::string body);
  static HttpReply Of(Kind kind);
  static HttpReply Delayed(std::chrono::milliseconds delay, HttpReply answer);
};

struct RecordedRequest {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // 1 for the first accepted connection, and so on

  // The value of the first header of that name (any case), or "" when there is none.
  std::string Header(const std::string& name) const;
};

class TestHttpServer {
 public:
  // Listens and starts serving; throws std::runtime_error when it cannot listen.
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  std::uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:<port><path>".
  std::string Url(const std::string& path = "/soap") const;

  // Appends replies to the script; requests take them in order.
  void Script(std::vector<HttpReply> replies);
  // What a request gets when the script is used up (at first: 503, "unscripted request").
  void SetDefault(HttpReply reply);

  std::vector<RecordedRequest> Requests() const;
  int AcceptedConnections() const { return m_accepted.load(); }

 private:
  struct Connection;

  void Serve();
  bool ReadFrom(Connection& connection);
  bool AnswerRequests(Connection& connection);
  bool Reply(Connection& connection, const HttpReply& reply);
  HttpReply NextReply();

  int m_listener = -1;
  int m_wake[2] = {-1, -1};  // the destructor writes to m_wake[1]; the poll loop wakes up
  std::uint16_t m_port = 0;
  std::atomic<int> m_accepted{0};
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_mutex;
  std::deque<HttpReply> m_script;
  HttpReply m_default;
  std::vector<RecordedRequest> m_requests;
  std::thread m_thread;
};

}  // namespace testsupport
