// The pieces of Prometheus's text exposition format (version 0.0.4) that need care: escaped
// label values and HELP texts, and sample values in the format's own spelling.
#pragma once

#include <string>
#include <string_view>

namespace exporter {

// Backslash, double quote and line feed escaped, as a label value between quotes needs.
std::string EscapeLabelValue(std::string_view value);

// Backslash and line feed escaped: a HELP text is not quoted, so its quotes stay.
std::string EscapeHelpText(std::string_view text);

// A decoded value's text as a sample value: "true"/"false" as 1/0, "nan", "inf" and "-inf" as
// NaN, +Inf and -Inf, a decimal number unchanged (an integer of 64 bits keeps every digit).
// Empty when the text is no number.
std::string SampleValueText(std::string_view text);

// A measured quantity in seconds or a count, in the shortest text that reads back the same.
std::string SampleValueOf(double value);

}  // namespace exporter
