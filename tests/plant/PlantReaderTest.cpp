// PlantReader against started quendal-device processes, one per device: the order of the list
// across devices, a device that is down, one connection per device, the devices at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ComRuntime.h"
#include "DeviceProcess.h"
#include "PlantReader.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "Settings.h"
#include "SharedNamespaceBase.h"
#include "VariableType.h"

namespace {

using testsupport::DeviceProcess;

config::RunSettings Device(const std::string& name, const std::string& endpoint) {
  config::RunSettings device;
  device.name = name;
  device.endpoint = endpoint;
  device.netId = kQuendalNetId;
  device.namespaceBase = kQuendalNamespaceBase;
  return device;
}

config::VariableDefinition Variable(const std::string& name, const std::string& device, std::uint32_t offset,
                                    const char* type = "int") {
  config::VariableDefinition variable;
  variable.name = name;
  variable.device = device;
  variable.offset = offset;
  variable.type = variables::FindType(type);
  variable.length = variable.type->fixedLength > 0 ? variable.type->fixedLength : variable.type->defaultLength;
  variable.source = "test";
  return variable;
}

std::vector<const config::VariableDefinition*> All(const config::Settings& settings) {
  std::vector<const config::VariableDefinition*> list;
  for (const config::VariableDefinition& variable : settings.variables) list.push_back(&variable);
  return list;
}

std::vector<std::uint8_t> Encoded(const config::VariableDefinition& variable, const std::string& text) {
  return variables::EncodeValue(*variable.type, variable.length, text);
}

int RequestCount(const DeviceProcess& device) {
  const std::string log = device.Log();
  int count = 0;
  for (std::size_t at = log.find(" POST "); at != std::string::npos; at = log.find(" POST ", at + 1)) ++count;
  return count;
}

class PlantReaderTest : public testing::Test {
 protected:
  // Three devices: the default one and b and c, each a process of its own.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) m_devices.push_back(std::make_unique<DeviceProcess>());
    m_settings.devices = {Device("", m_devices[0]->EndpointUrl()), Device("b", m_devices[1]->EndpointUrl()),
                          Device("c", m_devices[2]->EndpointUrl())};
  }

  std::vector<std::unique_ptr<DeviceProcess>> m_devices;
  config::Settings m_settings;
};

TEST_F(PlantReaderTest, EachOutcomeIsItsVariablesInTheOrderOfTheList) {
  // Interleaved across the devices, and the same offset on two devices: a value that came
  // from the wrong device or landed in the wrong place shows.
  m_settings.variables = {Variable("a1", "", 0),         Variable("b1", "b", 0), Variable("a2", "", 2),
                          Variable("c1", "c", 0),        Variable("b2", "b", 2), Variable("a3", "", 4, "string"),
                          Variable("c2", "c", 90, "u32")};
  const std::vector<std::string> values = {"11", "21", "12", "31", "22", "Grüße", "4000000000"};
  const auto list = All(m_settings);
  plant::PlantReader reader(m_settings, list, {});
  std::vector<std::vector<std::uint8_t>> bytes;
  for (std::size_t i = 0; i < list.size(); ++i) bytes.push_back(Encoded(*list[i], values[i]));
  const std::vector<plant::TransferOutcome> written = reader.WriteRound(bytes);
  ASSERT_EQ(written.size(), list.size());
  for (const plant::TransferOutcome& outcome : written) EXPECT_TRUE(outcome.Ok()) << outcome.status << outcome.reason;

  const std::vector<plant::TransferOutcome> read = reader.ReadRound();
  ASSERT_EQ(read.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i]->name);
    EXPECT_EQ(read[i].variable, list[i]);
    EXPECT_TRUE(read[i].Ok()) << read[i].status << ": " << read[i].reason;
    EXPECT_EQ(read[i].value.text, values[i]);
  }
}

