// quendal-device's command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "BodyBudget.h"
#include "DeviceMemory.h"
#include "PlayedFaults.h"

namespace device {

struct DeviceOptions {
  std::string listenHost = "127.0.0.1";
  std::uint16_t listenPort = 8801;  // 0: the system picks a free one
  std::string path;                 // the path of the build's endpoint URL
  std::string publicUrl;            // the URL clients reach the device at, for the WSDL; "" for the listen address
  std::string namespaceBase;        // the build's namespace base
  std::set<std::uint32_t> ports{801};
  std::uint32_t memorySize = 65536;
  unsigned threads = 1;
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds idleTimeout{30000};
  std::size_t bodyMemory = kDefaultBodyMemory;    // request bodies in flight, all connections together
  std::size_t maxConnections = 0;                 // 0: from the descriptor limit (DefaultConnectionLimit)
  std::size_t maxBlocks = 0;                      // 0: as many as fit in the memory budget, at most 4096
  std::string tlsCertFile;                        // PEM certificate chain; with tlsKeyFile, https instead of http
  std::string tlsKeyFile;                         // its PEM private key, unencrypted
  FaultRates faults;                              // what the device plays to try clients; nothing by default
  bool seeded = false;                            // --seed given; otherwise faults.seed is drawn at start
  std::string stateFile;                          // the memory is loaded from and saved to this file when set
  std::chrono::milliseconds stateInterval{1000};  // the least time between two saves
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Thrown for a command line that cannot be used; what() names the option and the problem.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// argv[0] is the program name. Options take their value as "--name value" or "--name=value".
// Throws UsageError.
DeviceOptions ParseDeviceOptions(int argc, const char* const* argv);

// The --help text.
std::string DeviceUsage();

// The memory that the options describe. Unless --max-blocks says otherwise, the number of
// blocks is capped so that the device never holds more than about 256 MiB, and at 4096.
MemoryLayout LayoutFor(const DeviceOptions& options);

}  // namespace device
