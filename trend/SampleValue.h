// One variable's value in one sample, held in 8 bytes and a state so that an hour of samples
// of many variables stays small, and printed back exactly as it was read.
#pragma once

#include <cstdint>
#include <string>

#include "VariableType.h"

namespace trend {

enum class ValueState : std::uint8_t {
  kMissing,   // not read: the sample failed for this variable, or it is a text
  kReal,      // a float, or a boolean as 0 and 1
  kSigned,    // an integer below zero
  kUnsigned,  // an integer of zero or more
};

struct StoredNumber {
  ValueState state = ValueState::kMissing;
  std::uint64_t bits = 0;  // the double, the int64 or the uint64, as state says
};

// The number that a value decoded for a numeric or boolean variable stands for; kMissing when
// its text is no number (it then shows as a gap, never as a wrong point).
StoredNumber StoreNumber(const variables::DecodedValue& value);

// Where the number lies on the chart's value axis; NaN for a missing one.
double Plotted(const StoredNumber& number);

// The number as a read prints it: "true"/"false" for a boolean, decimal for an integer, the
// shortest text that reads back for a float (of single precision when singlePrecision).
// "" for a missing one.
std::string Printed(const StoredNumber& number, variables::ValueKind kind, bool singlePrecision);

// Whether a variable's values are drawn as a line (numbers, booleans) or listed as text.
bool IsPlotted(variables::ValueKind kind);

}  // namespace trend
