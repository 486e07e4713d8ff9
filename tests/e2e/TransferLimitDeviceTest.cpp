// The largest transfer the device documents (1 MiB) against a started quendal-device, for
// Read and Write, and one byte more: the limit itself goes through, and one past it is the
// device's fault, never a refusal of the request's size by its HTTP server.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComTypes.h"
#include "DeviceProcess.h"
#include "FailureReason.h"
#include "QuendalSettings.h"
#include "StatusMatcher.h"
#include "SyncClient.h"

namespace {

using testsupport::IsStatus;
using Bytes = std::vector<std::uint8_t>;
using testsupport::DeviceProcess;

constexpr ULONG kPort = 801;
constexpr ULONG kGroup = 16416;
// The documented maximum of one transfer; the memory leaves room for a range one past it, so
// that only the transfer limit can refuse it.
constexpr ULONG kMaxTransfer = 1u << 20;
constexpr ULONG kMemorySize = 2 * kMaxTransfer;

// A payload in which every byte value occurs and no run repeats at a power of two.
Bytes Pattern(ULONG count) {
  Bytes bytes(count);
  for (ULONG i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class TransferLimitDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_device = std::make_unique<DeviceProcess>(
        std::vector<std::string>{"--memory-size", std::to_string(kMemorySize), "--quiet"});
  }
  static void TearDownTestSuite() { s_device.reset(); }

  void SetUp() override {
    m_client = std::make_unique<client::CSyncClient>();
    m_client->Connect(s_device->EndpointUrl().c_str());
    ASSERT_TRUE(m_client->m_bConnected);
  }
  void TearDown() override { m_client.reset(); }

  static std::unique_ptr<DeviceProcess> s_device;
  std::unique_ptr<client::CSyncClient> m_client;
};
std::unique_ptr<DeviceProcess> TransferLimitDeviceTest::s_device;

struct LimitRow {
  const char* name;
  bool write;
  ULONG count;
  HRESULT status;
};
void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.name; }

class TransferLimits : public TransferLimitDeviceTest, public testing::WithParamInterface<LimitRow> {};

TEST_P(TransferLimits, TheMaximumGoesThroughAndOneByteMoreIsTheDevicesFault) {
  const LimitRow& row = GetParam();
  HRESULT status = S_OK;
  if (row.write) {
    const Bytes payload = Pattern(row.count);
    status = m_client->Write(kQuendalNetId, kPort, kGroup, 0, row.count, payload.data());
  } else {
    Bytes buffer(row.count, 0xEE);
    ULONG delivered = row.count;
    status = m_client->Read(kQuendalNetId, kPort, kGroup, 0, &delivered, buffer.data());
    if (status == S_OK) {
      EXPECT_EQ(delivered, row.count);
    }
  }
  EXPECT_THAT(status, IsStatus(row.status));
  const std::string reason = client::FailureReason(*m_client, status);
  if (row.status == S_OK) {
    EXPECT_EQ(reason, "");
  } else {
    EXPECT_EQ(reason, "count " + std::to_string(row.count) + " is over the limit of " + std::to_string(kMaxTransfer) +
                          " bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TransferLimits,
                         testing::Values(LimitRow{"ReadOfTheMaximum", false, kMaxTransfer, S_OK},
                                         LimitRow{"ReadOfOneByteMore", false, kMaxTransfer + 1, E_SERVICE_FAULT},
                                         LimitRow{"WriteOfTheMaximum", true, kMaxTransfer, S_OK},
                                         LimitRow{"WriteOfOneByteMore", true, kMaxTransfer + 1, E_FAIL}),
                         [](const testing::TestParamInfo<LimitRow>& row) { return std::string(row.param.name); });

// The largest Write lands whole, and the largest Read brings it back byte for byte.
TEST_F(TransferLimitDeviceTest, TheLargestWriteReadsBackWhole) {
  const Bytes payload = Pattern(kMaxTransfer);
  ASSERT_THAT(m_client->Write(kQuendalNetId, kPort, kGroup, 1, kMaxTransfer, payload.data()), IsStatus(S_OK));
  Bytes back(kMaxTransfer, 0xEE);
  ULONG delivered = kMaxTransfer;
  ASSERT_THAT(m_client->Read(kQuendalNetId, kPort, kGroup, 1, &delivered, back.data()), IsStatus(S_OK));
  EXPECT_EQ(delivered, kMaxTransfer);
  EXPECT_TRUE(back == payload) << "the bytes read back differ from those written";
}

}  // namespace
