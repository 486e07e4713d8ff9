#include "RunSettings.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "QuendalSettings.h"

namespace config {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One setting: its key in the file, its environment variable and its member pair.
struct Setting {
  const char* key;
  const char* variable;
  std::string RunSettings::*value;
  std::string RunSettings::*source;
  std::optional<std::string> CommandLineSettings::*given;
};

constexpr Setting kSettings[] = {
    {"endpoint", "QUENDAL_ENDPOINT_URL", &RunSettings::endpoint, &RunSettings::endpointSource,
     &CommandLineSettings::endpoint},
    {"net-id", "QUENDAL_NET_ID", &RunSettings::netId, &RunSettings::netIdSource, &CommandLineSettings::netId},
    {"namespace-base", "QUENDAL_NAMESPACE_BASE", &RunSettings::namespaceBase, &RunSettings::namespaceBaseSource,
     &CommandLineSettings::namespaceBase},
    {"ca-file", "QUENDAL_CA_FILE", &RunSettings::caFile, &RunSettings::caFileSource, &CommandLineSettings::caFile},
};

const Setting* FindSetting(const std::string& key) {
  for (const Setting& setting : kSettings)
    if (key == setting.key) return &setting;
  return nullptr;
}

// "http://" or "https://" (either case), then a host: an authority that is not empty once
// any user part is taken off, and whose port, if it has one, is a number.
bool IsHttpUrl(const std::string& text) {
  std::string lower = text.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t start = 0;
  if (lower.starts_with("http://"))
    start = 7;
  else if (lower.starts_with("https://"))
    start = 8;
  else
    return false;
  std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
  authority.erase(0, authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
  std::string host = authority, port;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(":")) return false;
    port = rest.empty() ? "" : rest.substr(1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || host.find_first_of(" \t") != std::string::npos) return false;
  return port.find_first_not_of("0123456789") == std::string::npos && port.size() <= 5 &&
         (port.empty() || std::stoul(port) <= 65535);
}

bool IsReadableFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  return std::ifstream(path).is_open();
}

// What is wrong with a value of the setting; "" when nothing is.
std::string Problem(const Setting& setting, const std::string& value) {
  const std::string key = setting.key;
  if (key == "endpoint" && !IsHttpUrl(value)) return "not an http or https URL with a host: " + Quoted(value);
  if (key == "namespace-base" && !IsHttpUrl(value)) return "not an http or https URI with a host: " + Quoted(value);
  if (key == "net-id" && value.empty()) return "must not be empty";
  if (key == "ca-file" && value.empty()) return "must not be empty";
  if (key == "ca-file" && !IsReadableFile(value)) return "not a file that can be read: " + Quoted(value);
  return "";
}

void Check(const Setting& setting, const std::string& value, const std::string& where) {
  if (const std::string problem = Problem(setting, value); !problem.empty()) throw SettingsError(where + problem);
}

// The settings file as (key, value, line) in file order.
struct FileEntry {
  std::string key, value;
  unsigned long line;
};

bool IsBlank(char c) { return std::isspace(c, std::locale::classic()); }

// The lines that are neither blank nor a comment, as the INI parser sees them.
std::vector<std::pair<unsigned long, std::string>> SignificantLines(const std::string& text) {
  std::vector<std::pair<unsigned long, std::string>> lines;
  std::istringstream in(text);
  std::string line;
  for (unsigned long number = 1; std::getline(in, line); ++number) {
    const auto first = std::find_if_not(line.begin(), line.end(), IsBlank);
    if (first != line.end() && *first != ';' && *first != '#')
      lines.emplace_back(number, std::string(first, line.end()));
  }
  return lines;
}

std::string ReadWhole(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw SettingsError(path + ": cannot be read: " + std::strerror(EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw SettingsError(path + ": cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw SettingsError(path + ": cannot be read: " + std::strerror(errno));
  return text.str();
}

// The parser reports a malformed line or a repeated key with its line. It keeps no line
// numbers for what it accepted, but it turns each significant line into one entry in file
// order: so once sections are refused, the n-th entry comes from the n-th significant line.
std::vector<FileEntry> ReadSettingsFile(const std::string& path) {
  const std::string text = ReadWhole(path);
  const auto lines = SignificantLines(text);
  unsigned long firstSection = 0;
  for (const auto& [number, line] : lines)
    if (line.starts_with("[")) {
      firstSection = number;
      break;
    }
  boost::property_tree::ptree tree;
  try {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    boost::property_tree::read_ini(in, tree);
  } catch (const boost::property_tree::ini_parser_error& e) {
    if (firstSection == 0 || e.line() < firstSection)
      throw SettingsError(path + ":" + std::to_string(e.line()) + ": " + e.message());
  }
  if (firstSection != 0)
    throw SettingsError(path + ":" + std::to_string(firstSection) + ": sections are not used in this file");
  std::vector<FileEntry> entries;
  std::size_t index = 0;
  for (const auto& [key, node] : tree) entries.push_back({key, node.data(), lines.at(index++).first});
  return entries;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string SettingsFilePath() {
  const std::string xdg = Environment("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg + "/quendal/quendal.conf";
  const std::string home = Environment("HOME");
  if (!home.empty()) return home + "/.config/quendal/quendal.conf";
  return "";
}

RunSettings ResolveRunSettings(const CommandLineSettings& commandLine) {
  RunSettings settings;
  settings.endpoint = kQuendalEndpointUrl;
  settings.netId = kQuendalNetId;
  settings.namespaceBase = kQuendalNamespaceBase;
  for (const Setting& setting : kSettings) settings.*setting.source = "build default";

  // Lowest first, so that each layer overwrites the one below; each value is checked where
  // it is read, even if a higher layer replaces it, so a bad file is never ignored.
  const std::string path = SettingsFilePath();
  std::error_code error;
  if (!path.empty() && fs::exists(fs::symlink_status(path, error))) {
    for (const FileEntry& entry : ReadSettingsFile(path)) {
      const std::string where = path + ":" + std::to_string(entry.line);
      const Setting* setting = FindSetting(entry.key);
      if (!setting)
        throw SettingsError(where + ": unknown key " + Quoted(entry.key) +
                            " (endpoint, net-id, namespace-base or ca-file)");
      std::string value = entry.value;
      // A relative path in the file is read from the file's own folder.
      if (setting->value == &RunSettings::caFile && !value.empty() && value.front() != '/')
        value = (fs::path(path).parent_path() / value).string();
      Check(*setting, value, where + ": " + setting->key + ": ");
      settings.*setting->value = value;
      settings.*setting->source = where;
    }
  }
  for (const Setting& setting : kSettings) {
    const std::string value = Environment(setting.variable);
    if (value.empty()) continue;
    Check(setting, value, std::string("environment ") + setting.variable + ": ");
    settings.*setting.value = value;
    settings.*setting.source = std::string("environment ") + setting.variable;
  }
  for (const Setting& setting : kSettings) {
    const std::optional<std::string>& given = commandLine.*setting.given;
    if (!given) continue;
    Check(setting, *given, std::string("--") + setting.key + ": ");
    settings.*setting.value = *given;
    settings.*setting.source = "command line";
  }
  return settings;
}

}  // namespace config
