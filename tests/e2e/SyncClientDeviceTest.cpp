// CSyncClient with the real SOAP components against a started quendal-device, over
// loopback.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ComTypes.h"
#include "DeviceProcess.h"
#include "FailureReason.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "StatusMatcher.h"
#include "SyncClient.h"
#include "TestCertificates.h"

namespace {

using testsupport::IsStatus;
using Bytes = std::vector<std::uint8_t>;
using testsupport::DeviceProcess;

constexpr ULONG kPort = 801;
// Not among the ports that SetUpTestSuite gives the device.
constexpr ULONG kUnknownPort = 999;
constexpr ULONG kGroup = 16416;
// Given to the device and used for the ranges at its end: the last valid offset is 255.
constexpr ULONG kMemorySize = 256;

// The dialog's three variables.
constexpr ULONG kBooleanOffset = 0, kBooleanLength = 1;
constexpr ULONG kIntegerOffset = 1, kIntegerLength = 2;
// The three variables lie back to back: byte 0, bytes 1 and 2, and bytes 3 to 83, 84 bytes in all.
constexpr ULONG kStringOffset = 3, kStringLength = 81;

// One device serves the whole suite, while each test gets a client of its own. The device's memory
// therefore carries over from test to test: a test must write what it wants to read back and may
// not count on zeros.
class SyncClientDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_device = std::make_unique<DeviceProcess>(
        std::vector<std::string>{"--ports", "801,811", "--memory-size", std::to_string(kMemorySize)});
  }
  static void TearDownTestSuite() { s_device.reset(); }

  void SetUp() override {
    m_client = std::make_unique<client::CSyncClient>();
    m_client->Connect(s_device->EndpointUrl().c_str());
    // A fatal failure in SetUp keeps the test body from running, so the tests can take a connected
    // client for granted.
    ASSERT_TRUE(m_client->m_bConnected);
  }
  void TearDown() override { m_client.reset(); }

  // Raw read of count bytes; the buffer is filled with 0xEE first so unwritten bytes show.
  HRESULT ReadBytes(ULONG port, ULONG offset, ULONG count, Bytes& bytes, ULONG& delivered) {
    bytes.assign(count, 0xEE);
    // delivered works both ways: it goes in as the number of bytes wanted and is what the caller
    // checks afterwards. On a refused read it still holds count.
    delivered = count;
    return m_client->Read(kQuendalNetId, port, kGroup, offset, &delivered, bytes.data());
  }
  // For reads that must succeed. It returns a value, and gtest's ASSERT macros need a void
  // function, so a failure is recorded with EXPECT and the test goes on with the bytes as they
  // are.
  Bytes ReadBack(ULONG offset, ULONG count) {
    Bytes bytes;
    ULONG delivered = 0;
    EXPECT_THAT(ReadBytes(kPort, offset, count, bytes, delivered), IsStatus(S_OK));
    EXPECT_EQ(delivered, count);
    return bytes;
  }

  static std::unique_ptr<DeviceProcess> s_device;
  std::unique_ptr<client::CSyncClient> m_client;
};
std::unique_ptr<DeviceProcess> SyncClientDeviceTest::s_device;

