// A value goes into the history's 8 bytes and comes out printed as the read printed it.
#include <gtest/gtest.h>

#include <cmath>

#include "SampleValue.h"

namespace {

using variables::ValueKind;

// Each text is stored once and then taken out in two ways, as the double to draw and as the text
// to print. The integer rows are the lowest signed and the highest unsigned 64-bit value, so
// neither type alone could hold both.
TEST(SampleValueTest, PrintsBackWhatWasRead) {
  const struct {
    ValueKind kind;
    const char* text;
    bool singlePrecision;
    double plotted;
  } cases[] = {
      {ValueKind::kBoolean, "true", false, 1},
      {ValueKind::kBoolean, "false", false, 0},
      {ValueKind::kInteger, "0", false, 0},
      {ValueKind::kInteger, "-9223372036854775808", false, -9223372036854775808.0},
      {ValueKind::kInteger, "18446744073709551615", false, 18446744073709551615.0},
      {ValueKind::kFloat, "0.1", true, 0.1},  // drawn at the value the text says
      {ValueKind::kFloat, "0.1", false, 0.1},
      {ValueKind::kFloat, "-1.5e-300", false, -1.5e-300},
      {ValueKind::kFloat, "inf", false, INFINITY},
      {ValueKind::kFloat, "-inf", true, -INFINITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const trend::StoredNumber number = trend::StoreNumber({c.kind, c.text});
    ASSERT_NE(number.state, trend::ValueState::kMissing);
    EXPECT_EQ(trend::Plotted(number), c.plotted);
    // Printing has to work from the stored integer, not the plotted double: 18446744073709551615
    // as a double rounds to 18446744073709551616, which would print a different last digit.
    EXPECT_EQ(trend::Printed(number, c.kind, c.singlePrecision), c.text);
  }
}

// Apart from the table because NaN compares unequal to itself. A NaN that was read and a missing
// value both plot as NaN; only the state and the printed text tell them apart.
TEST(SampleValueTest, NanIsKeptAndPrinted) {
  const trend::StoredNumber number = trend::StoreNumber({ValueKind::kFloat, "nan"});
  EXPECT_EQ(number.state, trend::ValueState::kReal);
  EXPECT_TRUE(std::isnan(trend::Plotted(number)));
  EXPECT_EQ(trend::Printed(number, ValueKind::kFloat, false), "nan");
}

// Text that is no number of its kind is a gap, never a point at some made-up value.
TEST(SampleValueTest, TextThatIsNoNumberIsMissing) {
  // The long integer is one above the unsigned 64-bit maximum, and "1.0 " fails for its trailing
  // space alone. Text and bytes are missing even when they consist of digits, since the kind
  // decides.
  const struct {
    ValueKind kind;
    const char* text;
  } cases[] = {{ValueKind::kInteger, ""},  {ValueKind::kInteger, "12x"},
               {ValueKind::kInteger, "-"}, {ValueKind::kInteger, "18446744073709551616"},
               {ValueKind::kBoolean, "1"}, {ValueKind::kFloat, "1.0 "},
               {ValueKind::kText, "12"},   {ValueKind::kBytes, "00ff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const trend::StoredNumber number = trend::StoreNumber({c.kind, c.text});
    EXPECT_EQ(number.state, trend::ValueState::kMissing);
    EXPECT_TRUE(std::isnan(trend::Plotted(number)));
    EXPECT_EQ(trend::Printed(number, c.kind, false), "");
  }
}

}  // namespace
