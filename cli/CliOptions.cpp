#include "CliOptions.h"

#include <limits>
#include <map>

#include "CodePage.h"
#include "StrictOptions.h"

namespace cli {
namespace {

// Larger transfers than this cannot come back through the connector's response cap anyway;
// refusing them here keeps a mistyped length from allocating gigabytes.
constexpr ULONG kMaxLength = 16u * 1024 * 1024;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

[[noreturn]] void Refuse(const std::string& option, const std::string& what, const std::string& text) {
  throw UsageError("--" + option + ": " + what + ": " + Quoted(text));
}

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Unsigned 32-bit, decimal or 0x hex, with nothing around it: no sign, no blanks, no suffix.
ULONG ParseNumber(const std::string& option, const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) Refuse(option, "not a number", text);
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) Refuse(option, "not a number", text);
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > std::numeric_limits<ULONG>::max()) Refuse(option, "out of range (0 to 4294967295)", text);
  }
  return static_cast<ULONG>(value);
}

// Seconds with at most three decimals, as milliseconds that fit the connector's 32-bit
// property; at least minMs.
long ParseSeconds(const std::string& option, const std::string& text, std::uint64_t minMs) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto allDigits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) || fraction.size() > 3 ||
      (point != std::string::npos && fraction.empty()))
    Refuse(option, "not a number of seconds", text);
  fraction.resize(3, '0');
  constexpr std::uint64_t kMaxMs = std::numeric_limits<std::int32_t>::max();
  const std::string range = "out of range (" + std::to_string(minMs / 1000) + "." +
                            std::string(minMs % 1000 < 100 ? (minMs % 1000 < 10 ? "00" : "0") : "") +
                            std::to_string(minMs % 1000) + " to 2147483.647)";
  if (whole.size() > 10) Refuse(option, range, text);
  const std::uint64_t ms = std::stoull(whole) * 1000 + std::stoull(fraction);
  if (ms < minMs || ms > kMaxMs) Refuse(option, range, text);
  return static_cast<long>(ms);
}

// The smallest interval of a watch: shorter ones would measure the scheduler more than the device.
constexpr std::uint64_t kMinIntervalMs = 10;

CliFormat ParseFormat(const std::string& text, bool csvAllowed) {
  if (text == "text") return CliFormat::kText;
  if (text == "jsonl") return CliFormat::kJsonl;
  if (text == "csv" && csvAllowed) return CliFormat::kCsv;
  Refuse("format", csvAllowed ? "not one of text, csv, jsonl" : "not one of text, jsonl", text);
}

// Pairs of hex digits, either run together or separated by single blanks or colons.
std::vector<std::uint8_t> ParseHexBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!bytes.empty() && (text[at] == ' ' || text[at] == ':') && at + 1 < text.size()) ++at;
    if (at + 1 >= text.size()) Refuse("value", "not hex bytes (pairs of hex digits such as 0502 or 05:02)", text);
    const int high = DigitValue(text[at], 16);
    const int low = DigitValue(text[at + 1], 16);
    if (high < 0 || low < 0) Refuse("value", "not hex bytes (pairs of hex digits such as 0502 or 05:02)", text);
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
  }
  return bytes;
}

bool ParseBool(const std::string& text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Refuse("value", "not a Boolean (true, false, 1 or 0)", text);
}

CliType ParseType(const std::string& text) {
  if (text == "bool") return CliType::kBool;
  if (text == "int") return CliType::kInt;
  if (text == "string") return CliType::kString;
  if (text == "bytes") return CliType::kBytes;
  Refuse("type", "not one of bool, int, string, bytes", text);
}

ULONG DefaultLength(CliType type) {
  switch (type) {
    case CliType::kBool:
      return 1;
    case CliType::kInt:
      return 2;
    case CliType::kString:
      return 81;
    case CliType::kBytes:
      break;
  }
  return 0;
}

// What the words of the command line say, before any of it is interpreted.
struct RawCommandLine {
  bool help = false;
  bool version = false;
  bool insecure = false;
  bool verbose = false;
  bool changes = false;
  std::vector<std::string> words;
  std::map<std::string, std::string> values;  // the last of a repeated option wins
};