// Rows in order, each overwriting the last: false after true, 0 after 65535 and an empty
// text after a full field show that a write replaces what was there.
TEST_F(SyncClientDeviceTest, TheDialogsVariablesReadBackWhatWasWritten) {
  struct Row {
    bool boolean;
    LONG integer;
    std::string text;
  };
  // 65535 is the largest value that two bytes hold and must not come back as -1. The 81 characters
  // fill the text field to its last byte, which leaves no room for a closing zero.
  const Row rows[] = {
      {true, 517, "Hello, device"},
      {false, 65535, std::string(81, 'x')},
      {true, 0, ""},
      {false, 308, "abc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const char* netId = kQuendalNetId;
    ASSERT_THAT(m_client->WriteBool(netId, kPort, kGroup, kBooleanOffset, kBooleanLength, row.boolean), IsStatus(S_OK));
    ASSERT_THAT(m_client->WriteInt(netId, kPort, kGroup, kIntegerOffset, kIntegerLength, row.integer), IsStatus(S_OK));
    ASSERT_THAT(m_client->WriteString(netId, kPort, kGroup, kStringOffset, kStringLength, CString(row.text)),
                IsStatus(S_OK));

    // Each variable starts with a value that the row does not expect, so a read that returns S_OK
    // without storing anything is noticed.
    bool boolean = !row.boolean;
    LONG integer = -1;
    CString text("unread");
    ASSERT_THAT(m_client->ReadBool(netId, kPort, kGroup, kBooleanOffset, kBooleanLength, &boolean), IsStatus(S_OK));
    ASSERT_THAT(m_client->ReadInt(netId, kPort, kGroup, kIntegerOffset, kIntegerLength, &integer), IsStatus(S_OK));
    ASSERT_THAT(m_client->ReadString(netId, kPort, kGroup, kStringOffset, kStringLength, &text), IsStatus(S_OK));
    EXPECT_EQ(boolean, row.boolean);
    EXPECT_EQ(integer, row.integer);
    EXPECT_EQ(text.Str(), row.text);
  }
}

// The block as the device holds it after the three writes: the character, low byte first,
// the text padded with zero bytes.
TEST_F(SyncClientDeviceTest, TheVariablesLieInTheBlockAsTheDeviceKeepsThem) {
  const char* netId = kQuendalNetId;
  ASSERT_THAT(m_client->WriteBool(netId, kPort, kGroup, kBooleanOffset, kBooleanLength, true), IsStatus(S_OK));
  ASSERT_THAT(m_client->WriteInt(netId, kPort, kGroup, kIntegerOffset, kIntegerLength, 258), IsStatus(S_OK));
  ASSERT_THAT(m_client->WriteString(netId, kPort, kGroup, kStringOffset, kStringLength, CString("ab")), IsStatus(S_OK));

  // Starting from zeros makes the comparison cover the whole text field: whatever an earlier test
  // left behind "ab" must have been overwritten.
  Bytes expected(kStringOffset + kStringLength, 0);
  // The boolean is stored as the character '1', which is 0x31, not as the number 1.
  expected[0] = '1';
  // 258 is 0x0102. Its two bytes differ, so a swapped order would show.
  expected[1] = 0x02;
  expected[2] = 0x01;
  expected[3] = 'a';
  expected[4] = 'b';
  EXPECT_EQ(ReadBack(0, kStringOffset + kStringLength), expected);
}

TEST_F(SyncClientDeviceTest, ATextTravelsInWindows1252) {
  // The literal takes seven bytes in UTF-8 but five in Windows-1252, where each of the two special
  // letters is a single byte.
  const CString text(Utf8ToAnsi("Grüße"));
  ASSERT_THAT(m_client->WriteString(kQuendalNetId, kPort, kGroup, kStringOffset, kStringLength, text), IsStatus(S_OK));
  // Six bytes are read: the five letters and the first zero of the padding.
  EXPECT_EQ(ReadBack(kStringOffset, 6), (Bytes{0x47, 0x72, 0xFC, 0xDF, 0x65, 0x00}));

  CString back;
  ASSERT_THAT(m_client->ReadString(kQuendalNetId, kPort, kGroup, kStringOffset, kStringLength, &back), IsStatus(S_OK));
  EXPECT_EQ(AnsiToUtf8(back.Str()), "Grüße");
}

TEST_F(SyncClientDeviceTest, RawBytesWithZerosTravelWhole) {
  const Bytes rows[] = {
      {0x00, 0x41, 0x00, 0x00, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFE, 0x3C, 0x26, 0x3E},  // "<&>" as bytes: base64 keeps them out of the XML
  };
  // All rows go to offset 200, so after the loop bytes 200 to 204 hold the last row. The checks
  // below build on that.
  for (const Bytes& bytes : rows) {
    ASSERT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 200, static_cast<ULONG>(bytes.size()), bytes.data()),
                IsStatus(S_OK));
    EXPECT_EQ(ReadBack(200, static_cast<ULONG>(bytes.size())), bytes);
  }
  // A longer read around the written bytes: nothing before or after them was touched.
  const Bytes zeros(4, 0);
  // Clears the four bytes on either side, 196 to 199 and 205 to 208, since the memory may hold
  // something from other tests.
  ASSERT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 196, 4, zeros.data()), IsStatus(S_OK));
  ASSERT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 205, 4, zeros.data()), IsStatus(S_OK));
  const Bytes marked{0x01, 0x00, 0x02};
  // Overwrites only the middle of the last row: 0xFF at 200 and 0x3E at 204 must remain, and they
  // show in the read of 196 to 208.
  ASSERT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 201, 3, marked.data()), IsStatus(S_OK));
  EXPECT_EQ(ReadBack(196, 13), (Bytes{0, 0, 0, 0, 0xFF, 0x01, 0x00, 0x02, 0x3E, 0, 0, 0, 0}));
}

