// The variables of a trend in the order they were named, and where each one's values lie in
// the history: a column of numbers for one that is drawn, of texts for one that is listed.
#pragma once

#include <cstddef>
#include <vector>

#include "VariableDefinition.h"
#include "VariableType.h"

namespace trend {

struct TrendColumn {
  const config::VariableDefinition* variable = nullptr;
  bool plotted = false;
  std::size_t column = 0;  // among the number columns when plotted, else among the text columns
};

// Every variable must have a type.
std::vector<TrendColumn> MakeColumns(const std::vector<const config::VariableDefinition*>& variables);

// The kinds of the variables, in list order, as the history takes them.
std::vector<variables::ValueKind> KindsOf(const std::vector<TrendColumn>& columns);

// Whether the variable's floats have single precision, so that they print as a read prints them.
bool SinglePrecision(const config::VariableDefinition& variable);

}  // namespace trend