// The options the command line takes: every option with a value comes back as kValueCode,
// and its name says which.
constexpr int kValueCode = 0;
constexpr int kHelpCode = 1;
constexpr int kVersionCode = 2;
constexpr int kInsecureCode = 3;
constexpr int kVerboseCode = 4;
constexpr int kChangesCode = 5;
using cmdline::Takes;
constexpr cmdline::StrictOption kOptions[] = {
    {"endpoint", Takes::kValue, kValueCode},      {"net-id", Takes::kValue, kValueCode},
    {"port", Takes::kValue, kValueCode},          {"group", Takes::kValue, kValueCode},
    {"offset", Takes::kValue, kValueCode},        {"length", Takes::kValue, kValueCode},
    {"type", Takes::kValue, kValueCode},          {"value", Takes::kValue, kValueCode},
    {"timeout", Takes::kValue, kValueCode},       {"ca-file", Takes::kValue, kValueCode},
    {"help", Takes::kNoValue, kHelpCode, 'h'},    {"version", Takes::kNoValue, kVersionCode},
    {"insecure", Takes::kNoValue, kInsecureCode}, {"verbose", Takes::kNoValue, kVerboseCode},
    {"format", Takes::kValue, kValueCode},        {"interval", Takes::kValue, kValueCode},
    {"count", Takes::kValue, kValueCode},         {"changes", Takes::kNoValue, kChangesCode}};

RawCommandLine SplitCommandLine(int argc, const char* const* argv) {
  RawCommandLine raw;
  for (const cmdline::Word& word : cmdline::SplitStrictly(argc, argv, kOptions)) {
    switch (word.kind) {
      case cmdline::WordKind::kNotAnOption:
        raw.words.push_back(word.text);
        break;
      case cmdline::WordKind::kUnknown:
      case cmdline::WordKind::kUnexpectedValue:  // --help=x
        throw UsageError("unknown option " + Quoted(word.text));
      case cmdline::WordKind::kMissingValue:
        throw UsageError("--" + word.name + ": needs a value");
      case cmdline::WordKind::kOption:
        if (word.code == kHelpCode) {
          raw.help = true;
        } else if (word.code == kVersionCode) {
          raw.version = true;
        } else if (word.code == kInsecureCode) {
          raw.insecure = true;
        } else if (word.code == kVerboseCode) {
          raw.verbose = true;
        } else if (word.code == kChangesCode) {
          raw.changes = true;
        } else {
          raw.values[word.name] = word.value;
        }
        break;
    }
  }
  return raw;
}

std::optional<std::string> Take(RawCommandLine& raw, const std::string& name) {
  auto it = raw.values.find(name);
  if (it == raw.values.end()) return std::nullopt;
  std::string value = it->second;
  raw.values.erase(it);
  return value;
}

ULONG TakeNumber(RawCommandLine& raw, const std::string& name, ULONG fallback) {
  std::optional<std::string> text = Take(raw, name);
  return text ? ParseNumber(name, *text) : fallback;
}

void CheckLength(const CliOptions& options, bool lengthGiven) {
  if (options.length > kMaxLength)
    Refuse("length", "too large (at most " + std::to_string(kMaxLength) + " bytes)", std::to_string(options.length));
  if (options.type == CliType::kBool && options.length < 1) Refuse("length", "a bool needs at least 1 byte", "0");
  if (options.type == CliType::kInt && options.length != 2)
    Refuse("length", "an int is 2 bytes (use --type bytes for other sizes)", std::to_string(options.length));
  if (options.type == CliType::kBytes && options.command != CliCommand::kWrite && !lengthGiven)
    throw UsageError("--length: required for reading bytes");
}