TEST_F(PlantReaderTest, ADeviceThatIsDownFailsOnlyItsOwnVariables) {
  m_settings.devices[1].endpoint = testsupport::DeadEndpointUrl();
  m_settings.variables = {Variable("a1", "", 0), Variable("b1", "b", 0), Variable("c1", "c", 0), Variable("b2", "b", 2),
                          Variable("a2", "", 2)};
  const auto list = All(m_settings);
  plant::LinkOptions options;
  options.timeoutMs = 2000;
  plant::PlantReader reader(m_settings, list, options);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<plant::TransferOutcome> outcomes = reader.ReadRound();
    ASSERT_EQ(outcomes.size(), list.size());
    for (std::size_t i : {0u, 2u, 4u}) {
      EXPECT_TRUE(outcomes[i].Ok()) << list[i]->name << ": " << outcomes[i].status << outcomes[i].reason;
      EXPECT_EQ(outcomes[i].value.text, "0");
    }
    for (std::size_t i : {1u, 3u}) {
      EXPECT_FALSE(outcomes[i].Ok()) << list[i]->name;
      EXPECT_TRUE(outcomes[i].unreachable) << list[i]->name;
      EXPECT_EQ(outcomes[i].hr, SOAP_E_CONNECT_FAILED);
      EXPECT_EQ(outcomes[i].variable, list[i]);
      EXPECT_EQ(outcomes[i].reason.rfind("cannot connect to " + m_settings.devices[1].endpoint + ": ", 0), 0u)
          << outcomes[i].reason;
    }
  }
  EXPECT_EQ(RequestCount(*m_devices[1]), 0);
}

TEST_F(PlantReaderTest, EveryDeviceIsServedOverOneKeptAliveConnection) {
  m_settings.variables = {Variable("a1", "", 0),  Variable("b1", "b", 0), Variable("a2", "", 2),
                          Variable("b2", "b", 4), Variable("a3", "", 6),  Variable("c1", "c", 0)};
  const auto list = All(m_settings);
  {
    plant::PlantReader reader(m_settings, list, {});
    for (int round = 0; round < 3; ++round)
      for (const plant::TransferOutcome& outcome : reader.ReadRound()) ASSERT_TRUE(outcome.Ok()) << outcome.reason;
  }
  const int expected[] = {9, 6, 3};  // three rounds of each device's share
  for (std::size_t d = 0; d < m_devices.size(); ++d) {
    SCOPED_TRACE(d);
    ASSERT_TRUE(m_devices[d]->LogCounts(" POST ", static_cast<std::size_t>(expected[d]))) << m_devices[d]->Log();
    EXPECT_EQ(m_devices[d]->PostConnections().size(), 1u) << m_devices[d]->Log();
    EXPECT_EQ(RequestCount(*m_devices[d]), expected[d]);
  }
}

// The answers' log lines: when each answer went and how long its request took there.
struct Served {
  double end;  // seconds of the day, UTC
  double took;
};
std::vector<Served> ServedRequests(const DeviceProcess& device) {
  std::vector<Served> served;
  const std::regex line(R"(T(\d\d):(\d\d):(\d\d\.\d+)Z \S+ #\d+ POST \S+ Read 200 (?:\S+ )*?([\d.]+) ms)");
  const std::string log = device.Log();
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    const double seconds = std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]);
    served.push_back({seconds, std::stod((*it)[4]) / 1000});
  }
  return served;
}

// Each device holds its answers 300 ms: read one after the other, their requests would follow
// each other at the devices; read at once, they are all under way together.
TEST(PlantReaderParallelTest, TheDevicesAreReadAtOnce) {
  constexpr int kDevices = 4;
  std::vector<std::unique_ptr<DeviceProcess>> devices;
  config::Settings settings;
  for (int d = 0; d < kDevices; ++d) {
    devices.push_back(std::make_unique<DeviceProcess>(std::vector<std::string>{"--latency-ms", "300"}));
    const std::string name = d == 0 ? "" : "d" + std::to_string(d);
    settings.devices.push_back(Device(name, devices.back()->EndpointUrl()));
    settings.variables.push_back(Variable("v" + std::to_string(d), name, 0));
  }
  const auto list = All(settings);
  // The second round asks for the calling thread, which a lone device only gets.
  for (const bool callingThread : {false, true}) {
    plant::LinkOptions options;
    options.callingThread = callingThread;
    plant::PlantReader reader(settings, list, options);
    for (const plant::TransferOutcome& outcome : reader.ReadRound()) ASSERT_TRUE(outcome.Ok()) << outcome.reason;
  }

  for (std::size_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    double latestStart = 0, earliestEnd = 1e9;
    for (const auto& device : devices) {
      ASSERT_TRUE(device->LogCounts(" Read 200 ", 2));
      const std::vector<Served> served = ServedRequests(*device);
      ASSERT_EQ(served.size(), 2u) << device->Log();
      EXPECT_GE(served[round].took, 0.3) << device->Log();  // the device's hold is in the figure
      latestStart = std::max(latestStart, served[round].end - served[round].took);
      earliestEnd = std::min(earliestEnd, served[round].end);
    }
    EXPECT_LT(latestStart, earliestEnd) << "the requests did not overlap";
  }
}

