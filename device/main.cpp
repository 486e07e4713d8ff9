// quendal-device: a simulated device service for tests, demos and users without hardware.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <random>

#include "DeviceMemory.h"
#include "DeviceOptions.h"
#include "HttpServer.h"
#include "PlayedFaults.h"
#include "QuendalSettings.h"
#include "RequestRouter.h"
#include "ServerLog.h"
#include "SoapHandler.h"
#include "StandardDescriptors.h"
#include "StateFile.h"
#include "StateLock.h"
#include "Wsdl.h"

namespace {

// The log's last lines get this long to reach a stderr that may not be read at all.
constexpr std::chrono::milliseconds kLogFlushTime{2000};

int Failed(const std::exception& error, int exitCode) {
  device::FlushLog(kLogFlushTime);
  std::cerr << "quendal-device: " << error.what() << "\n";
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace device;
  if (!cmdline::OpenStandardDescriptors()) return 1;
  DeviceOptions options;
  try {
    options = ParseDeviceOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "quendal-device: " << e.what() << "\nTry 'quendal-device --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << DeviceUsage();
    return std::cout.flush() ? 0 : 1;
  }
  if (options.version) {
    std::cout << "quendal-device " << kQuendalVersion << "\n";
    return std::cout.flush() ? 0 : 1;
  }
  // A reader of stdout that went away must not kill the device.
  std::signal(SIGPIPE, SIG_IGN);
  // A state file over the file size limit is a save that fails (and is reported), not the end.
  std::signal(SIGXFSZ, SIG_IGN);
  // The server takes SIGINT, SIGTERM and SIGHUP (its terminal closed) from a descriptor:
  // blocked in every thread, from this one on, they never end the device by their default
  // action, also not while it stops; each stops it as cleanly as the others, saving its state.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  try {
    DeviceMemory memory(LayoutFor(options));
    std::optional<StateLock> lock;
    std::optional<StateKeeper> keeper;
    if (!options.stateFile.empty()) {
      lock.emplace(options.stateFile);
      memory.Restore(LoadState(options.stateFile, memory.Layout()));
      // Saved once before the first request: a folder the device cannot write to stops it
      // here, not after it has acknowledged writes it cannot keep.
      SaveState(options.stateFile, memory.Snapshot(), memory.Layout().blockSize);
      keeper.emplace(memory, options.stateFile, options.stateInterval, options.quiet);
    }
    const SoapHandler soap(memory, options.namespaceBase);
    const WsdlDocument wsdl(options.namespaceBase, options.path, options.publicUrl);
    FaultRates rates = options.faults;
    if (!options.seeded) rates.seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    FaultPlayer faults(rates);
    const RequestRouter router(soap, wsdl, options.path, rates.PlaysAny() ? &faults : nullptr);
    ServerConfig config;
    config.host = options.listenHost;
    config.port = options.listenPort;
    config.threads = options.threads;
    config.requestTimeout = options.requestTimeout;
    config.idleTimeout = options.idleTimeout;
    config.maxConnections = options.maxConnections;
    config.bodyMemory = options.bodyMemory;
    config.quiet = options.quiet;
    config.tlsCertFile = options.tlsCertFile;
    config.tlsKeyFile = options.tlsKeyFile;
    HttpServer server(config, router);
    // Scripts and tests read this one line to learn the port.
    std::cout << "listening on " << (config.tlsCertFile.empty() ? "http://" : "https://") << server.Authority()
              << options.path << std::endl;
    server.Run();
    // The last writes go to the file before the device ends.
    const bool saved = !keeper || keeper->Stop();
    FlushLog(kLogFlushTime);
    if (!saved) return 1;
  } catch (const StateFileError& e) {
    return Failed(e, 2);
  } catch (const TlsSetupError& e) {
    return Failed(e, 2);
  } catch (const std::exception& e) {
    return Failed(e, 1);
  }
  return 0;
}
