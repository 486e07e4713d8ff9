// The trend window against a real quendal-device, sampling through its reader on its own
// thread: values written by another client appear as changes of the line, a stopped device is
// a gap and a count of failures, and the line resumes once the device is back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cmath>

#include "DeviceProcess.h"
#include "PlantRoundReader.h"
#include "QuendalSettings.h"
#include "SyncClient.h"
#include "TrendWindow.h"
#include "VariableType.h"

namespace {

using namespace std::chrono_literals;

class TrendDeviceTest : public testing::Test {
 protected:
  void SetUp() override { m_device = std::make_unique<testsupport::DeviceProcess>(); }

  // The plant of one device: the dialog's Integer (u16 at offset 1) and a text at offset 3.
  void Configure() {
    config::RunSettings device;
    device.endpoint = m_device->EndpointUrl();
    device.netId = kQuendalNetId;
    device.namespaceBase = kQuendalNamespaceBase;
    m_settings.devices = {device};
    config::VariableDefinition integer;
    integer.name = "Integer";
    integer.offset = 1;
    integer.type = variables::FindType("int");
    integer.length = integer.type->fixedLength;
    config::VariableDefinition text;
    text.name = "String";
    text.offset = 3;
    text.type = variables::FindType("string");
    text.length = 81;
    m_settings.variables = {integer, text};
  }

  std::unique_ptr<trend::TrendWindow> Open() {
    Configure();
    trend::TrendSetup setup;
    setup.variables = {&m_settings.variables[0], &m_settings.variables[1]};
    setup.interval = 20ms;
    setup.historySamples = 10'000;
    setup.devices = m_device->EndpointUrl();
    auto window = std::make_unique<trend::TrendWindow>(setup);
    window->show();
    window->StartSampling([this, variables = setup.variables]() -> std::unique_ptr<trend::RoundReader> {
      plant::LinkOptions options;
      options.timeoutMs = 2000;
      return std::make_unique<trend::PlantRoundReader>(m_settings, variables, options);
    });
    return window;
  }

  // The newest sample's Integer, or NaN when it failed.
  static double Newest(const trend::TrendWindow& window) {
    const trend::SampleRing& history = window.History();
    if (history.Size() == 0) return NAN;
    return trend::Plotted(history.Number(history.Size() - 1, 0));
  }

  void Write(unsigned value) {
    client::CSyncClient writer;
    writer.Connect(m_device->EndpointUrl().c_str());
    ASSERT_EQ(writer.WriteInt(kQuendalNetId, 801, 16416, 1, 2, static_cast<LONG>(value)), S_OK);
  }

  std::unique_ptr<testsupport::DeviceProcess> m_device;
  config::Settings m_settings;
};

std::vector<double> AllYs(const trend::TrendChart& chart) {
  std::vector<double> ys;
  for (const auto& segment : chart.Segments(0))
    for (const QPointF& point : segment) ys.push_back(point.y());
  return ys;
}

TEST_F(TrendDeviceTest, FiveWritesByAnotherClientAreFiveChangesOfTheLine) {
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Newest(*window) == 0; }, 5000));
  for (unsigned value = 1; value <= 5; ++value) {
    Write(1000 * value);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Newest(*window) == 1000.0 * value; }, 5000)) << value;
  }
  window->StopSampling();
  const std::vector<double> ys = AllYs(*window->Chart());
  int changes = 0;
  for (std::size_t i = 1; i < ys.size(); ++i)
    if (ys[i] != ys[i - 1]) ++changes;
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(ys.front(), 0);
  EXPECT_EQ(ys.back(), 5000);
  EXPECT_EQ(window->FailedSamples(), 0u);
  // The text of an untouched device is empty, read once and never changed.
  EXPECT_EQ(window->findChild<QTableWidget*>("texts")->item(0, 1)->text(), "");
  EXPECT_FALSE(window->findChild<QTableWidget*>("texts")->item(0, 2)->text().isEmpty());
}

TEST_F(TrendDeviceTest, AStoppedDeviceIsAGapAndTheLineResumesWhenItIsBack) {
  auto window = Open();
  Write(7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Newest(*window) == 7; }, 5000));
  const std::string port = std::to_string(m_device->Port());
  m_device->Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FailedSamples() >= 2; }, 5000));
  const QString status = window->findChild<QLabel*>("status")->text();
  EXPECT_TRUE(status.contains(QString("%1 failed of").arg(window->FailedSamples()))) << status.toStdString();
  EXPECT_TRUE(status.contains(QString::fromStdString(m_device->EndpointUrl()))) << status.toStdString();

  // Fresh memory: the line comes back at 0.
  m_device = std::make_unique<testsupport::DeviceProcess>(std::vector<std::string>{"--listen", "127.0.0.1:" + port});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Newest(*window) == 0; }, 10'000));
  window->StopSampling();
  const auto segments = window->Chart()->Segments(0);
  ASSERT_GE(segments.size(), 2u);             // the line, the gap, the line again
  EXPECT_EQ(segments.front().back().y(), 7);  // up to the stop
  EXPECT_EQ(segments.back().back().y(), 0);
  // The failed samples are in the history, empty, with their status.
  const trend::SampleRing& history = window->History();
  std::size_t failed = 0;
  for (std::size_t row = 0; row < history.Size(); ++row)
    if (!history.Status(row).empty()) {
      ++failed;
      // A stopped device refuses the connection; one that stops under a request loses its answer.
      const std::string& said = history.Status(row);
      EXPECT_TRUE(said.find("SOAP_E_CONNECT_FAILED (0x80006010)") != std::string::npos ||
                  said.find("E_REQUEST_FAILED (0x80006000)") != std::string::npos)
          << said;
      // The device may stop between the two reads of a round: the Integer is missing exactly
      // where the status names it.
      const bool integerFailed = history.Status(row).find("Integer: ") != std::string::npos;
      EXPECT_EQ(history.Number(row, 0).state == trend::ValueState::kMissing, integerFailed) << history.Status(row);
    }
  EXPECT_EQ(failed, window->FailedSamples());
}

}  // namespace
