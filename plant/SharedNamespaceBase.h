// The client makes the texts of its messages once per process, so every device of one run
// must speak under the same namespace base.
#pragma once

#include <string>
#include <vector>

#include "Settings.h"
#include "VariableDefinition.h"

namespace plant {

// The namespace base of the devices of the variables (of the selected device when there are
// none). Throws config::SettingsError naming two variables whose devices differ there.
std::string SharedNamespaceBase(const config::Settings& settings,
                                const std::vector<const config::VariableDefinition*>& variables);

// Makes that base the one of every client of the process; call it at start, before any
// client exists. Throws as SharedNamespaceBase does.
void UseSharedNamespaceBase(const config::Settings& settings,
                            const std::vector<const config::VariableDefinition*>& variables);

}  // namespace plant
