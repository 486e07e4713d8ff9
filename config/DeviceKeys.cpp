/*
 * Holds one table that ties each device key to its environment variable and, through member
 * pointers, to its places in RunSettings and CommandLineSettings, so that callers can loop over
 * the keys.
 */
#include "DeviceKeys.h"

namespace config {

namespace {

constexpr DeviceKey kDeviceKeys[] = {
    {"endpoint", "QUENDAL_ENDPOINT_URL", &RunSettings::endpoint, &RunSettings::endpointSource,
     &CommandLineSettings::endpoint},
    {"net-id", "QUENDAL_NET_ID", &RunSettings::netId, &RunSettings::netIdSource, &CommandLineSettings::netId},
    {"namespace-base", "QUENDAL_NAMESPACE_BASE", &RunSettings::namespaceBase, &RunSettings::namespaceBaseSource,
     &CommandLineSettings::namespaceBase},
    {"ca-file", "QUENDAL_CA_FILE", &RunSettings::caFile, &RunSettings::caFileSource, &CommandLineSettings::caFile},
};

}  // namespace

std::span<const DeviceKey> DeviceKeys() { return kDeviceKeys; }

const DeviceKey* FindDeviceKey(std::string_view key) {
  for (const DeviceKey& deviceKey : kDeviceKeys)
    if (key == deviceKey.key) return &deviceKey;
  return nullptr;
}

// Written out by hand: a key added to kDeviceKeys has to be added here too.
std::string DeviceKeyNames() { return "endpoint, net-id, namespace-base or ca-file"; }

}  // namespace config