// What the device refuses comes back as a fault; the client is fine for the next request.
TEST_F(SyncClientDeviceTest, AFaultIsAServiceFaultForReadAndAFailureForWrite) {
  struct Row {
    const char* what;
    ULONG port;
    ULONG offset;
    ULONG count;
  };
  // The first row has a valid range, so only its port can be the cause. In the second, 255 + 2 is
  // one past the end. In the third, the end 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and
  // look like a range inside the memory, so the device must not be misled by such a sum.
  const Row rows[] = {
      {"unknown port", kUnknownPort, 0, 2},
      {"range past the end", kPort, kMemorySize - 1, 2},
      {"range far past the end", kPort, 0xFFFFFFF0u, 0x20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes bytes;
    ULONG delivered = 0;
    EXPECT_THAT(ReadBytes(row.port, row.offset, row.count, bytes, delivered), IsStatus(E_SERVICE_FAULT));
    // A refused read leaves both the count and the 0xEE filling as they were, so a caller must go
    // by the status and not by the count.
    EXPECT_EQ(delivered, row.count);
    EXPECT_EQ(bytes, Bytes(row.count, 0xEE));
    const Bytes payload(row.count, 0x5A);
    EXPECT_THAT(m_client->Write(kQuendalNetId, row.port, kGroup, row.offset, row.count, payload.data()),
                IsStatus(E_FAIL));

    // The same client goes straight on with a valid write and read, without a new Connect.
    const Bytes ok{0x42};
    EXPECT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 10, 1, ok.data()), IsStatus(S_OK));
    EXPECT_EQ(ReadBack(10, 1), ok);
  }
}

// The typed operations pass the statuses through unchanged.
TEST_F(SyncClientDeviceTest, TypedOperationsOnAnUnknownPortReturnTheStatusAndKeepTheResult) {
  const char* netId = kQuendalNetId;
  // None of these is a default such as false, 0 or an empty text, so a read that clears its result
  // before it fails would be noticed.
  bool boolean = true;
  LONG integer = 77;
  CString text("kept");
  EXPECT_THAT(m_client->ReadBool(netId, kUnknownPort, kGroup, 0, 1, &boolean), IsStatus(E_SERVICE_FAULT));
  EXPECT_THAT(m_client->ReadInt(netId, kUnknownPort, kGroup, 1, 2, &integer), IsStatus(E_SERVICE_FAULT));
  EXPECT_THAT(m_client->ReadString(netId, kUnknownPort, kGroup, 3, 81, &text), IsStatus(E_SERVICE_FAULT));
  EXPECT_TRUE(boolean);
  EXPECT_EQ(integer, 77);
  EXPECT_EQ(text.Str(), "kept");
  EXPECT_THAT(m_client->WriteBool(netId, kUnknownPort, kGroup, 0, 1, true), IsStatus(E_FAIL));
  EXPECT_THAT(m_client->WriteInt(netId, kUnknownPort, kGroup, 1, 2, 5), IsStatus(E_FAIL));
  EXPECT_THAT(m_client->WriteString(netId, kUnknownPort, kGroup, 3, 81, CString("x")), IsStatus(E_FAIL));
}

