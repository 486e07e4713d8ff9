/*
 * Sends HTTP requests to a device under test in two ways and collects what comes back. Perform
 * sets up one libcurl handle afresh for each exchange, and the callbacks gather headers and body
 * into the result or feed a chunked upload. LoopbackSocket works on raw bytes instead: both of its
 * read methods go through Receive, which waits with poll until a condition holds, the peer closes
 * or the time is up.
 */
#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace devicetest {
namespace {

// Serves both headers and body. It has to return the full byte count, as libcurl takes any other
// number for a write error and aborts the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct Upload {
  const std::string* body;
  std::size_t sent = 0;
};

// Hands over as much as fits and remembers the position. A body of 100000 bytes with room for
// 65536 goes out as 65536, then 34464, then 0, and that 0 tells libcurl the upload is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* source) {
  auto* upload = static_cast<Upload*>(source);
  const std::size_t n = std::min(size * count, upload->body->size() - upload->sent);
  std::memcpy(buffer, upload->body->data() + upload->sent, n);
  upload->sent += n;
  return n;
}

// Counts matches that do not overlap: "aa" is found once in "aaa".
int Count(const std::string& haystack, const std::string& needle) {
  int found = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
    ++found;
  }
  return found;
}

}  // namespace

CurlSession::CurlSession() : m_curl(curl_easy_init()) {}
CurlSession::~CurlSession() { curl_easy_cleanup(m_curl); }

HttpResult CurlSession::Perform(const std::string& method, const std::string& url, const std::string& body,
                                const std::vector<std::string>& headers, bool chunked) {
  HttpResult result;
  // Drops the previous exchange's options, among them pointers to its local variables, but keeps
  // the open connections for reuse.
  curl_easy_reset(m_curl);
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  // Ignores proxies set in the environment, so the request goes straight to the device.
  curl_easy_setopt(m_curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &result.headers);
  Upload upload{&body};
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  if (method == "POST" && chunked) {
    list = curl_slist_append(list, "Transfer-Encoding: chunked");
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &upload);
  } else if (method == "POST") {
    // libcurl does not copy this data, so body must stay unchanged until the transfer ends. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, list);
  const CURLcode code = curl_easy_perform(m_curl);
  // The handle only refers to the list, so it may be freed no earlier than after the transfer.
  curl_slist_free_all(list);
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type);
  if (type != nullptr) result.contentType = type;
  curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &result.newConnections);
  return result;
}

LoopbackSocket::LoopbackSocket(int port) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(m_fd);
    m_fd = -1;
  }
}

LoopbackSocket::~LoopbackSocket() {
  if (m_fd >= 0) close(m_fd);
}

bool LoopbackSocket::Send(const std::string& bytes) {
  // MSG_NOSIGNAL turns writing to a closed peer into a failed send; otherwise SIGPIPE would end
  // the test process.
  return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string LoopbackSocket::ReadUntilClosed(std::chrono::milliseconds within, bool* closed) {
  std::string received;
  *closed = Receive(received, within, [] { return false; });
  return received;
}

std::string LoopbackSocket::ReadUntil(const std::string& text, int count, std::chrono::milliseconds within) {
  std::string received;
  Receive(received, within, [&] { return Count(received, text) >= count; });
  return received;
}

bool LoopbackSocket::Receive(std::string& received, std::chrono::milliseconds within,
                             const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  // The condition is checked before each wait, so text that has already arrived ends the read at
  // once.
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{m_fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    // An orderly close (0) and an error such as a reset (-1) both count as closed by the peer.
    if (n <= 0) return true;
    received.append(chunk, static_cast<std::size_t>(n));
  }
  return false;
}

}  // namespace devicetest
