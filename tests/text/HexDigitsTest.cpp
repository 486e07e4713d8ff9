#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

#include "HexDigits.h"

namespace {

TEST(HexDigits, EveryDigitOfEitherCase) {
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  constexpr int kValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  static_assert(std::size(kValues) == kDigits.size());
  for (std::size_t i = 0; i < kDigits.size(); ++i) EXPECT_EQ(text::HexValue(kDigits[i]), kValues[i]) << kDigits[i];
}

TEST(HexDigits, NothingElseIsADigit) {
  // Just outside each range first, where a bound one off would show.
  for (const char c : std::string_view("/:@G`g")) EXPECT_EQ(text::HexValue(c), -1) << c;
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    if (kDigits.find(c) == std::string_view::npos) {
      EXPECT_EQ(text::HexValue(c), -1) << value;
    }
  }
}

}  // namespace
