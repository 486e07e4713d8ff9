/*
 * Starts the device program through ServerProcess, with a build-time path and a fixed listen
 * argument before the caller's, and reads facts about its connections back from its log.
 */
#include "DeviceProcess.h"

#include <regex>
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

// The empty string only avoids building a std::string from null; DeviceArgs then throws before the
// base constructor runs.
DeviceProcess::DeviceProcess(std::vector<std::string> extraArgs)
    : ServerProcess(kDevicePath == nullptr ? "" : kDevicePath, DeviceArgs(std::move(extraArgs))) {}

std::set<std::string> DeviceProcess::PostConnections() const {
  std::set<std::string> peers;
  const std::regex line(R"(127\.0\.0\.1:(\d+) #\d+ POST )");
  // Kept in a local because the regex iterators point into it.
  const std::string log = Log();
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) peers.insert((*it)[1]);
  return peers;
}

}  // namespace testsupport