// Over https, with the test CA given to the connector as a caller does: the transfers work,
// and without it Connect is refused with the certificate's reason.
TEST(SyncClientTlsDeviceTest, WithTheCaFileTheTransfersWorkAndWithoutItConnectIsRefused) {
  // Declared before the device and so destroyed after it: the device is started with the paths of
  // these files.
  const testsupport::TestCertificates certificates;
  const DeviceProcess device({"--tls-cert", certificates.Server().cert, "--tls-key", certificates.Server().key});
  ASSERT_TRUE(device.Url().starts_with("https://")) << device.Url();

  client::CSyncClient client;
  // This has to come before Connect, which already checks the certificate over https, as the
  // second client below shows.
  client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(certificates.CaFile().c_str()));
  client.Connect(device.Url().c_str());
  ASSERT_TRUE(client.m_bConnected);
  const Bytes written{0x00, 0x54, 0x4C, 0x53, 0xFF};
  ASSERT_THAT(client.Write(kQuendalNetId, kPort, kGroup, 20, static_cast<ULONG>(written.size()), written.data()),
              IsStatus(S_OK));
  Bytes read(written.size(), 0xEE);
  ULONG delivered = static_cast<ULONG>(read.size());
  ASSERT_THAT(client.Read(kQuendalNetId, kPort, kGroup, 20, &delivered, read.data()), IsStatus(S_OK));
  EXPECT_EQ(delivered, written.size());
  EXPECT_EQ(read, written);
  // The device's own log confirms that it answered both requests, on its path and with status 200.
  EXPECT_TRUE(device.LogShows({" POST " + device.Path() + " Write 200 "})) << device.Log();
  EXPECT_TRUE(device.LogShows({" POST " + device.Path() + " Read 200 "})) << device.Log();

  // The CA file is a property of one client's connector, so this new client knows nothing of the
  // one set above.
  client::CSyncClient untrusting;
  try {
    untrusting.Connect(device.Url().c_str());
    // Reached only if Connect returns; without it the test would pass even if nothing was thrown.
    ADD_FAILURE() << "Connect without the CA file succeeded";
  } catch (const _com_error& e) {
    EXPECT_THAT(e.Error(), IsStatus(SOAP_E_TLS)) << e.ErrorMessage();
  }
  EXPECT_FALSE(untrusting.m_bConnected);
  // The exception carries the status, while the full reason stays readable from the connector
  // after the failed Connect.
  const _variant_t reason = untrusting.m_pConnector->GetProperty(kPropertyErrorText);
  // bstrVal is a member of a union and may be read only when vt says that it is the one in use, so
  // a mismatch has to end the test here.
  ASSERT_EQ(reason.vt, VT_BSTR);
  // The true asks for a copy. Without it the _bstr_t and the variant would both free the same
  // string.
  const std::string text = _bstr_t(reason.bstrVal, true).Ansi();
  // Only the beginning and the end of the reason are compared; what follows "valid " is left open.
  EXPECT_TRUE(
      text.starts_with("SSL certificate problem: unable to get local issuer certificate; certificate subject "
                       "CN=localhost, issuer CN=Quendal Test CA, valid "))
      << text;
  EXPECT_TRUE(
      text.ends_with(", TLSv1.3; the device's certificate is not trusted: give its CA with --ca-file or "
                     "ca-file in the settings"))
      << text;
}