// Turns the text of --value into what the typed write takes, refusing what the device
// would not receive unchanged.
void ParseValue(CliOptions& options, const std::string& text, bool lengthGiven) {
  switch (options.type) {
    case CliType::kBool:
      options.boolValue = ParseBool(text);
      break;
    case CliType::kInt: {
      const ULONG value = ParseNumber("value", text);
      if (value > 0xFFFF) Refuse("value", "does not fit in 2 bytes (0 to 65535)", text);
      options.intValue = static_cast<LONG>(value);
      break;
    }
    case CliType::kString:
      // The terminal speaks UTF-8; the device keeps Windows-1252, where a character it
      // lacks would silently become "?".
      options.ansiValue = Utf8ToAnsi(text);
      if (AnsiToUtf8(options.ansiValue) != text) Refuse("value", "not representable in Windows-1252", text);
      if (options.ansiValue.size() > options.length)
        Refuse("value",
               std::to_string(options.ansiValue.size()) + " characters do not fit in " +
                   std::to_string(options.length) + " bytes",
               text);
      break;
    case CliType::kBytes:
      options.bytesValue = ParseHexBytes(text);
      if (!lengthGiven) {
        options.length = static_cast<ULONG>(options.bytesValue.size());
      } else if (options.bytesValue.size() != options.length) {
        Refuse(
            "value",
            std::to_string(options.bytesValue.size()) + " bytes given for --length " + std::to_string(options.length),
            text);
      }
      break;
  }
}

}  // namespace

CliOptions ParseCommandLine(int argc, const char* const* argv) {
  RawCommandLine raw = SplitCommandLine(argc, argv);
  CliOptions options;
  if (raw.help) return options;
  if (raw.version) {
    options.command = CliCommand::kVersion;
    return options;
  }
  if (raw.words.empty()) throw UsageError("no command given (read, write, watch, config or help)");
  const std::string& command = raw.words.front();
  if (command == "help") return options;
  if (command == "config") {
    options.command = CliCommand::kConfig;
  } else if (command == "read") {
    options.command = CliCommand::kRead;
  } else if (command == "write") {
    options.command = CliCommand::kWrite;
  } else if (command == "watch") {
    options.command = CliCommand::kWatch;
  } else {
    throw UsageError("unknown command " + Quoted(command));
  }
  if (raw.words.size() > 1) throw UsageError("unexpected argument " + Quoted(raw.words[1]));

  options.given.endpoint = Take(raw, "endpoint");
  options.given.netId = Take(raw, "net-id");
  options.given.caFile = Take(raw, "ca-file");
  if (options.command == CliCommand::kConfig) {
    if (!raw.values.empty()) throw UsageError("--" + raw.values.begin()->first + ": not for config");
    if (raw.changes) throw UsageError("--changes: only for watch");
    return options;
  }
  const bool watch = options.command == CliCommand::kWatch;
  if (std::optional<std::string> format = Take(raw, "format")) {
    if (options.command == CliCommand::kWrite) throw UsageError("--format: only for read and watch");
    options.format = ParseFormat(*format, watch);
  }
  std::optional<std::string> interval = Take(raw, "interval");
  std::optional<std::string> count = Take(raw, "count");
  if (!watch && interval) throw UsageError("--interval: only for watch");
  if (!watch && count) throw UsageError("--count: only for watch");
  if (!watch && raw.changes) throw UsageError("--changes: only for watch");
  if (interval) options.intervalMs = ParseSeconds("interval", *interval, kMinIntervalMs);
  if (count) {
    options.count = ParseNumber("count", *count);
    if (options.count == 0) Refuse("count", "at least 1", *count);
  }
  options.changesOnly = raw.changes;
  options.port = TakeNumber(raw, "port", options.port);
  options.group = TakeNumber(raw, "group", options.group);
  options.offset = TakeNumber(raw, "offset", options.offset);
  if (std::optional<std::string> timeout = Take(raw, "timeout"))
    options.timeoutMs = ParseSeconds("timeout", *timeout, 1);
  options.insecure = raw.insecure;
  options.verbose = raw.verbose;

  std::optional<std::string> type = Take(raw, "type");
  if (!type) throw UsageError("--type: required (bool, int, string or bytes)");
  options.type = ParseType(*type);
  std::optional<std::string> length = Take(raw, "length");
  options.length = length ? ParseNumber("length", *length) : DefaultLength(options.type);

  std::optional<std::string> value = Take(raw, "value");
  if (options.command != CliCommand::kWrite && value) throw UsageError("--value: only for write");
  if (options.command == CliCommand::kWrite && !value) throw UsageError("--value: required for write");
  CheckLength(options, length.has_value());
  if (value) ParseValue(options, *value, length.has_value());
  return options;
}

RunSettings ResolveSettings(CliOptions& options) {
  RunSettings settings = ResolveRunSettings(options.given);
  options.endpoint = settings.endpoint;
  options.netId = settings.netId;
  options.caFile = settings.caFile;
  return settings;
}

}  // namespace cli
