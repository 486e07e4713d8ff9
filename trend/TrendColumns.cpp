/*
 * Gives each variable its place in the history, and answers from its type how its values are kept
 * and printed.
 */
#include "TrendColumns.h"

#include <stdexcept>

#include "SampleValue.h"

namespace trend {

std::vector<TrendColumn> MakeColumns(const std::vector<const config::VariableDefinition*>& variables) {
  std::vector<TrendColumn> columns;
  std::size_t numbers = 0;
  std::size_t texts = 0;
  for (const config::VariableDefinition* variable : variables) {
    // Checked here so that KindsOf can follow both pointers of each column unchecked.
    if (!variable || !variable->type) throw std::invalid_argument("a trend of a variable without a type");
    const bool plotted = IsPlotted(variable->type->kind);
    // Only the chosen counter moves on: a float, a text and a boolean get columns 0, 0 and 1.
    columns.push_back({variable, plotted, plotted ? numbers++ : texts++});
  }
  return columns;
}

std::vector<variables::ValueKind> KindsOf(const std::vector<TrendColumn>& columns) {
  std::vector<variables::ValueKind> kinds;
  for (const TrendColumn& column : columns) kinds.push_back(column.variable->type->kind);
  return kinds;
}

bool SinglePrecision(const config::VariableDefinition& variable) {
  return variable.type->kind == variables::ValueKind::kFloat && variable.type->fixedLength == 4;
}

}  // namespace trend
