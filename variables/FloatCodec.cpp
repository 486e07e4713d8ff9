/*
 * Converts floating-point text to IEEE bits and back, with one template instance for each width.
 * Parse leaves the reading to std::from_chars, which reports overflow and underflow with the same
 * error. DecimalExponent then tells them apart from the text: the first throws through TooLarge,
 * the second becomes a signed zero.
 */
#include "FloatCodec.h"

#include <bit>
#include <charconv>
#include <limits>
#include <system_error>

#include "VariableType.h"

namespace variables {
namespace {

// Stops a long run of exponent digits from overflowing: written * 10 + 9 stays at 10,000,009 or
// less.
constexpr long long kExponentCap = 1'000'000;

// The power of ten of the first significant digit of a decimal number that from_chars found
// out of range: at least 0 when it is too large, negative when it is too close to zero.
long long DecimalExponent(std::string_view text) {
  std::size_t i = 0;
  auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  // "123.4" counts 3 digits and ends at 2; "0.004" goes down to -2 for its two zeros and ends at
  // -3; "0.5e400" has -1 before the exponent and ends at 399.
  long long exponent = 0;
  bool significant = false;
  for (; isDigit(); ++i) {
    if (text[i] != '0') significant = true;
    if (significant) ++exponent;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; isDigit(); ++i) {
      if (significant) continue;
      if (text[i] != '0')
        significant = true;
      else
        --exponent;
    }
  }
  --exponent;  // of the first significant digit itself
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long written = 0;
    for (; isDigit(); ++i) written = std::min(kExponentCap, written * 10 + (text[i] - '0'));
    exponent += negative ? -written : written;
  }
  return exponent;
}

template <class Float>
[[noreturn]] void TooLarge() {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::numeric_limits<Float>::max()).ptr;
  const std::string max(buffer, end);
  throw ValueError("does not fit in " + std::to_string(sizeof(Float)) + " bytes (-" + max + " to " + max + ")");
}

template <class Float, class Bits>
std::uint64_t Parse(std::string_view text) {
  Float value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An end short of the text means trailing characters, as in "2.5x". An out-of-range number is
  // still consumed whole, so it passes on to the next check.
  if (end != text.data() + text.size() || error == std::errc::invalid_argument)
    throw ValueError("not a number (such as 2.5, -1e-3, nan, inf or -inf)");
  if (error == std::errc::result_out_of_range) {
    const bool negative = text.starts_with('-');
    // The sign of the exponent is enough here, since out-of-range values lie far from 1: for a
    // float, 1e39 gives 39 and 1e-50 gives -50.
    if (DecimalExponent(negative ? text.substr(1) : text) >= 0) TooLarge<Float>();
    value = negative ? -Float{0} : Float{0};
  }
  return std::bit_cast<Bits>(value);
}

template <class Float, class Bits>
std::string Format(std::uint64_t bits) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<Float>(static_cast<Bits>(bits))).ptr;
  return {buffer, end};
}

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

}  // namespace

// For size 4 the bits fill the low half of the result and the upper half is zero.
std::uint64_t ParseFloat(std::string_view text, std::uint32_t size) {
  return size == 4 ? Parse<float, std::uint32_t>(text) : Parse<double, std::uint64_t>(text);
}

std::string FormatFloat(std::uint64_t bits, std::uint32_t size) {
  return size == 4 ? Format<float, std::uint32_t>(bits) : Format<double, std::uint64_t>(bits);
}

}  // namespace variables
