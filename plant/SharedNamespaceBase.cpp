/*
 * Makes sure all variables of a run lie on devices with one namespace base, then sets it for the
 * whole process through the client's static setter.
 */
#include "SharedNamespaceBase.h"

#include "SyncClient.h"

namespace plant {
namespace {

std::string DeviceLabel(const std::string& name) { return name.empty() ? "the default device" : "device " + name; }

}  // namespace

std::string SharedNamespaceBase(const config::Settings& settings,
                                const std::vector<const config::VariableDefinition*>& variables) {
  if (variables.empty()) return settings.SelectedDevice().namespaceBase;
  const config::VariableDefinition& first = *variables.front();
  const std::string& base = settings.Device(first.device).namespaceBase;
  // Comparing each with the first is enough, as equality carries over to the rest. The error names
  // the first variable and the earliest one that differs from it.
  for (const config::VariableDefinition* variable : variables) {
    const std::string& other = settings.Device(variable->device).namespaceBase;
    if (other != base)
      throw config::SettingsError(first.name + " (" + DeviceLabel(first.device) + ", namespace-base " + base +
                                  ") and " + variable->name + " (" + DeviceLabel(variable->device) +
                                  ", namespace-base " + other +
                                  ") cannot be used in one run: every device of a run needs the same namespace-base");
  }
  return base;
}

void UseSharedNamespaceBase(const config::Settings& settings,
                            const std::vector<const config::VariableDefinition*>& variables) {
  // The check runs before the setter is called, so a mismatch throws and leaves the process-wide
  // base as it was.
  client::CSyncClient::SetNamespaceBase(SharedNamespaceBase(settings, variables).c_str());
}

}  // namespace plant
