/*
 * Turns the command line into a DeviceOptions, and that into the memory's layout and the help
 * text. ParseDeviceOptions() sets the computed defaults, has the words split against kOptions, and
 * applies them from left to right through the small parsers above it, each of which throws
 * UsageError with the offending text. Rules that span several options are checked only after the
 * last word, so the order of the options does not matter to them. LayoutFor() then settles the
 * block cap, and DeviceUsage() runs the same parser on an empty command line to learn defaults.
 */
#include "DeviceOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "ConnectionTable.h"
#include "Decimal.h"
#include "QuendalSettings.h"
#include "StrictOptions.h"

namespace device {
namespace {

// 268,435,456 bytes, which still fits the 32-bit block size.
constexpr std::uint32_t kMaxMemorySize = 256u << 20;
// What all blocks together may take when --max-blocks is not given; LayoutFor() divides it by the
// block size.
constexpr std::size_t kMemoryBudget = std::size_t{256} << 20;
constexpr unsigned kMaxThreads = 64;
// The ceiling of the derived cap. Blocks of 65536 bytes reach it exactly, since 4096 of them fill
// the budget; smaller blocks do not raise it.
constexpr std::size_t kDefaultMaxBlocks = 4096;
// Bounds only an explicit --max-blocks, which LayoutFor() takes as given, even where the blocks
// would then exceed the budget.
constexpr std::uint32_t kMaxMaxBlocks = 1u << 20;
constexpr std::uint32_t kMaxMaxConnections = 1'000'000;
// Set in bytes; anything past 4 GiB is no bound on a test device.
constexpr std::uint32_t kMaxBodyMemory = 0xFFFFFFFFu;

// Finds the path as the first slash after the authority; the search starts behind "://" so that
// the scheme's own slashes are not taken for it. "h:1/a?x" has no scheme and gives "/a"; a URL
// without a path gives "/".
std::string EndpointPath(std::string_view url) {
  const auto scheme = url.find("://");
  const auto slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (slash == std::string_view::npos) return "/";
  // Without a query or fragment the count is npos - slash, still more than what is left, and
  // substr cuts it at the end.
  return std::string(url.substr(slash, url.find_first_of("?#", slash) - slash));
}

// Both bounds are inclusive. Whitespace around the digits passes, because ParseUnsigned32 trims
// it; a sign, an empty text or a number beyond 32 bits is refused with the same message as one out
// of range. Callers choose max so that the result fits the field it goes to.
std::uint32_t Number(std::string_view option, std::string_view value, std::uint32_t min, std::uint32_t max) {
  const std::optional<std::uint32_t> number = ParseUnsigned32(value);
  if (!number || *number < min || *number > max) {
    throw UsageError(std::string(option) + ": \"" + std::string(value) + "\" is not a number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  }
  return *number;
}

// A probability: a decimal number from 0 to 1.
double Probability(std::string_view option, std::string_view value) {
  double number = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character it cannot use, so end has to be compared to refuse
  // "0.5x". The range is tested in the negated form because from_chars accepts "nan", for which
  // both comparisons are false.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(number >= 0 && number <= 1)) {
    throw UsageError(std::string(option) + ": \"" + std::string(value) + "\" is not a probability from 0 to 1");
  }
  return number;
}

// "MS" or "MS:JITTER".
void ParseLatency(std::string_view value, FaultRates& faults) {
  // "200:50" gives a latency of 200 ms and a jitter of 50 ms. Without a colon substr takes the
  // whole value and the jitter is set to 0, also when an earlier --latency-ms had set one. "200:"
  // is refused, since the empty part after the colon is no number.
  const auto colon = value.find(':');
  faults.latency = std::chrono::milliseconds(Number("--latency-ms", value.substr(0, colon), 0, 3600000));
  faults.jitter = std::chrono::milliseconds(
      colon == std::string_view::npos ? 0 : Number("--latency-ms", value.substr(colon + 1), 0, 3600000));
}

// Not read through Number(), which stops at 32 bits. The largest seed is 18446744073709551615;
// from_chars reports anything beyond as an error, and takes neither a sign nor leading whitespace
// here.
std::uint64_t Seed(std::string_view value) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    throw UsageError("--seed: \"" + std::string(value) + "\" is not an unsigned 64-bit number");
  }
  return seed;
}

// http(s)://HOST[:PORT][/PATH]: the address the WSDL names and the one web origin, besides
// the listen address, whose requests are served.
std::string PublicUrl(std::string_view value) {
  // Only builds the exception; each caller throws it, so that every refusal quotes the whole
  // value.
  auto refuse = [value](std::string_view why) {
    return UsageError("--public-url: \"" + std::string(value) + "\" " + std::string(why));
  };
  // The comparison is case-sensitive: a scheme in capitals matches neither and is refused.
  const std::string_view scheme = value.starts_with("http://")    ? "http://"
                                  : value.starts_with("https://") ? "https://"
                                                                  : "";
  if (scheme.empty()) throw refuse("is not an http:// or https:// URL");
  const std::string_view rest = value.substr(scheme.size());
  // Everything up to the first slash, or all of rest when there is no path.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  // The colon and the brackets admit a port and an IPv6 literal. "@" is not in the list, so a URL
  // with user information is refused, and so is a "?" directly after the host.
  const bool plain = std::all_of(authority.begin(), authority.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view(".-_:[]").find(c) != std::string_view::npos;
  });
  if (authority.empty() || !plain) throw refuse("has no plain host[:port]");
  // The authority has passed the stricter test already, so this one matters for the path. The cast
  // to unsigned char keeps bytes from 0x80 up from turning negative where char is signed, which
  // would make them look like control characters.
  if (rest.find_first_of("?# \t") != std::string_view::npos ||
      std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    throw refuse("must have no query, fragment, space or control character");
  }
  return std::string(value);
}

