#include "CliOptions.h"

#include <map>
#include <string_view>

#include "CodePage.h"
#include "OptionValues.h"
#include "StrictOptions.h"

namespace cli {
namespace {

// Larger transfers than this cannot come back through the connector's response cap anyway;
// refusing them here keeps a mistyped length from allocating gigabytes.
constexpr ULONG kMaxLength = 16u * 1024 * 1024;

// More retries than this would keep a script waiting for minutes at 2 s each.
constexpr ULONG kMaxRetries = 100;

// The smallest interval of a watch: shorter ones would measure the scheduler more than the device.
constexpr std::uint64_t kMinIntervalMs = 10;

CliFormat ParseFormat(const std::string& text, bool csvAllowed) {
  if (text == "text") return CliFormat::kText;
  if (text == "jsonl") return CliFormat::kJsonl;
  if (text == "csv" && csvAllowed) return CliFormat::kCsv;
  Refuse("format", csvAllowed ? "not one of text, csv, jsonl" : "not one of text, jsonl", text);
}

const variables::TypeInfo& ParseType(const std::string& text) {
  const variables::TypeInfo* type = variables::FindType(text);
  if (!type) Refuse("type", "not one of " + variables::TypeNames(), text);
  return *type;
}

std::uint32_t DefaultLength(const variables::TypeInfo& type) {
  return type.fixedLength > 0 ? type.fixedLength : type.defaultLength;
}

bool Is(const variables::TypeInfo* type, std::string_view name) { return type && type->name == name; }

// What the words of the command line say, before any of it is interpreted.
struct RawCommandLine {
  bool help = false;
  bool version = false;
  bool insecure = false;
  bool verbose = false;
  bool changes = false;
  bool names = false;
  bool devices = false;
  bool types = false;
  bool retryWrites = false;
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
constexpr int kNamesCode = 6;
constexpr int kDevicesCode = 7;
constexpr int kTypesCode = 8;
constexpr int kRetryWritesCode = 9;
using cmdline::Takes;
constexpr cmdline::StrictOption kOptions[] = {
    {"endpoint", Takes::kValue, kValueCode},
    {"net-id", Takes::kValue, kValueCode},
    {"port", Takes::kValue, kValueCode},
    {"group", Takes::kValue, kValueCode},
    {"offset", Takes::kValue, kValueCode},
    {"length", Takes::kValue, kValueCode},
    {"type", Takes::kValue, kValueCode},
    {"value", Takes::kValue, kValueCode},
    {"timeout", Takes::kValue, kValueCode},
    {"ca-file", Takes::kValue, kValueCode},
    {"help", Takes::kNoValue, kHelpCode, 'h'},
    {"version", Takes::kNoValue, kVersionCode},
    {"insecure", Takes::kNoValue, kInsecureCode},
    {"verbose", Takes::kNoValue, kVerboseCode},
    {"format", Takes::kValue, kValueCode},
    {"interval", Takes::kValue, kValueCode},
    {"count", Takes::kValue, kValueCode},
    {"changes", Takes::kNoValue, kChangesCode},
    {"config", Takes::kValue, kValueCode},
    {"device", Takes::kValue, kValueCode},
    {"retry", Takes::kValue, kValueCode},
    {"retry-writes", Takes::kNoValue, kRetryWritesCode},
    // For the completion script: list prints only the names of the variables, devices or types.
    {"names", Takes::kNoValue, kNamesCode},
    {"devices", Takes::kNoValue, kDevicesCode},
    {"types", Takes::kNoValue, kTypesCode}};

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
        } else if (word.code == kNamesCode) {
          raw.names = true;
        } else if (word.code == kDevicesCode) {
          raw.devices = true;
        } else if (word.code == kTypesCode) {
          raw.types = true;
        } else if (word.code == kRetryWritesCode) {
          raw.retryWrites = true;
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
  const variables::TypeInfo* type = options.type;
  if (options.length > kMaxLength)
    Refuse("length", "too large (at most " + std::to_string(kMaxLength) + " bytes)", std::to_string(options.length));
  if (Is(type, "bool") && options.length < 1) Refuse("length", "a bool needs at least 1 byte", "0");
  if (Is(type, "int") && options.length != 2)
    Refuse("length", "an int is 2 bytes (use --type bytes for other sizes)", std::to_string(options.length));
  if (type->kind == variables::ValueKind::kBytes && options.command != CliCommand::kWrite && !lengthGiven)
    throw UsageError("--length: required for reading bytes");
  if (type->kind == variables::ValueKind::kBytes && !lengthGiven) return;  // a write's value gives it
  if (const std::string problem = variables::LengthProblem(*type, options.length); !problem.empty())
    Refuse("length", problem, std::to_string(options.length));
}

// Refuses what the device would not receive unchanged, in the words the four first types have
// always had, and turns the text of --value into the bytes of the write.
void ParseValue(CliOptions& options, const std::string& text, bool lengthGiven) {
  const variables::TypeInfo& type = *options.type;
  if (Is(&type, "bool")) {
    ParseBool(text);
  } else if (Is(&type, "int")) {
    if (ParseNumber("value", text) > 0xFFFF) Refuse("value", "does not fit in 2 bytes (0 to 65535)", text);
  } else if (Is(&type, "string")) {
    // The terminal speaks UTF-8; the device keeps Windows-1252, where a character it
    // lacks would silently become "?".
    const std::string ansi = Utf8ToAnsi(text);
    if (AnsiToUtf8(ansi) != text) Refuse("value", "not representable in Windows-1252", text);
    if (ansi.size() > options.length)
      Refuse("value",
             std::to_string(ansi.size()) + " characters do not fit in " + std::to_string(options.length) + " bytes",
             text);
  } else if (Is(&type, "bytes")) {
    const std::vector<std::uint8_t> bytes = ParseHexBytes(text);
    // A write of nothing would send an empty pData that changes nothing and says so nowhere.
    if (bytes.empty()) Refuse("value", "no bytes given", text);
    if (!lengthGiven) {
      options.length = static_cast<ULONG>(bytes.size());
    } else if (bytes.size() != options.length) {
      Refuse("value", std::to_string(bytes.size()) + " bytes given for --length " + std::to_string(options.length),
             text);
    }
  }
  options.rawText = text;
  try {
    options.rawValue = variables::EncodeValue(type, options.length, text);
  } catch (const variables::ValueError& e) {
    Refuse("value", e.what(), text);
  }
}

void SetCommand(CliOptions& options, const std::string& command) {
  if (command == "config") {
    options.command = CliCommand::kConfig;
  } else if (command == "list") {
    options.command = CliCommand::kList;
  } else if (command == "read") {
    options.command = CliCommand::kRead;
  } else if (command == "write") {
    options.command = CliCommand::kWrite;
  } else if (command == "watch") {
    options.command = CliCommand::kWatch;
  } else {
    throw UsageError("unknown command " + Quoted(command));
  }
}

// The words after the command: the names of read and watch, the NAME=VALUE of write.
void TakeNames(CliOptions& options, const std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options.command == CliCommand::kConfig || options.command == CliCommand::kList)
      throw UsageError("unexpected argument " + Quoted(word));
    if (options.command != CliCommand::kWrite) {
      options.names.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) throw UsageError("not NAME=VALUE: " + Quoted(word));
    options.names.push_back(word.substr(0, equals));
    options.values.push_back(word.substr(equals + 1));
  }
}

