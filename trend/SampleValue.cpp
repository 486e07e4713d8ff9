/*
 * Packs the text of a decoded value into 64 bits and a state, and turns these back into a chart
 * position or into text. StoreNumber picks the state from the kind and the text; Plotted and
 * Printed read the bits by that state, so the two fields must be set together. Integers go through
 * a double only to be drawn, so they print with every digit.
 */
#include "SampleValue.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace trend {
namespace {

template <typename T>
bool Parse(const std::string& text, T& value) {
  // The number must fill the whole text: "12 " or "1.5" fails as an integer, as does a value
  // outside T's range.
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

template <typename T>
std::string ToText(T value) {
  char buffer[40];
  const auto [at, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, at) : std::string();
}

}  // namespace

StoredNumber StoreNumber(const variables::DecodedValue& value) {
  // Starts as kMissing, and each path that cannot read the text leaves it so.
  StoredNumber number;
  switch (value.kind) {
    case variables::ValueKind::kBoolean:
      if (value.text == "true" || value.text == "false") {
        number.state = ValueState::kReal;
        number.bits = std::bit_cast<std::uint64_t>(value.text == "true" ? 1.0 : 0.0);
      }
      break;
    case variables::ValueKind::kInteger:
      // The sign picks the type, so that both ends of the 64-bit range fit: "-5" goes to int64,
      // while "18446744073709551615" fits only uint64.
      if (!value.text.empty() && value.text[0] == '-') {
        std::int64_t signedValue = 0;
        if (Parse(value.text, signedValue)) {
          number.state = ValueState::kSigned;
          number.bits = static_cast<std::uint64_t>(signedValue);
        }
      } else {
        std::uint64_t unsignedValue = 0;
        if (Parse(value.text, unsignedValue)) {
          number.state = ValueState::kUnsigned;
          number.bits = unsignedValue;
        }
      }
      break;
    case variables::ValueKind::kFloat: {
      // from_chars also takes "nan" and "inf", which are therefore stored as kReal: they print as
      // values, though the chart breaks its line there.
      double real = 0;
      if (Parse(value.text, real)) {
        number.state = ValueState::kReal;
        number.bits = std::bit_cast<std::uint64_t>(real);
      }
      break;
    }
    case variables::ValueKind::kText:
    case variables::ValueKind::kBytes:
      break;
  }
  return number;
}

double Plotted(const StoredNumber& number) {
  switch (number.state) {
    case ValueState::kReal:
      return std::bit_cast<double>(number.bits);
    case ValueState::kSigned:
      return static_cast<double>(static_cast<std::int64_t>(number.bits));
    case ValueState::kUnsigned:
      // Above 2^53 the double rounds: 9007199254740993 is drawn at 9007199254740992.
      return static_cast<double>(number.bits);
    case ValueState::kMissing:
      break;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::string Printed(const StoredNumber& number, variables::ValueKind kind, bool singlePrecision) {
  switch (number.state) {
    case ValueState::kMissing:
      return "";
    case ValueState::kSigned:
      return ToText(static_cast<std::int64_t>(number.bits));
    case ValueState::kUnsigned:
      return ToText(number.bits);
    case ValueState::kReal:
      break;
  }
  const double real = std::bit_cast<double>(number.bits);
  if (kind == variables::ValueKind::kBoolean) return real != 0 ? "true" : "false";
  // to_chars writes NaN and the infinities in the forms a read prints and a write takes.
  if (singlePrecision) return ToText(static_cast<float>(real));
  return ToText(real);
}

bool IsPlotted(variables::ValueKind kind) {
  return kind != variables::ValueKind::kText && kind != variables::ValueKind::kBytes;
}

}  // namespace trend