// "HOST:PORT" or "[IPv6]:PORT".
void ParseListen(std::string_view value, DeviceOptions& options) {
  // The last colon separates the port, because an IPv6 host has colons of its own: "[a:b]:80"
  // splits into "[a:b]" and "80". A colon at the very start would leave no host, which the front()
  // below relies on not happening.
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    throw UsageError("--listen: \"" + std::string(value) + "\" is not HOST:PORT");
  }
  std::string_view host = value.substr(0, colon);
  if (host.front() == '[') {
    // Three characters are the least that leaves something between the brackets, so "[]" is
    // refused.
    if (host.size() < 3 || host.back() != ']')
      throw UsageError("--listen: \"" + std::string(value) + "\" is not [IPv6]:PORT");
    // The brackets belong to the notation only; listenHost holds the bare address.
    host = host.substr(1, host.size() - 2);
  }
  options.listenHost = std::string(host);
  // The upper bound makes the cast to 16 bits lossless. 0 is let through, as it asks for any free
  // port.
  options.listenPort = static_cast<std::uint16_t>(Number("--listen", value.substr(colon + 1), 0, 65535));
}

// The list replaces the default ports rather than adding to them. "801,802,801" gives two ports,
// as the set drops the repeat. An empty item, as in "801," or an empty value, is refused by
// Number(), so the result has at least one port.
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

