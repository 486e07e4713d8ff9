#include "DeviceProcess.h"

#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

#ifdef QUENDAL_DEVICE_PATH
constexpr const char* kDevicePath = QUENDAL_DEVICE_PATH;
#else
constexpr const char* kDevicePath = nullptr;
#endif

std::vector<std::string> DeviceArgs(std::vector<std::string> extraArgs) {
  if (kDevicePath == nullptr) throw std::runtime_error("this build has no quendal-device");
  std::vector<std::string> args{"--listen", "127.0.0.1:0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return args;
}

}  // namespace

std::string DevicePath() {
  if (kDevicePath == nullptr) throw std::runtime_error("this build has no quendal-device");
  return kDevicePath;
}

DeviceProcess::DeviceProcess(std::vector<std::string> extraArgs)
    : ServerProcess(kDevicePath == nullptr ? "" : kDevicePath, DeviceArgs(std::move(extraArgs))) {}

}  // namespace testsupport