// With fewer workers than devices, a worker serves its devices in turn, and still each over
// its one connection.
TEST_F(PlantReaderTest, FewerWorkersThanDevicesServeEveryDevice) {
  m_settings.variables = {Variable("a1", "", 0), Variable("b1", "b", 0), Variable("c1", "c", 0), Variable("a2", "", 2)};
  const auto list = All(m_settings);
  plant::LinkOptions options;
  options.maxWorkers = 2;
  plant::PlantReader reader(m_settings, list, options);
  std::vector<std::vector<std::uint8_t>> bytes;
  for (std::size_t i = 0; i < list.size(); ++i) bytes.push_back(Encoded(*list[i], std::to_string(100 + i)));
  for (const plant::TransferOutcome& outcome : reader.WriteRound(bytes)) ASSERT_TRUE(outcome.Ok()) << outcome.reason;
  const std::vector<plant::TransferOutcome> read = reader.ReadRound();
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(read[i].value.text, std::to_string(100 + i));
  // The log lines come a moment after the answers: a write and a read of each variable.
  const int expected[] = {4, 2, 2};
  for (std::size_t d = 0; d < m_devices.size(); ++d) {
    ASSERT_TRUE(m_devices[d]->LogCounts(" POST ", static_cast<std::size_t>(expected[d]))) << m_devices[d]->Log();
    EXPECT_EQ(m_devices[d]->PostConnections().size(), 1u) << m_devices[d]->Log();
  }
}

TEST_F(PlantReaderTest, DevicesOfOneRunMustShareTheirNamespaceBase) {
  m_settings.devices[2].namespaceBase = "https://other.example";
  m_settings.variables = {Variable("a1", "", 0), Variable("b1", "b", 0), Variable("c1", "c", 0)};
  const auto list = All(m_settings);
  EXPECT_EQ(plant::SharedNamespaceBase(m_settings, {list[0], list[1]}), kQuendalNamespaceBase);
  try {
    plant::SharedNamespaceBase(m_settings, list);
    FAIL() << "the namespace bases differ";
  } catch (const config::SettingsError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("a1 (the default device"), std::string::npos) << message;
    EXPECT_NE(message.find("c1 (device c, namespace-base https://other.example)"), std::string::npos) << message;
  }
}

// A transfer that throws (here: a type the table does not know, which its codec refuses with
// std::invalid_argument) fails its own variable only; the worker thread and the process live on.
TEST_F(PlantReaderTest, ATransferThatThrowsFailsOnlyItsVariable) {
  static constexpr variables::TypeInfo kUnknown{"nosuch", variables::ValueKind::kInteger, 2, 0, ""};
  m_settings.variables = {Variable("a1", "", 0), Variable("a2", "", 2), Variable("b1", "b", 0)};
  m_settings.variables[1].type = &kUnknown;
  const auto list = All(m_settings);
  plant::PlantReader reader(m_settings, list, {});
  for (int round = 0; round < 2; ++round) {
    const std::vector<plant::TransferOutcome> read = reader.ReadRound();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(read[0].Ok()) << read[0].reason;
    EXPECT_FALSE(read[1].Ok());
    EXPECT_NE(read[1].reason.find("nosuch"), std::string::npos) << read[1].reason;
    EXPECT_TRUE(read[2].Ok()) << read[2].reason;
  }
}

