// Strict decimal numbers, shared by the SOAP parameters and the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace device {

// The value of one or more ASCII digits that fit in 32 bits, with XML whitespace around them
// allowed (xsd:unsignedInt collapses it); nullopt for anything else: signs, inner spaces,
// hex, an empty text, 4294967296 and beyond.
std::optional<std::uint32_t> ParseUnsigned32(std::string_view text);

// The value of an xsd:unsignedInt as a SOAP message carries it: what ParseUnsigned32 takes, a
// leading "+" too, and "-" before a zero ("-0", "-000"), which the type's lexical space allows.
std::optional<std::uint32_t> ParseXsdUnsignedInt(std::string_view text);

}  // namespace device
