/*
 * Builds read outcomes by hand, without a device, and checks the metrics page that PlantMetrics
 * makes of them. Count adds a scrape's failures to totals kept in the PlantMetrics object, and
 * Render writes the page from those totals and the scrape it is given, so Count comes first where
 * failures matter. Several pages are also run through promtool, which catches format errors that
 * the substring checks would miss. The substrings begin and end with a newline where a whole
 * sample line has to match.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "PlantMetrics.h"
#include "Promtool.h"
#include "VariableDefinition.h"
#include "VariableType.h"

namespace exporter {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

config::VariableDefinition Variable(std::string name, std::string device, const char* type) {
  config::VariableDefinition variable;
  variable.name = std::move(name);
  variable.device = std::move(device);
  variable.type = variables::FindType(type);
  return variable;
}

// Keeps the address of the variable, not a copy, so the variable must outlive the outcome. The
// tests pass fixture members for that reason, never a temporary.
plant::TransferOutcome Value(const config::VariableDefinition& variable, variables::ValueKind kind, std::string text,
                             int latencyUs = 1000) {
  plant::TransferOutcome outcome;
  outcome.variable = &variable;
  outcome.value = {kind, std::move(text)};
  outcome.latency = std::chrono::microseconds(latencyUs);
  return outcome;
}

// An hr of S_OK with a status text stands for a read the device answered but whose value could not
// be used.
plant::TransferOutcome Failure(const config::VariableDefinition& variable, HRESULT hr, std::string status,
                               bool unreachable = false) {
  plant::TransferOutcome outcome;
  outcome.variable = &variable;
  outcome.hr = hr;
  outcome.status = std::move(status);
  outcome.unreachable = unreachable;
  return outcome;
}

// The outcomes point at these members, which live as long as the test does. An empty device name
// appears on the page as "default".
class PlantMetricsTest : public ::testing::Test {
 protected:
  const config::VariableDefinition m_force = Variable("Press.Force", "press2", "f32");
  const config::VariableDefinition m_count = Variable("Line.Count", "", "u64");
  const config::VariableDefinition m_on = Variable("Line.On", "", "bool8");
  const config::VariableDefinition m_label = Variable("Line.Label", "", "string");
  const config::VariableDefinition m_raw = Variable("Line.Raw", "", "bytes");
  const config::VariableDefinition m_speed = Variable("Line.Speed", "", "i16");
};

TEST_F(PlantMetricsTest, ServesEachKindOfValueAsItsMetric) {
  const std::vector<DeviceScrape> scrape = {
      {"default",
       {Value(m_count, variables::ValueKind::kInteger, "18446744073709551615", 1500),
        Value(m_on, variables::ValueKind::kBoolean, "true", 500),
        Value(m_label, variables::ValueKind::kText, "Line \"A\"\\B\nnext"),
        Value(m_raw, variables::ValueKind::kBytes, "00ff")}},
      {"press2", {Value(m_force, variables::ValueKind::kFloat, "-inf")}},
  };
  PlantMetrics metrics;
  metrics.Count(scrape);
  const std::string page = metrics.Render(scrape, 0.25);
  // The largest u64 has to keep all its digits: a double would round it to 18446744073709551616.
  EXPECT_THAT(page, HasSubstr("\nquendal_variable{device=\"default\",variable=\"Line.Count\"} 18446744073709551615\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_variable{device=\"default\",variable=\"Line.On\"} 1\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_variable{device=\"press2\",variable=\"Press.Force\"} -Inf\n"));
  // A text cannot be a sample's value, so it becomes a label of an info metric whose value is 1.
  // Quote, backslash and newline are escaped there, as a raw newline would end the sample line.
  EXPECT_THAT(page, HasSubstr("\nquendal_variable_info{device=\"default\",variable=\"Line.Label\",value=\"Line "
                              "\\\"A\\\"\\\\B\\nnext\"} 1\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_variable_info{device=\"default\",variable=\"Line.Raw\",value=\"00ff\"} 1\n"));
  EXPECT_THAT(page, Not(HasSubstr("quendal_variable{device=\"default\",variable=\"Line.Label\"")));
  EXPECT_THAT(page, HasSubstr("\nquendal_device_up{device=\"default\"} 1\n"));
  // The sum of the device's four latencies: 1500 + 500 + 1000 + 1000 us = 4000 us, or 0.004 s.
  EXPECT_THAT(page, HasSubstr("\nquendal_device_read_seconds{device=\"default\"} 0.004\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_scrape_seconds 0.25\n"));
  // The brace limits the match to samples, since the family's TYPE line is there even with no
  // failure counted.
  EXPECT_THAT(page, Not(HasSubstr("quendal_read_failures_total{")));
  EXPECT_EQ(exporter_test::PromtoolProblems(page), "");
}

TEST_F(PlantMetricsTest, AFailedVariableIsLeftOutAndCountedWhileTheOthersAreServed) {
  const std::vector<DeviceScrape> scrape = {
      {"default",
       {Value(m_speed, variables::ValueKind::kInteger, "-12"),
        Failure(m_count, E_SERVICE_FAULT, "E_SERVICE_FAULT (0x80006001)"), Failure(m_on, S_OK, "bad value"),
        // A value that is no number never reaches the page as a sample.
        Value(m_force, variables::ValueKind::kFloat, "not-a-float")}},
      {"press2", {Failure(m_force, E_REQUEST_FAILED, "E_REQUEST_FAILED (0x80006003)", true)}},
  };
  PlantMetrics metrics;
  // Counted twice and rendered once, so that each total below is double what one scrape adds.
  metrics.Count(scrape);
  metrics.Count(scrape);
  const std::string page = metrics.Render(scrape, 1.5);
  EXPECT_THAT(page, HasSubstr("\nquendal_variable{device=\"default\",variable=\"Line.Speed\"} -12\n"));
  EXPECT_THAT(page, Not(HasSubstr("variable=\"Line.Count\"")));
  EXPECT_THAT(page, Not(HasSubstr("variable=\"Line.On\"")));
  EXPECT_THAT(page, Not(HasSubstr("variable=\"Press.Force\"")));
  // The counters add up over scrapes.
  EXPECT_THAT(page, HasSubstr("\nquendal_read_failures_total{device=\"default\",status=\"E_SERVICE_FAULT\"} 2\n"));
  // Two failures per scrape share this label: Line.On with its own status, and Press.Force, whose
  // float text does not parse. Two scrapes make 4.
  EXPECT_THAT(page, HasSubstr("\nquendal_read_failures_total{device=\"default\",status=\"bad value\"} 4\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_read_failures_total{device=\"press2\",status=\"E_REQUEST_FAILED\"} 2\n"));
  // One good read keeps the device up although the other three outcomes on it failed.
  EXPECT_THAT(page, HasSubstr("\nquendal_device_up{device=\"default\"} 1\n"));
  EXPECT_THAT(page, HasSubstr("\nquendal_device_up{device=\"press2\"} 0\n"));
  EXPECT_EQ(exporter_test::PromtoolProblems(page), "");
}

TEST_F(PlantMetricsTest, ADeviceIsUpWhenItAnsweredAnyRead) {
  struct Case {
    std::vector<plant::TransferOutcome> outcomes;
    const char* up;
  };
  // E_REQUEST_FAILED alone means no answer, with or without the unreachable flag. In the last case
  // the failure comes first and the value after it, so a verdict taken from the first outcome
  // would be wrong.
  const Case cases[] = {
      {{Failure(m_count, E_SERVICE_FAULT, "E_SERVICE_FAULT (0x80006001)")}, "1"},  // its own fault is an answer
      {{Failure(m_count, S_OK, "bad value")}, "1"},
      {{Failure(m_count, E_REQUEST_FAILED, "E_REQUEST_FAILED (0x80006003)")}, "0"},
      {{Failure(m_count, E_REQUEST_FAILED, "E_REQUEST_FAILED (0x80006003)", true)}, "0"},
      {{Failure(m_count, E_REQUEST_FAILED, "E_REQUEST_FAILED (0x80006003)"),
        Value(m_speed, variables::ValueKind::kInteger, "1")},
       "1"},
  };
  for (const Case& c : cases) {
    const std::vector<DeviceScrape> scrape = {{"d", c.outcomes}};
    // A new PlantMetrics without Count is enough here, because the up metric comes from the scrape
    // passed to Render and not from the totals.
    EXPECT_THAT(PlantMetrics().Render(scrape, 0),
                HasSubstr(std::string("\nquendal_device_up{device=\"d\"} ") + c.up + "\n"))
        << c.outcomes.front().status;
  }
}

TEST_F(PlantMetricsTest, AnEmptyScrapeIsStillAPagePromtoolAccepts) {
  const std::string page = PlantMetrics().Render({}, 0);
  // The families are declared even with no samples under them.
  for (const char* family : {"quendal_variable", "quendal_variable_info", "quendal_device_up",
                             "quendal_device_read_seconds", "quendal_read_failures_total", "quendal_scrape_seconds"}) {
    EXPECT_THAT(page, HasSubstr(std::string("# TYPE ") + family + " ")) << family;
  }
  EXPECT_EQ(exporter_test::PromtoolProblems(page), "");
}

TEST(StatusLabelTest, TheStatusNameWithoutItsNumber) {
  const config::VariableDefinition variable;
  // The number in parentheses is cut off with the space before it. A status that is just a number
  // has no name to keep and stays whole, "short read" shows that a space alone does not cut, and
  // an empty status falls back to "bad value".
  const std::pair<std::string, std::string> cases[] = {
      {"E_SERVICE_FAULT (0x80006001)", "E_SERVICE_FAULT"},
      {"bad value", "bad value"},
      {"short read", "short read"},
      {"0x80004005", "0x80004005"},
      {"", "bad value"},
  };
  for (const auto& [status, label] : cases) {
    plant::TransferOutcome outcome;
    outcome.variable = &variable;
    outcome.status = status;
    EXPECT_EQ(StatusLabel(outcome), label) << status;
  }
  EXPECT_EQ(DeviceLabel(""), "default");
  EXPECT_EQ(DeviceLabel("press2"), "press2");
}

}  // namespace
}  // namespace exporter
