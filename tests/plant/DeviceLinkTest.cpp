// DeviceLink against a server that answers every Read with the same bytes: what each type makes
// of bytes that are too few or no value of it, and the statuses the typed reads have always had.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base64.h"
#include "DeviceLink.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "TestHttpServer.h"
#include "VariableType.h"

namespace {

std::string ReadResponse(const std::string& bytes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:ReadResponse "
         "xmlns:q1=\"" +
         std::string(kQuendalNamespaceBase) + "/message/\"><ppData>" + client::Base64Encode(bytes) +
         "</ppData></q1:ReadResponse></soap:Body></soap:Envelope>";
}

config::VariableDefinition Variable(const char* type, std::uint32_t length) {
  config::VariableDefinition variable;
  variable.name = type;
  variable.type = variables::FindType(type);
  variable.length = length;
  return variable;
}

TEST(DeviceLinkTest, BytesThatAreNoValueFailAsEachTypeHasIt) {
  struct Row {
    const char* type;
    std::uint32_t length;
    std::string delivered;
    HRESULT hr;
    std::string status;  // "" for a value
    std::string text;    // the value, or how the reason starts
  };
  const Row rows[] = {
      {"bool", 1, "1", S_OK, "", "true"},
      {"bool", 1, "", E_FAIL, "E_FAIL (0x80004005)", ""},
      {"int", 2, std::string("\x05\x02", 2), S_OK, "", "517"},
      {"int", 2, "\x05", E_FAIL, "E_FAIL (0x80004005)", ""},
      {"bytes", 4, "abcd", S_OK, "", "61626364"},
      {"bytes", 4, "abc", S_OK, "short read", "delivered 3 of 4 bytes"},
      {"string", 81, "abc", S_OK, "", "abc"},
      {"u32", 4, "abc", S_OK, "bad value", "delivered 3 of 4 bytes"},
      {"bool8", 1, "\x02", S_OK, "bad value", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " of " + std::to_string(row.delivered.size()) + " bytes");
    testsupport::TestHttpServer server;
    server.SetDefault(testsupport::HttpReply::Answer(200, "text/xml; charset=utf-8", ReadResponse(row.delivered)));
    config::RunSettings device;
    device.endpoint = server.Url();
    device.netId = kQuendalNetId;
    plant::DeviceLink link(device, {});
    const config::VariableDefinition variable = Variable(row.type, row.length);
    const plant::TransferOutcome outcome = link.Read(variable);
    EXPECT_EQ(outcome.variable, &variable);
    EXPECT_EQ(outcome.hr, row.hr);
    EXPECT_EQ(outcome.status, row.status);
    if (row.status.empty()) {
      EXPECT_EQ(outcome.value.text, row.text);
    } else {
      EXPECT_EQ(outcome.reason.rfind(row.text, 0), 0u) << outcome.reason;
    }
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(DeviceLinkTest, AnUnreachableDeviceSaysWhyAndNothingIsRead) {
  config::RunSettings device;
  device.endpoint = testsupport::DeadEndpointUrl();
  device.netId = kQuendalNetId;
  plant::DeviceLink link(device, {});
  std::string error;
  EXPECT_FALSE(link.Connect(error));
  EXPECT_EQ(error.rfind("cannot connect to " + device.endpoint + ": ", 0), 0u) << error;
  EXPECT_FALSE(link.Connected());
  const config::VariableDefinition variable = Variable("int", 2);
  const plant::TransferOutcome outcome = link.Read(variable);
  EXPECT_TRUE(outcome.unreachable);
  EXPECT_EQ(outcome.hr, SOAP_E_CONNECT_FAILED);
  EXPECT_EQ(outcome.reason.rfind("cannot connect to ", 0), 0u) << outcome.reason;
}

// A device that goes away between two reads refuses the second one's connection: the reason
// names the endpoint as every other line does, with its password masked.
TEST(DeviceLinkTest, ARefusedConnectionUnderAReadMasksThePassword) {
  auto server = std::make_unique<testsupport::TestHttpServer>();
  server->SetDefault(testsupport::HttpReply::Answer(200, "text/xml; charset=utf-8", ReadResponse("1")));
  config::RunSettings device;
  device.endpoint = "http://alice:secret@127.0.0.1:" + std::to_string(server->Port()) + "/soap";
  device.netId = kQuendalNetId;
  plant::DeviceLink link(device, {});
  const config::VariableDefinition variable = Variable("bool", 1);
  ASSERT_TRUE(link.Read(variable).Ok());
  server.reset();
  const plant::TransferOutcome outcome = link.Read(variable);
  EXPECT_FALSE(outcome.Ok());
  EXPECT_EQ(outcome.hr, SOAP_E_CONNECT_FAILED) << outcome.status << ": " << outcome.reason;
  EXPECT_NE(outcome.reason.find("alice:***@127.0.0.1"), std::string::npos) << outcome.reason;
  EXPECT_EQ(outcome.reason.find("secret"), std::string::npos) << outcome.reason;
}

}  // namespace
