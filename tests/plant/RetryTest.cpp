// A DeviceLink told to retry, against a server that plays failures in a given order: which
// failures are asked again, how many times, which Writes are never, and the notes it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "DeviceLink.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "RetryRule.h"
#include "TestHttpServer.h"
#include "VariableType.h"

namespace {

using testsupport::HttpReply;

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         body + "</soap:Body></soap:Envelope>";
}

HttpReply Answer() {
  return HttpReply::Answer(
      200, "text/xml; charset=utf-8",
      Envelope("<q1:ReadResponse xmlns:q1=\"" + std::string(kQuendalNamespaceBase) + "/message/\"><ppData>" +
               client::Base64Encode(std::string("\x05\x02", 2)) + "</ppData></q1:ReadResponse>"));
}

HttpReply Fault() {
  return HttpReply::Answer(
      500, "text/xml; charset=utf-8",
      Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>busy</faultstring></soap:Fault>"));
}

HttpReply Unavailable() { return HttpReply::Answer(503, "text/html", "<html><body>busy</body></html>"); }
HttpReply NotFound() { return HttpReply::Answer(404, "text/plain", "not here"); }
HttpReply Reset() { return HttpReply::Of(HttpReply::Kind::kReset); }

config::VariableDefinition Integer() {
  config::VariableDefinition variable;
  variable.name = "Integer";
  variable.type = variables::FindType("int");
  variable.length = 2;
  variable.offset = 1;
  return variable;
}

TEST(RetryTest, OnlyFailuresTheDeviceDidNotAnswerAreAskedAgain) {
  struct Row {
    std::string name;
    std::vector<HttpReply> replies;
    bool write;
    unsigned retries;
    bool retryWrites;
    bool ok;
    std::size_t requests;
  };
  const Row rows[] = {
      {"a 503 is read again", {Unavailable(), Answer()}, false, 1, false, true, 2},
      {"without retries it fails", {Unavailable(), Answer()}, false, 0, false, false, 1},
      {"a dropped connection is read again", {Reset(), Answer()}, false, 2, false, true, 2},
      {"the retries run out", {Unavailable(), Unavailable(), Unavailable(), Answer()}, false, 2, false, false, 3},
      {"a fault is the device's answer", {Fault(), Answer()}, false, 3, false, false, 1},
      {"another status is no busy device", {NotFound(), Answer()}, false, 3, false, false, 1},
      {"a write that may have been done is not repeated", {Unavailable(), Answer()}, true, 3, false, false, 1},
      {"nor after a drop", {Reset(), Answer()}, true, 3, false, false, 1},
      {"unless it may be", {Unavailable(), Unavailable(), Answer()}, true, 3, true, true, 3},
      {"a faulted write is never repeated", {Fault(), Answer()}, true, 3, true, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TestHttpServer server;
    server.Script(row.replies);
    server.SetDefault(NotFound());
    config::RunSettings device;
    device.endpoint = server.Url();
    device.netId = kQuendalNetId;
    plant::LinkOptions options;
    options.retries = row.retries;
    options.retryWrites = row.retryWrites;
    options.timeoutMs = 2000;
    plant::DeviceLink link(device, options);
    const config::VariableDefinition variable = Integer();
    const plant::TransferOutcome outcome = row.write ? link.Write(variable, {0x05, 0x02}) : link.Read(variable);
    EXPECT_EQ(outcome.Ok(), row.ok) << outcome.status << ": " << outcome.reason;
    EXPECT_EQ(server.Requests().size(), row.requests);
    ASSERT_EQ(outcome.retries.size(), row.requests - 1);
    for (std::size_t i = 0; i < outcome.retries.size(); ++i) {
      const std::string start = "retry " + std::to_string(i + 1) + " of " + std::to_string(row.retries) + " in " +
                                std::to_string(plant::RetryDelay(static_cast<unsigned>(i)).count()) + " ms after ";
      EXPECT_EQ(outcome.retries[i].rfind(start, 0), 0u) << outcome.retries[i];
    }
    if (!row.write && row.ok) {
      EXPECT_EQ(outcome.value.text, "517");
    }
  }
}

// A kept-alive connection that drops once the request is in is never re-sent behind the link's
// back: the failure is the caller's to retry, a Read always, a Write only when allowed to.
TEST(RetryTest, ADropAfterTheRequestOnAKeptConnectionIsRetriedOnlyAsAsked) {
  struct Row {
    std::string name;
    bool write;
    bool retryWrites;
    bool ok;
    std::size_t requests;
  };
  const Row rows[] = {
      {"a read is asked again", false, false, true, 3},
      {"a write is not", true, false, false, 2},
      {"unless it may be", true, true, true, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TestHttpServer server;
    server.Script({Answer(), Reset(), Answer()});
    server.SetDefault(NotFound());
    config::RunSettings device;
    device.endpoint = server.Url();
    device.netId = kQuendalNetId;
    plant::LinkOptions options;
    options.retries = 3;
    options.retryWrites = row.retryWrites;
    options.timeoutMs = 2000;
    plant::DeviceLink link(device, options);
    const config::VariableDefinition variable = Integer();
    ASSERT_TRUE(link.Read(variable).Ok());  // the connection is now kept alive
    const plant::TransferOutcome outcome = row.write ? link.Write(variable, {0x05, 0x02}) : link.Read(variable);
    EXPECT_EQ(outcome.Ok(), row.ok) << outcome.status << ": " << outcome.reason;
    EXPECT_EQ(server.Requests().size(), row.requests);
    const std::string& failure = row.ok ? (outcome.retries.empty() ? "" : outcome.retries.front()) : outcome.reason;
    EXPECT_NE(failure.find("it was not sent again"), std::string::npos) << failure;
    EXPECT_EQ(outcome.retries.size(), row.ok ? 1u : 0u);
  }
}

// Nothing reaches a device that refuses the connection: even a Write is tried again, and the
// status is the connection's.
TEST(RetryTest, ARefusedConnectionIsTriedAgainForAWriteToo) {
  config::RunSettings device;
  device.endpoint = testsupport::DeadEndpointUrl();
  device.netId = kQuendalNetId;
  plant::LinkOptions options;
  options.retries = 2;
  plant::DeviceLink link(device, options);
  const config::VariableDefinition variable = Integer();
  const plant::TransferOutcome outcome = link.Write(variable, {0x05, 0x02});
  EXPECT_TRUE(outcome.unreachable);
  EXPECT_EQ(outcome.hr, SOAP_E_CONNECT_FAILED);
  ASSERT_EQ(outcome.retries.size(), 2u);
  EXPECT_EQ(outcome.retries[0].rfind("retry 1 of 2 in 100 ms after cannot connect to " + device.endpoint, 0), 0u)
      << outcome.retries[0];
  EXPECT_EQ(outcome.retries[1].rfind("retry 2 of 2 in 200 ms after ", 0), 0u) << outcome.retries[1];
}

TEST(RetryTest, TheDelayDoublesFromATenthOfASecondToTwoSeconds) {
  const long expected[] = {100, 200, 400, 800, 1600, 2000, 2000};
  for (unsigned attempt = 0; attempt < std::size(expected); ++attempt)
    EXPECT_EQ(plant::RetryDelay(attempt).count(), expected[attempt]) << attempt;
  EXPECT_EQ(plant::RetryDelay(1000).count(), 2000);
}

}  // namespace