// The options the command line takes; each comes back as its own code.
enum Code : int {
  kHelp,
  kQuiet,
  kVersion,
  kListen,
  kPath,
  kPublicUrl,
  kNamespaceBase,
  kPorts,
  kMemorySize,
  kThreads,
  kRequestTimeout,
  kIdleTimeout,
  kMaxConnections,
  kBodyMemory,
  kMaxBlocks,
  kTlsCert,
  kTlsKey,
  kLatency,
  kFaultRate,
  kDropRate,
  kHttpErrorRate,
  kSeed,
  kState,
  kStateInterval,
};
using cmdline::Takes;
// Each row gives the long name, whether a value follows, the code that the switch in
// ParseDeviceOptions() acts on, and a short letter where there is one. A new option needs a code,
// a row, a case there and a line in DeviceUsage(); without the case it would be accepted and do
// nothing.
constexpr cmdline::StrictOption kOptions[] = {{"help", Takes::kNoValue, kHelp, 'h'},
                                              {"version", Takes::kNoValue, kVersion},
                                              {"quiet", Takes::kNoValue, kQuiet, 'q'},
                                              {"listen", Takes::kValue, kListen},
                                              {"path", Takes::kValue, kPath},
                                              {"public-url", Takes::kValue, kPublicUrl},
                                              {"namespace-base", Takes::kValue, kNamespaceBase},
                                              {"ports", Takes::kValue, kPorts},
                                              {"memory-size", Takes::kValue, kMemorySize},
                                              {"threads", Takes::kValue, kThreads},
                                              {"request-timeout-ms", Takes::kValue, kRequestTimeout},
                                              {"idle-timeout-ms", Takes::kValue, kIdleTimeout},
                                              {"max-connections", Takes::kValue, kMaxConnections},
                                              {"body-memory", Takes::kValue, kBodyMemory},
                                              {"max-blocks", Takes::kValue, kMaxBlocks},
                                              {"tls-cert", Takes::kValue, kTlsCert},
                                              {"tls-key", Takes::kValue, kTlsKey},
                                              {"latency-ms", Takes::kValue, kLatency},
                                              {"fault-rate", Takes::kValue, kFaultRate},
                                              {"drop-rate", Takes::kValue, kDropRate},
                                              {"http-error-rate", Takes::kValue, kHttpErrorRate},
                                              {"seed", Takes::kValue, kSeed},
                                              {"state", Takes::kValue, kState},
                                              {"state-interval-ms", Takes::kValue, kStateInterval}};

// What a word names: "--name" of "--name=value", else the word itself.
std::string_view NameIn(std::string_view word) {
  // Keeps the value out of the messages: "--quiet=yes" is reported as "--quiet". A word that does
  // not start with "--" is named whole, even with an equals sign in it.
  const auto equals = word.find('=');
  return word.starts_with("--") && equals != std::string_view::npos ? word.substr(0, equals) : word;
}

}  // namespace

