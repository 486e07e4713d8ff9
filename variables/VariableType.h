// The types a variable can have: how its bytes on the device are read and written, how its
// value is given on a command line and how it is printed. One table holds them all, so that a
// type is added in one place and parsing, printing, lengths and the help follow.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace variables {

// What a decoded value is, for a caller that renders it (a JSON value, a line in a chart).
enum class ValueKind { kBoolean, kInteger, kFloat, kText, kBytes };

struct TypeInfo {
  std::string_view name;  // as written in settings and on the command line: "u16be"
  ValueKind kind;
  std::uint32_t fixedLength;    // the bytes the type always has; 0 for a type that takes a length
  std::uint32_t defaultLength;  // for a type that takes a length: used when none is given; 0 = required
  std::string_view help;        // one line for --help and the manual page
};

// Every type, in the order the help lists them.
std::span<const TypeInfo> Types();

// The type of that name; nullptr when there is none.
const TypeInfo* FindType(std::string_view name);

// "bool, int, string, bytes, bool8, u8, ..." for messages that list the types.
std::string TypeNames();

// The most bytes a variable may have: more cannot come back through the connector's response
// cap anyway, and a mistyped length must not allocate gigabytes.
inline constexpr std::uint32_t kMaxLength = 16u * 1024 * 1024;

// "" when a variable of the type may have that many bytes; else why not, as one phrase
// ("an int is 2 bytes", "a bool needs at least 1 byte", "too large (at most 16777216 bytes)").
std::string LengthProblem(const TypeInfo& type, std::uint32_t length);

// A value that is not one of its type; what() is one phrase that says why and, for numbers,
// the range. It does not repeat the value, which a caller shows beside it: "-1" for a u16 is
// "does not fit in 2 bytes (0 to 65535)", "yes" for a bool "not a Boolean (true, false, 1 or 0)".
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes that writing the text as a value of the type puts on the device: exactly length
// bytes (for bytes, length 0 takes the count given). Throws ValueError, also for a length that
// LengthProblem refuses.
std::vector<std::uint8_t> EncodeValue(const TypeInfo& type, std::uint32_t length, std::string_view text);

struct DecodedValue {
  ValueKind kind = ValueKind::kBytes;
  std::string text;  // as read prints it: true/false, decimal, shortest float, UTF-8 text, lowercase hex
};

// The value of the bytes a read delivered for a variable of length bytes. Throws ValueError for
// bytes that are no value of the type: fewer than a fixed-size type, a bool or a bytes variable
// needs ("delivered N of M bytes"; a string may be shorter), a bool8 byte other than 0 or 1
// (naming the byte: "byte 0x02 is neither 0 (false) nor 1 (true)"), and for a length that
// LengthProblem refuses. Bytes past length are not looked at.
DecodedValue DecodeValue(const TypeInfo& type, std::uint32_t length, std::span<const std::uint8_t> bytes);

}  // namespace variables
