/*
 * Turns a value's text into device bytes and back, choosing the conversion by the codec in the
 * type's row. Both directions first look up the row, which throws std::invalid_argument for an
 * unknown type, and then check the length, so the cases can rely on it. Integers and floats go
 * through a bit pattern in between: parsers and formatters handle the text, and only StoreBits and
 * LoadBits are given the byte order.
 */
#include <string>

#include "BooleanCodec.h"
#include "ByteOrder.h"
#include "BytesCodec.h"
#include "FloatCodec.h"
#include "IntegerCodec.h"
#include "StringCodec.h"
#include "TypeRow.h"

namespace variables {
namespace {

void CheckLength(const TypeInfo& type, std::uint32_t length) {
  if (std::string problem = LengthProblem(type, length); !problem.empty()) throw ValueError(problem);
}

// A read may deliver fewer bytes than asked: a value is never made of bytes that did not come.
void CheckDelivered(std::size_t delivered, std::uint32_t needed) {
  if (delivered < needed)
    throw ValueError("delivered " + std::to_string(delivered) + " of " + std::to_string(needed) + " bytes");
}

// The high four bits pick the first digit and the low four the second, so there are always two: 2
// becomes 0x02.
std::string ByteText(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

}  // namespace

std::vector<std::uint8_t> EncodeValue(const TypeInfo& type, std::uint32_t length, std::string_view text) {
  const TypeRow& row = RowOf(type);
  CheckLength(type, length);
  switch (row.codec) {
    case Codec::kCharacterBool: {
      std::vector<std::uint8_t> bytes(length);
      // The first byte exists because LengthProblem refuses length 0 for this codec. The rest stay
      // zero: "true" with length 3 gives '1', 0, 0.
      bytes[0] = ParseBoolean(text) ? '1' : '0';
      return bytes;
    }
    case Codec::kByteBool:
      return {static_cast<std::uint8_t>(ParseBoolean(text) ? 1 : 0)};
    case Codec::kInteger:
      return StoreBits(ParseInteger(text, length, row.isSigned), length, row.order);
    case Codec::kFloat:
      return StoreBits(ParseFloat(text, length), length, row.order);
    case Codec::kString:
      return EncodeString(text, length);
    case Codec::kBytes: {
      std::vector<std::uint8_t> bytes = ParseHexBytes(text);
      // With length 2, "0502" passes and "05" is refused; nothing is padded or cut.
      if (length != 0 && bytes.size() != length)
        throw ValueError(std::to_string(bytes.size()) + " bytes given for a length of " + std::to_string(length));
      return bytes;
    }
  }
  throw std::logic_error("a codec without a case");
}

DecodedValue DecodeValue(const TypeInfo& type, std::uint32_t length, std::span<const std::uint8_t> bytes) {
  const TypeRow& row = RowOf(type);
  CheckLength(type, length);
  // More than asked is not the variable's: only its own bytes are looked at.
  if (bytes.size() > length) bytes = bytes.first(length);
  switch (row.codec) {
    case Codec::kCharacterBool:
      // One byte decides, so a read that delivers 1 of 4 bytes still gives a value. A first byte
      // other than '1', zero included, reads as false.
      CheckDelivered(bytes.size(), 1);
      return {type.kind, std::string(FormatBoolean(bytes[0] == '1'))};
    case Codec::kByteBool:
      CheckDelivered(bytes.size(), 1);
      if (bytes[0] > 1) throw ValueError("byte " + ByteText(bytes[0]) + " is neither 0 (false) nor 1 (true)");
      return {type.kind, std::string(FormatBoolean(bytes[0] == 1))};
    case Codec::kInteger:
      CheckDelivered(bytes.size(), length);
      return {type.kind, FormatInteger(LoadBits(bytes, length, row.order), length, row.isSigned)};
    case Codec::kFloat:
      CheckDelivered(bytes.size(), length);
      return {type.kind, FormatFloat(LoadBits(bytes, length, row.order), length)};
    case Codec::kString:
      // No delivery check here: if 5 of 81 bytes came, those 5 are decoded up to their first zero.
      return {type.kind, DecodeString(bytes)};
    case Codec::kBytes:
      // For length 0 the span was cut to nothing above, so this passes.
      CheckDelivered(bytes.size(), length);
      return {type.kind, FormatHexBytes(bytes)};
  }
  throw std::logic_error("a codec without a case");
}

}  // namespace variables