void RefuseListOnly(const RawCommandLine& raw) {
  if (raw.names) throw UsageError("--names: only for list");
  if (raw.devices) throw UsageError("--devices: only for list");
  if (raw.types) throw UsageError("--types: only for list");
}

// What config and list take besides the settings: only their own options.
CliOptions SettingsCommand(CliOptions options, RawCommandLine& raw) {
  const bool list = options.command == CliCommand::kList;
  if (std::optional<std::string> format = Take(raw, "format")) options.format = ParseFormat(*format, !list);
  if (!raw.values.empty())
    throw UsageError("--" + raw.values.begin()->first + ": not for " + (list ? "list" : "config"));
  if (raw.changes) throw UsageError("--changes: only for watch");
  if (raw.retryWrites) throw UsageError("--retry-writes: only for read, write and watch");
  if (!list) RefuseListOnly(raw);
  if (int{raw.names} + int{raw.devices} + int{raw.types} > 1)
    throw UsageError("--names, --devices, --types: one of them");
  if (raw.names) options.listWhat = ListWhat::kNames;
  if (raw.devices) options.listWhat = ListWhat::kDevices;
  if (raw.types) options.listWhat = ListWhat::kTypes;
  return options;
}

// The raw address and the value of a command without names.
void TakeAddress(CliOptions& options, RawCommandLine& raw) {
  options.port = TakeNumber(raw, "port", options.port);
  options.group = TakeNumber(raw, "group", options.group);
  if (std::optional<std::string> offset = Take(raw, "offset")) options.offset = ParseNumber("offset", *offset);
  std::optional<std::string> type = Take(raw, "type");
  std::optional<std::string> length = Take(raw, "length");
  std::optional<std::string> value = Take(raw, "value");
  if (options.command != CliCommand::kWrite && value) throw UsageError("--value: only for write");
  if (!type) {
    // Without a type nothing is said of where; "give a variable name or --offset" comes once
    // the settings are known to be good.
    if (options.offset || length || value) throw UsageError("--type: required (" + variables::TypeNames() + ")");
    return;
  }
  options.type = &ParseType(*type);
  options.length = length ? ParseNumber("length", *length) : DefaultLength(*options.type);
  if (options.command == CliCommand::kWrite && !value) throw UsageError("--value: required for write");
  CheckLength(options, length.has_value());
  if (value) ParseValue(options, *value, length.has_value());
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
  if (raw.words.empty()) throw UsageError("no command given (read, write, watch, list, config or help)");
  const std::string& command = raw.words.front();
  if (command == "help") return options;
  SetCommand(options, command);
  TakeNames(options, raw.words);

  options.given.endpoint = Take(raw, "endpoint");
  options.given.netId = Take(raw, "net-id");
  options.given.caFile = Take(raw, "ca-file");
  options.given.config = Take(raw, "config");
  options.given.device = Take(raw, "device");
  if (options.command == CliCommand::kConfig || options.command == CliCommand::kList)
    return SettingsCommand(std::move(options), raw);
  RefuseListOnly(raw);

  const bool watch = options.command == CliCommand::kWatch;
  if (std::optional<std::string> format = Take(raw, "format")) options.format = ParseFormat(*format, true);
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
  if (std::optional<std::string> timeout = Take(raw, "timeout"))
    options.timeoutMs = ParseSeconds("timeout", *timeout, 1);
  options.insecure = raw.insecure;
  options.verbose = raw.verbose;
  if (std::optional<std::string> retry = Take(raw, "retry")) {
    const ULONG retries = ParseNumber("retry", *retry);
    if (retries > kMaxRetries) Refuse("retry", "at most " + std::to_string(kMaxRetries), *retry);
    options.retries = static_cast<unsigned>(retries);
  }
  options.retryWrites = raw.retryWrites;

  if (options.Named()) {
    // A name says where and what; a raw address beside it would say it twice.
    for (const char* option : {"type", "offset", "port", "group", "length", "value"})
      if (raw.values.count(option))
        throw UsageError("unexpected argument " + Quoted(raw.words[1]) + " (a variable name does not go with --" +
                         option + ")");
    return options;
  }
  TakeAddress(options, raw);
  return options;
}

}  // namespace cli
