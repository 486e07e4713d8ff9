#include "device/DeviceOptions.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "QuendalSettings.h"
#include "device/Decimal.h"

namespace device {
namespace {

constexpr std::uint32_t kMaxMemorySize = 256u << 20;
constexpr std::size_t kMemoryBudget = std::size_t{256} << 20;
constexpr unsigned kMaxThreads = 64;

std::string EndpointPath(std::string_view url) {
  const auto scheme = url.find("://");
  const auto slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (slash == std::string_view::npos) return "/";
  return std::string(url.substr(slash, url.find_first_of("?#", slash) - slash));
}

std::uint32_t Number(std::string_view option, std::string_view value, std::uint32_t min, std::uint32_t max) {
  const std::optional<std::uint32_t> number = ParseUnsigned32(value);
  if (!number || *number < min || *number > max) {
    throw UsageError(std::string(option) + ": \"" + std::string(value) + "\" is not a number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  }
  return *number;
}

// "HOST:PORT" or "[IPv6]:PORT".
void ParseListen(std::string_view value, DeviceOptions& options) {
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    throw UsageError("--listen: \"" + std::string(value) + "\" is not HOST:PORT");
  }
  std::string_view host = value.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']')
      throw UsageError("--listen: \"" + std::string(value) + "\" is not [IPv6]:PORT");
    host = host.substr(1, host.size() - 2);
  }
  options.listenHost = std::string(host);
  options.listenPort = static_cast<std::uint16_t>(Number("--listen", value.substr(colon + 1), 0, 65535));
}

std::set<std::uint32_t> ParsePorts(std::string_view value) {
  std::set<std::uint32_t> ports;
  while (true) {
    const auto comma = value.find(',');
    ports.insert(Number("--ports", value.substr(0, comma), 0, UINT32_MAX));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return ports;
}

}  // namespace

DeviceOptions ParseDeviceOptions(int argc, const char* const* argv) {
  DeviceOptions options;
  options.path = EndpointPath(kQuendalEndpointUrl);
  options.namespaceBase = kQuendalNamespaceBase;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    std::optional<std::string_view> inlineValue;
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    auto flag = [&] {
      if (inlineValue) throw UsageError(std::string(name) + " takes no value");
      return true;
    };
    auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
      return argv[++i];
    };
    if (name == "--help" || name == "-h") {
      options.help = flag();
    } else if (name == "--version") {
      options.version = flag();
    } else if (name == "--quiet" || name == "-q") {
      options.quiet = flag();
    } else if (name == "--listen") {
      ParseListen(value(), options);
    } else if (name == "--path") {
      options.path = value();
      if (!options.path.starts_with('/') || options.path.find_first_of("?# ") != std::string::npos) {
        throw UsageError("--path: \"" + options.path + "\" is not an absolute path without query");
      }
    } else if (name == "--namespace-base") {
      options.namespaceBase = value();
      if (options.namespaceBase.empty()) throw UsageError("--namespace-base: must not be empty");
    } else if (name == "--ports") {
      options.ports = ParsePorts(value());
    } else if (name == "--memory-size") {
      options.memorySize = Number(name, value(), 0, kMaxMemorySize);
    } else if (name == "--threads") {
      options.threads = Number(name, value(), 1, kMaxThreads);
    } else if (name == "--request-timeout-ms") {
      options.requestTimeout = std::chrono::milliseconds(Number(name, value(), 1, 3600000));
    } else if (name == "--idle-timeout-ms") {
      options.idleTimeout = std::chrono::milliseconds(Number(name, value(), 1, 3600000));
    } else {
      throw UsageError("unknown option \"" + std::string(name) + "\"");
    }
  }
  return options;
}

MemoryLayout LayoutFor(const DeviceOptions& options) {
  MemoryLayout layout;
  layout.ports = options.ports;
  layout.blockSize = options.memorySize;
  layout.maxBlocks = std::clamp<std::size_t>(kMemoryBudget / std::max<std::uint32_t>(options.memorySize, 1), 1, 4096);
  return layout;
}

std::string DeviceUsage() {
  const DeviceOptions defaults = ParseDeviceOptions(0, nullptr);
  return "Usage: quendal-device [OPTION]...\n"
         "A simulated device: answers the SOAP operations Read and Write on zero-initialised memory\n"
         "per (netId, port, index group), and serves its WSDL at the endpoint path with \"?wsdl\".\n"
         "Prints \"listening on URL\" on stdout once it listens, one line per request on stderr.\n"
         "\n"
         "  --listen HOST:PORT       address to listen on (default 127.0.0.1:8801; port 0: any free one)\n"
         "  --path PATH              endpoint path (default " +
         defaults.path +
         ")\n"
         "  --namespace-base URI     scheme and host of the message namespace and actions\n"
         "                           (default " +
         defaults.namespaceBase +
         ")\n"
         "  --ports LIST             device ports that have memory, comma-separated (default 801)\n"
         "  --memory-size BYTES      memory per index group (default 65536)\n"
         "  --threads N              network threads, one event loop each (default 1)\n"
         "  --request-timeout-ms MS  time a client has for one whole request (default 10000)\n"
         "  --idle-timeout-ms MS     time a kept-alive connection may wait idle (default 30000)\n"
         "  -q, --quiet              no request log\n"
         "  -h, --help               this text\n"
         "      --version            the version\n"
         "\n"
         "Stops cleanly on SIGINT or SIGTERM (exit code 0). Exit code 2 for a usage error, 1 when\n"
         "it cannot listen.\n";
}

}  // namespace device
