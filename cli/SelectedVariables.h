// The variables a read, write or watch works on, once the settings are known: the ones named,
// in the order given, or the one raw address of the options; and for a write, the bytes of
// each value, all checked before anything is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CliOptions.h"
#include "Settings.h"
#include "VariableDefinition.h"

namespace cli {

struct SelectedVariables {
  std::vector<const config::VariableDefinition*> list;
  std::vector<std::vector<std::uint8_t>> values;  // a write's, one for each of list
  bool named = false;
  std::unique_ptr<config::VariableDefinition> raw;  // the raw address, when list points at it
};

// Throws UsageError: a name not defined (suggesting the closest), neither a name nor --offset,
// a value that is not one of its variable's type.
SelectedVariables SelectVariables(const CliOptions& options, const config::Settings& settings);

}  // namespace cli
