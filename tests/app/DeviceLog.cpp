/*
 * Turns the text of the device's request log into counts and lists of operations, by cutting it
 * into lines and the lines into blank-separated fields. Listing the operations first sends a GET
 * and polls the log until one more GET line is there, so its order is count, send, wait, then
 * parse. The memory helpers do not touch the log: each connects a client of its own and moves one
 * block at offset 0.
 */
#include "DeviceLog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QTest>
#include <cstdint>
#include <sstream>

#include "QuendalSettings.h"
#include "StatusMatcher.h"
#include "SyncClient.h"

namespace {

using testsupport::IsStatus;

constexpr ULONG kPort = 801;
constexpr ULONG kIndexGroup = 16416;

// A plain HTTP GET over loopback, answered or not within 5 s.
void GetWsdl(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect or send is not reported here; the caller notices it when no new GET line
  // turns up in the log.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET /?wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      // Drains the reply until the peer closes, or until 5 s of silence make read return -1.
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    }
  }
  close(fd);
}

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "<time> <peer> #n METHOD target operation status duration ms"
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

std::size_t Count(const std::string& log, const char* method) {
  std::size_t n = 0;
  for (const std::string& line : Lines(log)) {
    const auto f = Fields(line);
    if (f.size() > 3 && f[3] == method) ++n;
  }
  return n;
}

}  // namespace

std::size_t LoggedRequests(const testsupport::DeviceProcess& dev) { return Count(dev.Log(), "POST"); }

std::vector<std::string> DeviceOperations(const testsupport::DeviceProcess& dev) {
  // Counted before the GET goes out, as the wait is for more than this: with 2 earlier GETs it
  // ends at the third.
  const std::size_t gets = Count(dev.Log(), "GET");
  GetWsdl(dev.Port());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(dev.Log(), "GET") > gets; }, 10000))
      << "the device did not log its own request; log:\n"
      << dev.Log();
  std::vector<std::string> operations;
  for (const std::string& line : Lines(dev.Log())) {
    const auto f = Fields(line);
    if (f.size() > 6 && f[3] == "POST") operations.push_back(f[5] + " " + f[6]);
  }
  return operations;
}

void SeedMemory(const testsupport::DeviceProcess& dev, const std::string& bytes) {
  client::CSyncClient client;
  client.Connect(dev.EndpointUrl().c_str());
  ASSERT_TRUE(client.m_bConnected);
  // A failed ASSERT leaves SeedMemory but not the test that called it, which goes on with unseeded
  // memory.
  ASSERT_THAT(client.Write(kQuendalNetId, kPort, kIndexGroup, 0, static_cast<ULONG>(bytes.size()),
                           reinterpret_cast<const std::uint8_t*>(bytes.data())),
              IsStatus(S_OK));
}

std::string ReadMemory(const testsupport::DeviceProcess& dev, unsigned length) {
  client::CSyncClient client;
  client.Connect(dev.EndpointUrl().c_str());
  EXPECT_TRUE(client.m_bConnected);
  std::string bytes(length, '\0');
  // Goes in as the buffer's size; the string is then cut to the value it holds after the call.
  ULONG cbLen = length;
  EXPECT_THAT(client.Read(kQuendalNetId, kPort, kIndexGroup, 0, &cbLen, reinterpret_cast<std::uint8_t*>(bytes.data())),
              IsStatus(S_OK));
  bytes.resize(cbLen);
  return bytes;
}
