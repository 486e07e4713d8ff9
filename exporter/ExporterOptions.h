// quendal-exporter's command line: checked whole before anything starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace exporter {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // it could not listen
inline constexpr int kExitUsage = 2;   // a bad command line or bad settings

inline constexpr std::size_t kDefaultWorkers = 16;
inline constexpr std::size_t kMaxWorkers = 1024;
inline constexpr long kDefaultTimeoutMs = 5000;
inline constexpr long kMaxTimeoutMs = 3600 * 1000;

// A word of the command line that is wrong; what() says which and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExporterOptions {
  bool help = false;
  bool version = false;
  std::string host = "127.0.0.1";
  std::uint16_t port = 9731;
  std::size_t workers = kDefaultWorkers;
  long timeoutMs = kDefaultTimeoutMs;
  std::optional<std::string> config;  // the settings file, else the usual one
  std::vector<std::string> devices;   // the devices to export, in order; empty for all
  bool insecure = false;
  bool quiet = false;
};

// Throws UsageError.
ExporterOptions ParseExporterOptions(int argc, const char* const* argv);

// HOST:PORT, or [IPV6]:PORT, into host and port; throws UsageError naming --listen.
void ParseListen(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace exporter