// Everything a round hands back that does not depend on timing or on which device process
// answered: the outcomes field by field and the trace, ports and times masked.
std::string RoundText(const std::vector<plant::TransferOutcome>& outcomes, std::string trace,
                      const std::string& endpoint) {
  std::string text;
  for (const plant::TransferOutcome& outcome : outcomes) {
    text += outcome.variable->name + (outcome.Ok() ? " ok " : " failed ") + std::to_string(outcome.hr) + " " +
            outcome.status + " | " + outcome.reason + " | " + outcome.value.text +
            (outcome.unreachable ? " unreachable" : "") + "\n";
    for (const std::string& note : outcome.retries) text += "  " + note + "\n";
  }
  text += trace;
  for (std::size_t at = text.find(endpoint); at != std::string::npos; at = text.find(endpoint, at))
    text.replace(at, endpoint.size(), "ENDPOINT");
  text = std::regex_replace(text, std::regex(R"(127\.0\.0\.1(:| port )\d+)"), "HOST");
  return std::regex_replace(text, std::regex(R"(\d+ ms)"), "N ms");
}

// A lone device served on the calling thread hands back what a worker thread hands back, for a
// device that answers (a value of each kind, one that throws) and for one that is down. Each
// side gets a fresh device of its own, so that each side's read shows its own write.
TEST_F(PlantReaderTest, ALoneDeviceOnTheCallingThreadIsServedAsByAWorker) {
  static constexpr variables::TypeInfo kUnknown{"nosuch", variables::ValueKind::kInteger, 2, 0, ""};
  const struct {
    const char* what;
    bool down;
  } rows[] = {{"a device that answers", false}, {"a device that is down", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string sides[2];
    const std::string dead = testsupport::DeadEndpointUrl();
    for (int side = 0; side < 2; ++side) {
      const bool callingThread = side == 1;
      config::Settings settings;
      settings.devices = {Device("", row.down ? dead : m_devices[side]->EndpointUrl())};
      settings.variables = {Variable("i", "", 0), Variable("s", "", 4, "string"), Variable("x", "", 90),
                            Variable("u", "", 100, "u32")};
      settings.variables[2].type = &kUnknown;
      const auto list = All(settings);
      std::vector<std::vector<std::uint8_t>> bytes = {
          Encoded(*list[0], "54321"), Encoded(*list[1], "Grüße"), {1, 2}, Encoded(*list[3], "4000000000")};
      plant::LinkOptions options;
      options.timeoutMs = 2000;
      options.verbose = true;
      options.callingThread = callingThread;
      const unsigned depthBefore = CoInitializeDepth();
      {
        plant::PlantReader reader(settings, list, options);
        // The client of the device is made on the thread that serves it.
        EXPECT_EQ(CoInitializeDepth(), depthBefore + (callingThread ? 1 : 0));
        const std::vector<plant::TransferOutcome> written = reader.WriteRound(bytes);
        std::string trace = reader.TakeTrace();
        const std::vector<plant::TransferOutcome> read = reader.ReadRound();
        trace += reader.TakeTrace();
        ASSERT_EQ(read.size(), list.size());
        if (row.down) {
          EXPECT_TRUE(read[0].unreachable) << read[0].reason;
        } else {
          EXPECT_EQ(read[0].value.text, "54321") << read[0].status << read[0].reason;
          EXPECT_EQ(read[1].value.text, "Grüße");
          EXPECT_FALSE(read[2].Ok());
          EXPECT_EQ(read[3].value.text, "4000000000");
        }
        const std::string endpoint = settings.devices[0].endpoint;
        sides[side] = RoundText(written, "", endpoint) + RoundText(read, trace, endpoint);
      }
      EXPECT_EQ(CoInitializeDepth(), depthBefore);
    }
    EXPECT_EQ(sides[0].find("* POST ENDPOINT") != std::string::npos, !row.down) << sides[0];
    EXPECT_EQ(sides[1], sides[0]);
  }
}

}  // namespace
