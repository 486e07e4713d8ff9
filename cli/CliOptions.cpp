#include "CliOptions.h"

#include <map>

#include "CodePage.h"
#include "OptionValues.h"
#include "StrictOptions.h"

namespace cli {
namespace {

// Larger transfers than this cannot come back through the connector's response cap anyway;
// refusing them here keeps a mistyped length from allocating gigabytes.
constexpr ULONG kMaxLength = 16u * 1024 * 1024;

// The smallest interval of a watch: shorter ones would measure the scheduler more than the device.
constexpr std::uint64_t kMinIntervalMs = 10;

CliFormat ParseFormat(const std::string& text, bool csvAllowed) {
  if (text == "text") return CliFormat::kText;
  if (text == "jsonl") return CliFormat::kJsonl;
  if (text == "csv" && csvAllowed) return CliFormat::kCsv;
  Refuse("format", csvAllowed ? "not one of text, csv, jsonl" : "not one of text, jsonl", text);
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

config::RunSettings ResolveSettings(CliOptions& options) {
  config::RunSettings settings = config::ResolveRunSettings(options.given);
  options.endpoint = settings.endpoint;
  options.netId = settings.netId;
  options.caFile = settings.caFile;
  return settings;
}

}  // namespace cli
