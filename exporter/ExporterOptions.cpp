/*
 * Turns the argument words into an ExporterOptions, or throws UsageError at the first one it
 * refuses. SplitStrictly cuts the command line by the kOptions table; each word is then judged by
 * its kind and, once known to be a proper option, stored by its code. Numbers, times and addresses
 * pass through range-checking parsers on the way. Options not given keep the struct's defaults.
 */
#include "ExporterOptions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "StrictOptions.h"

namespace exporter {
namespace {

// Each code needs a row in kOptions and a case in ParseExporterOptions; without the case its
// option would be silently ignored.
enum Code { kHelp = 1, kVersion, kListen, kWorkers, kTimeout, kConfig, kDevice, kInsecure, kQuiet };

constexpr std::array<cmdline::StrictOption, 9> kOptions{{
    {"help", cmdline::Takes::kNoValue, kHelp, 'h'},
    {"version", cmdline::Takes::kNoValue, kVersion},
    {"listen", cmdline::Takes::kValue, kListen},
    {"workers", cmdline::Takes::kValue, kWorkers},
    {"timeout", cmdline::Takes::kValue, kTimeout},
    {"config", cmdline::Takes::kValue, kConfig},
    {"device", cmdline::Takes::kValue, kDevice},
    {"insecure", cmdline::Takes::kNoValue, kInsecure},
    {"quiet", cmdline::Takes::kNoValue, kQuiet},
}};

unsigned long ParseUnsigned(const std::string& option, const std::string& text, unsigned long low, unsigned long high) {
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no leading space or sign, so "-1" fails; stop != end refuses "12x", and ec
  // reports overflow.
  if (text.empty() || ec != std::errc() || stop != end || value < low || value > high) {
    throw UsageError("--" + option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return value;
}

long ParseTimeout(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, seconds);
  // Rounding comes before the range check: "0.0006" becomes 1 ms and passes, "0.0004" becomes 0
  // and is refused.
  const double ms = std::round(seconds * 1000);
  // Written as !(ms >= 1) so that "nan", which from_chars reads, is refused too; the cast below
  // then only sees values in range.
  if (text.empty() || ec != std::errc() || stop != end || !(ms >= 1) || ms > static_cast<double>(kMaxTimeoutMs)) {
    throw UsageError("--timeout: '" + text + "' is not a number of seconds from 0.001 to " +
                     std::to_string(kMaxTimeoutMs / 1000));
  }
  return static_cast<long>(ms);
}

}  // namespace

void ParseListen(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon separates the port: "[::1]:9731" gives "[::1]" and "9731".
  const std::size_t colon = text.rfind(':');
  std::string hostPart = colon == std::string::npos ? "" : text.substr(0, colon);
  if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']') {
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  } else if (hostPart.find(':') != std::string::npos) {
    hostPart.clear();  // an IPv6 address needs its brackets
  }
  // Text without a colon ends here too, before colon + 1 could wrap to 0 and the whole text be
  // read as a port.
  if (hostPart.empty()) throw UsageError("--listen: '" + text + "' is not HOST:PORT (an IPv6 host in brackets)");
  host = hostPart;
  // Port 0 is accepted. When the port is refused, host has already been changed.
  port = static_cast<std::uint16_t>(ParseUnsigned("listen", text.substr(colon + 1), 0, 65535));
}

ExporterOptions ParseExporterOptions(int argc, const char* const* argv) {
  ExporterOptions options;
  for (const cmdline::Word& word : cmdline::SplitStrictly(argc, argv, kOptions)) {
    switch (word.kind) {
      case cmdline::WordKind::kNotAnOption:
        throw UsageError("unexpected argument '" + word.text + "'");
      case cmdline::WordKind::kUnknown:
        throw UsageError("unknown option '" + word.text + "'");
      case cmdline::WordKind::kMissingValue:
        throw UsageError("--" + word.name + ": needs a value");
      case cmdline::WordKind::kUnexpectedValue:
        throw UsageError("--" + word.name + ": takes no value");
      case cmdline::WordKind::kOption:
        break;
    }
    switch (word.code) {
      case kHelp:
        // Only noted: the loop goes on, so a wrong word after --help still throws.
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case kListen:
        ParseListen(word.value, options.host, options.port);
        break;
      case kWorkers:
        options.workers = ParseUnsigned("workers", word.value, 1, kMaxWorkers);
        break;
      case kTimeout:
        options.timeoutMs = ParseTimeout(word.value);
        break;
      case kConfig:
        if (word.value.empty()) throw UsageError("--config: needs a file");
        options.config = word.value;
        break;
      case kDevice:
        options.devices.push_back(word.value);
        break;
      case kInsecure:
        options.insecure = true;
        break;
      case kQuiet:
        options.quiet = true;
        break;
      default:
        break;
    }
  }
  return options;
}

}  // namespace exporter