// An option given twice takes its last value, since each case overwrites the field. --help and
// --version only set a flag: a bad word after them still throws.
DeviceOptions ParseDeviceOptions(int argc, const char* const* argv) {
  DeviceOptions options;
  options.path = EndpointPath(kQuendalEndpointUrl);
  options.namespaceBase = kQuendalNamespaceBase;
  for (const cmdline::Word& word : cmdline::SplitStrictly(argc, argv, kOptions)) {
    const std::string name(NameIn(word.text));
    // Every kind but kOption throws here, so the code and value used below belong to a known
    // option of the right form.
    switch (word.kind) {
      case cmdline::WordKind::kNotAnOption:
      case cmdline::WordKind::kUnknown:
        throw UsageError("unknown option \"" + name + "\"");
      case cmdline::WordKind::kUnexpectedValue:  // --quiet=yes
        throw UsageError(name + " takes no value");
      case cmdline::WordKind::kMissingValue:
        throw UsageError(name + " needs a value");
      case cmdline::WordKind::kOption:
        break;
    }
    const std::string_view value = word.value;
    switch (word.code) {
      case kHelp:
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case kQuiet:
        options.quiet = true;
        break;
      case kListen:
        ParseListen(value, options);
        break;
      case kPath:
        options.path = value;
        // An empty path fails the first test, so it needs none of its own.
        if (!options.path.starts_with('/') || options.path.find_first_of("?# ") != std::string::npos) {
          throw UsageError("--path: \"" + options.path + "\" is not an absolute path without query");
        }
        break;
      case kPublicUrl:
        options.publicUrl = PublicUrl(value);
        break;
      case kNamespaceBase:
        options.namespaceBase = value;
        if (options.namespaceBase.empty()) throw UsageError("--namespace-base: must not be empty");
        break;
      case kPorts:
        options.ports = ParsePorts(value);
        break;
      case kMemorySize:
        // 0 is allowed and gives blocks that hold no byte; LayoutFor() takes care not to divide by
        // it.
        options.memorySize = Number(name, value, 0, kMaxMemorySize);
        break;
      case kThreads:
        options.threads = Number(name, value, 1, kMaxThreads);
        break;
      case kRequestTimeout:
        options.requestTimeout = std::chrono::milliseconds(Number(name, value, 1, 3600000));
        break;
      case kIdleTimeout:
        options.idleTimeout = std::chrono::milliseconds(Number(name, value, 1, 3600000));
        break;
      case kBodyMemory:
        options.bodyMemory = Number(name, value, 1, kMaxBodyMemory);
        break;
      case kMaxConnections:
        options.maxConnections = Number(name, value, 1, kMaxMaxConnections);
        break;
      case kMaxBlocks:
        // The minimum of 1 keeps 0 free, which LayoutFor() reads as a request to derive the cap.
        options.maxBlocks = Number(name, value, 1, kMaxMaxBlocks);
        break;
      case kTlsCert:
        options.tlsCertFile = value;
        // The check of the pair after the loop reads an empty name as an option not given, so an
        // empty value must not get that far.
        if (options.tlsCertFile.empty()) throw UsageError("--tls-cert: must not be empty");
        break;
      case kTlsKey:
        options.tlsKeyFile = value;
        if (options.tlsKeyFile.empty()) throw UsageError("--tls-key: must not be empty");
        break;
      case kLatency:
        ParseLatency(value, options.faults);
        break;
      case kFaultRate:
        options.faults.fault = Probability(name, value);
        break;
      case kDropRate:
        options.faults.drop = Probability(name, value);
        break;
      case kHttpErrorRate:
        options.faults.httpError = Probability(name, value);
        break;
      case kSeed:
        options.faults.seed = Seed(value);
        // Every 64-bit number, 0 included, is a valid seed, so only a flag can tell that one was
        // given.
        options.seeded = true;
        break;
      case kState:
        options.stateFile = value;
        if (options.stateFile.empty()) throw UsageError("--state: must not be empty");
        break;
      case kStateInterval:
        options.stateInterval = std::chrono::milliseconds(Number(name, value, 1, 3600000));
        break;
    }
  }
  // One draw per request picks at most one fault: the rates share the range from 0 to 1.
  if (options.faults.fault + options.faults.drop + options.faults.httpError > 1 + 1e-9) {
    // Rates of 0.5, 0.4 and 0.2 make 1.1 and end here. The margin of 1e-9 is for decimal fractions
    // that binary cannot hold exactly, whose sum may come out a trace above 1.
    throw UsageError("--fault-rate, --drop-rate and --http-error-rate add up to more than 1");
  }
  // The two differ only when exactly one file is given; both or neither passes. The message then
  // names the one that is missing.
  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
    throw UsageError(options.tlsCertFile.empty() ? "--tls-key needs --tls-cert" : "--tls-cert needs --tls-key");
  }
  return options;
}

MemoryLayout LayoutFor(const DeviceOptions& options) {
  MemoryLayout layout;
  layout.ports = options.ports;
  layout.blockSize = options.memorySize;
  // Blocks of 1 MiB get a cap of 256, and blocks of 256 MiB a cap of 1. With a memory size of 0
  // the divisor becomes 1, and the clamp brings the quotient down to 4096. The cap is for all
  // ports together, not for each.
  layout.maxBlocks = options.maxBlocks != 0
                         ? options.maxBlocks
                         : std::clamp<std::size_t>(kMemoryBudget / std::max<std::uint32_t>(options.memorySize, 1), 1,
                                                   kDefaultMaxBlocks);
  return layout;
}