// A wrong path reaches the device, which refuses it: the reason is its status and its words.
TEST(SyncClientWrongPathTest, TheReasonNamesTheHttpStatusAndTheDevicesAnswer) {
  const DeviceProcess device({"--quiet"});
  client::CSyncClient client;
  client.Connect(("http://127.0.0.1:" + std::to_string(device.Port()) + "/wrong").c_str());
  // The wrong path does not show in Connect. It comes to light with the first request, the Read
  // below.
  ASSERT_TRUE(client.m_bConnected);
  std::array<std::uint8_t, 2> bytes{};
  ULONG count = 2;
  const HRESULT read = client.Read(kQuendalNetId, kPort, kGroup, 0, &count, bytes.data());
  EXPECT_THAT(read, IsStatus(E_REQUEST_FAILED));
  // The reason joins the HTTP status with the text of the device's answer, which names the path
  // that would have been right.
  EXPECT_EQ(client::FailureReason(client, read), "HTTP 404 Not Found: not found: this device serves " + device.Path());
  const HRESULT write = client.Write(kQuendalNetId, kPort, kGroup, 0, 2, bytes.data());
  // A refusal at the HTTP level gives Write the same status as Read. Only a SOAP fault tells them
  // apart, with E_FAIL for Write and E_SERVICE_FAULT for Read.
  EXPECT_THAT(write, IsStatus(E_REQUEST_FAILED));
  EXPECT_EQ(client::FailureReason(client, write), "HTTP 404 Not Found: not found: this device serves " + device.Path());
}

// An endpoint whose scheme is not the one the device speaks: the reason says which it speaks.
TEST(SyncClientSchemeTest, TheReasonSaysWhichSchemeTheDeviceSpeaks) {
  const testsupport::TestCertificates certificates;
  const DeviceProcess https(
      {"--quiet", "--tls-cert", certificates.Server().cert, "--tls-key", certificates.Server().key});
  const DeviceProcess http({"--quiet"});
  client::CSyncClient toHttps;
  // The address is put together by hand, because the scheme has to disagree with the device while
  // its port and path are right.
  toHttps.Connect(("http://127.0.0.1:" + std::to_string(https.Port()) + https.Path()).c_str());
  ASSERT_TRUE(toHttps.m_bConnected) << "Connect's probe over http only connects";
  std::array<std::uint8_t, 2> bytes{};
  ULONG count = 2;
  const HRESULT read = toHttps.Read(kQuendalNetId, kPort, kGroup, 0, &count, bytes.data());
  EXPECT_THAT(read, IsStatus(E_REQUEST_FAILED));
  // The first part is what the transfer itself reported; the part after the semicolon names the
  // mismatch of the schemes.
  EXPECT_EQ(client::FailureReason(toHttps, read),
            "Empty reply from server; the endpoint is http:// but the device speaks https");

  client::CSyncClient toHttp;
  // In this direction Connect itself fails, since over https it needs a TLS handshake that a plain
  // device cannot give. Over http the mismatch showed only at the Read.
  try {
    toHttp.Connect(("https://127.0.0.1:" + std::to_string(http.Port()) + http.Path()).c_str());
    ADD_FAILURE() << "Connect over https to a plain device succeeded";
  } catch (const _com_error& e) {
    EXPECT_THAT(e.Error(), IsStatus(SOAP_E_TLS));
  }
  // FailureReason is asked about a client whose Connect has thrown, so it has to work without a
  // connection.
  const std::string reason = client::FailureReason(toHttp, SOAP_E_TLS);
  // Searched for and not compared whole, so the wording in front of it may differ.
  EXPECT_NE(reason.find("wrong version number; the endpoint is https:// but the device speaks http"), std::string::npos)
      << reason;
}

TEST(SyncClientDeadEndpointTest, ConnectThrowsAndLeavesTheClientUnconnected) {
  const std::string url = testsupport::DeadEndpointUrl();
  client::CSyncClient client;
  try {
    client.Connect(url.c_str());
    ADD_FAILURE() << "Connect to " << url << " did not throw";
  } catch (const _com_error& e) {
    // With nobody answering at the address, the status is another one than for a failed handshake,
    // which is SOAP_E_TLS in the tests above.
    EXPECT_THAT(e.Error(), IsStatus(SOAP_E_CONNECT_FAILED)) << e.ErrorMessage();
  }
  EXPECT_FALSE(client.m_bConnected);
}

}  // namespace
