// The texts that quendal-cli's options take, read strictly: what does not say exactly one
// value is refused with a UsageError that names the option and quotes the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ComTypes.h"

namespace cli {

// "text" in double quotes.
std::string Quoted(const std::string& text);

// Throws UsageError("--option: what: \"text\"").
[[noreturn]] void Refuse(const std::string& option, const std::string& what, const std::string& text);

// Unsigned 32-bit, decimal or 0x hex, with nothing around it: no sign, no blanks, no suffix.
ULONG ParseNumber(const std::string& option, const std::string& text);

// Seconds with at most three decimals, as milliseconds that fit the connector's 32-bit
// property; at least minMs.
long ParseSeconds(const std::string& option, const std::string& text, std::uint64_t minMs);

// Pairs of hex digits, either run together or separated by single blanks or colons; refused
// as --value.
std::vector<std::uint8_t> ParseHexBytes(const std::string& text);

// true, false, 1 or 0; refused as --value.
bool ParseBool(const std::string& text);

}  // namespace cli