std::string DeviceUsage() {
  // Relies on an empty command line being valid, with argc 0 and a null argv. Only the path and
  // the namespace base are taken from here; the other defaults are written out in the text and
  // have to be changed along with the real ones. The connection limit shown is computed for this
  // process when the help is built.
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
         "  --public-url URL         the URL clients reach the device at (through a proxy, say): the\n"
         "                           WSDL's address, and the one web origin besides the listen address\n"
         "                           whose requests are served; without a path it gets --path's\n"
         "                           (default: the listen address and --path)\n"
         "  --namespace-base URI     scheme and host of the message namespace and actions\n"
         "                           (default " +
         defaults.namespaceBase +
         ")\n"
         "  --ports LIST             device ports that have memory, comma-separated (default 801)\n"
         "  --memory-size BYTES      memory per index group (default 65536)\n"
         "  --threads N              network threads, one event loop each (default 1)\n"
         "  --request-timeout-ms MS  time a client has for one whole request (default 10000)\n"
         "  --idle-timeout-ms MS     time a kept-alive connection may wait idle (default 30000)\n"
         "  --max-connections N      most connections open at once; a new one beyond closes the one\n"
         "                           idle longest (default: the descriptor limit, ulimit -n, less a\n"
         "                           reserve of a quarter of it, at most 128; here " +
         std::to_string(DefaultConnectionLimit()) +
         ")\n"
         "  --body-memory BYTES      most bytes the bodies of requests in flight hold together, over\n"
         "                           all connections; a request whose body does not fit is answered\n"
         "                           503 (default 134217728, 128 MiB)\n"
         "  --max-blocks N           most memory blocks, one per (netId, port, index group) written;\n"
         "                           a first write beyond faults (default: 256 MiB / --memory-size,\n"
         "                           at most 4096)\n"
         "  --tls-cert FILE          serve https with this PEM certificate (chain), TLS 1.2 and 1.3;\n"
         "                           needs --tls-key\n"
         "  --tls-key FILE           the certificate's PEM private key, unencrypted\n"
         "  --latency-ms MS[:JITTER] every answer waits MS ms, plus a uniform draw from 0 to JITTER ms,\n"
         "                           on a timer: other connections go on meanwhile (default 0)\n"
         "  --fault-rate P           probability (0 to 1) that a SOAP request gets a played SOAP fault\n"
         "  --drop-rate P            ... that its connection is closed without an answer\n"
         "  --http-error-rate P      ... that it gets HTTP 503 with a short HTML page\n"
         "                           One draw per SOAP request picks at most one of the three (the\n"
         "                           rates add up to at most 1); the WSDL is never played. The log\n"
         "                           line of a request says what was played.\n"
         "  --seed N                 seed of the draws (default: a random one). The device draws from\n"
         "                           one generator in the order the requests arrive: one connection\n"
         "                           gets the same sequence every run; with several connections or\n"
         "                           threads the interleaving decides which request gets which draw.\n"
         "  --state FILE             the memory survives a restart: loaded from FILE at start (none:\n"
         "                           empty memory; a corrupt or truncated one: exit code 2), saved\n"
         "                           atomically while writes arrive and at a clean stop\n"
         "  --state-interval-ms MS   least time between two saves while writes arrive (default 1000)\n"
         "  -q, --quiet              no request log\n"
         "  -h, --help               this text\n"
         "      --version            the version\n"
         "\n"
         "Stops cleanly on SIGINT, SIGTERM or SIGHUP (exit code 0), saving its state; signals that\n"
         "come while it stops are ignored. Exit code 2 for a usage error or a certificate or key or\n"
         "a state file it cannot use (or another device uses), 1 when it cannot listen or its last\n"
         "save failed.\n";
}

}  // namespace device
