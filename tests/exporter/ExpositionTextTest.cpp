/*
 * Checks the text format of the metrics page from the bottom up: escaping, then the spelling of
 * sample values, then whole families put together by ExpositionWriter. The writer test expects the
 * same escaping in its output that the first test checks on its own.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ExpositionText.h"
#include "ExpositionWriter.h"

namespace exporter {
namespace {

// One text with its two escaped forms, which differ only for the double quote: a label value
// stands in quotes and must escape it, a HELP text does not.
struct EscapeCase {
  std::string text;
  std::string label;  // as a label value
  std::string help;   // as a HELP text
};

TEST(ExpositionTextTest, EscapesWhatTheFormatNeedsAndNothingElse) {
  const EscapeCase cases[] = {
      {"plain", "plain", "plain"},
      {R"(say "hi")", R"(say \"hi\")", R"(say "hi")"},
      {R"(C:\dir)", R"(C:\\dir)", R"(C:\\dir)"},
      {"two\nlines", R"(two\nlines)", R"(two\nlines)"},
      {"\\n", R"(\\n)", R"(\\n)"},  // a backslash before an n stays two characters
      {"tab\tand\rcr", "tab\tand\rcr", "tab\tand\rcr"},
      {"Grüße {x=1}, ok", "Grüße {x=1}, ok", "Grüße {x=1}, ok"},
      {"", "", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeLabelValue(c.text), c.label) << c.text;
    EXPECT_EQ(EscapeHelpText(c.text), c.help) << c.text;
  }
}

// The input is the text of a decoded value, not a number. Text that is not wholly a decimal
// number, such as 12abc or 0x10, gives an empty string instead of a sample value.
TEST(ExpositionTextTest, DecodedValuesBecomeSampleValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"true", "1"},
      {"false", "0"},
      {"nan", "NaN"},
      {"inf", "+Inf"},
      {"-inf", "-Inf"},
      {"0", "0"},
      {"-32768", "-32768"},
      // No digit of a 64-bit integer is rounded away by a trip through a double.
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"2.5", "2.5"},
      {"1e-07", "1e-07"},
      {"-3.4028235e+38", "-3.4028235e+38"},
      {"", ""},
      {"12abc", ""},
      {"0x10", ""},
      {"yes", ""},
  };
  for (const auto& [text, sample] : cases) EXPECT_EQ(SampleValueText(text), sample) << text;
}

TEST(ExpositionTextTest, MeasuredValuesKeepTheirBitsAndTheFormatsSpecialSpellings) {
  EXPECT_EQ(SampleValueOf(0), "0");
  EXPECT_EQ(SampleValueOf(0.1), "0.1");
  // Compared as a number after parsing it back, because 1/3 has no short decimal form; equality
  // means no bit was lost.
  EXPECT_EQ(std::stod(SampleValueOf(1.0 / 3)), 1.0 / 3);
  EXPECT_EQ(SampleValueOf(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(SampleValueOf(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(SampleValueOf(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(ExpositionWriterTest, EachFamilyHasItsHelpAndTypeBeforeItsSamples) {
  ExpositionWriter out;
  out.Family("a_total", MetricType::kCounter, "Counts\nthings \\ here.");
  // The quote inside d"1 must come out escaped, or it would end the label value early.
  out.Sample({{"device", "d\"1"}, {"status", "E_FAIL"}}, "3");
  out.Sample({{"device", "d2"}, {"status", "bad value"}}, "1");
  out.Family("b", MetricType::kGauge, "A gauge.");
  // Without labels the sample line has no braces at all: "b 0.5".
  out.Sample({}, "0.5");
  EXPECT_EQ(out.Text(),
            "# HELP a_total Counts\\nthings \\\\ here.\n"
            "# TYPE a_total counter\n"
            "a_total{device=\"d\\\"1\",status=\"E_FAIL\"} 3\n"
            "a_total{device=\"d2\",status=\"bad value\"} 1\n"
            "# HELP b A gauge.\n"
            "# TYPE b gauge\n"
            "b 0.5\n");
}

}  // namespace
}  // namespace exporter
