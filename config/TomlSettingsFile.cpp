/*
 * Turns a parsed TOML tree into a list of devices and a list of variables. Top-level device keys
 * go into the default device, each table under devices becomes a further device, and the variables
 * node is only remembered until the device names are known. Variables come from inline tables or
 * from a CSV tag list, and both routes meet in MakeVariable and then in Add. A problem found on
 * the way is thrown at once as a SettingsError, except a refused device value under
 * BadValues::kKeep.
 */
#include "TomlSettingsFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "CsvTagList.h"
#include "DeviceKeys.h"
#include "SettingsFileText.h"
#include "SettingsValues.h"
#include "VariableFields.h"

namespace config {

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariableKeys = "device, port, group, offset, type or length";

std::string KeyText(const toml::key& key) { return std::string(key.str()); }

std::string Where(const std::string& path, const toml::source_region& region) {
  return path + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
}

// A table's entries in the order the file gives them: toml++ keeps them sorted by key.
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
  // The entries point into the table, which must outlive them.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position &x = a.first->source().begin, &y = b.first->source().begin;
    // The column decides between keys on one line, as in { port = 1, group = 2 }; std::sort is not
    // stable, so by line alone their order would be unspecified.
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  return entries;
}

class Reader {
 public:
  Reader(const std::string& path, const RunSettings& defaults, const std::vector<VariableDefinition>& reserved,
         BadValues badValues)
      : m_path(path), m_defaults(defaults), m_badValues(badValues) {
    // The names are all that is kept of the built-in variables; Add refuses a variable that takes
    // one.
    for (const VariableDefinition& variable : reserved) m_reserved.insert(variable.name);
  }

  SettingsFileContent Read() {
    const std::string text = ReadSettingsText(m_path);
    toml::table root;
    try {
      root = toml::parse(text, m_path);
    } catch (const toml::parse_error& e) {
      throw SettingsError(Where(m_path, e.source()) + ": " + std::string(e.description()));
    }
    // Pushed before any key is read, so that front() exists for the top-level keys and stays the
    // default device even when the devices table comes first in the file.
    m_content.devices.push_back(m_defaults);
    // Both point into root, which lives until Read returns; null means that the file has no
    // variables key.
    const toml::node* variables = nullptr;
    const toml::key* variablesKey = nullptr;
    for (const auto& [key, node] : InFileOrder(root)) {
      if (KeyText(*key) == "devices") {
        ReadDevices(*node);
      } else if (KeyText(*key) == "variables") {
        variables = node;
        variablesKey = key;
      } else if (const DeviceKey* deviceKey = FindDeviceKey(KeyText(*key))) {
        // front() is looked up anew for each key, since ReadDevices may have grown the vector and
        // moved its elements.
        ReadDeviceKey(*deviceKey, *node, *key, m_content.devices.front());
      } else {
        throw SettingsError(Where(m_path, key->source()) + ": unknown key " + Quoted(KeyText(*key)) + " (" +
                            DeviceKeyNames() + ", devices or variables)");
      }
    }
    for (const RunSettings& device : m_content.devices) m_deviceNames.push_back(device.name);
    // Read after the devices, wherever the file puts them, so that a variable may name any.
    if (variables) ReadVariables(*variablesKey, *variables);
    // A member is not moved by a plain return, which would copy it. The move leaves m_content
    // spent, so a Reader is good for one Read.
    return std::move(m_content);
  }

 private:
  // The member pointers in deviceKey choose the value and source fields, so one body serves all
  // the device keys. Messages point at the value's position, while the stored source names the
  // line of the key.
  void ReadDeviceKey(const DeviceKey& deviceKey, const toml::node& node, const toml::key& key, RunSettings& device) {
    const std::string where = Where(m_path, node.source()) + ": " + deviceKey.key + ": ";
    // value_exact converts nothing, so an unquoted number or boolean is refused rather than turned
    // into text.
    const std::optional<std::string> text = node.value_exact<std::string>();
    if (!text) throw SettingsError(where + "must be a string");
    // The path is completed before ValueProblem runs, so that the check looks at the file that the
    // stored value names: in /etc/app/s.toml, ca.pem becomes /etc/app/ca.pem. An empty value is
    // left alone, or it would turn into the folder and no longer be reported as empty.
    std::string value = *text;
    // A relative path in the file is read from the file's own folder.
    if (deviceKey.value == &RunSettings::caFile && !value.empty() && value.front() != '/')
      value = (fs::path(m_path).parent_path() / value).string();
    const std::string source = m_path + ":" + std::to_string(key.source().begin.line);
    if (const std::string problem = ValueProblem(deviceKey, value); !problem.empty()) {
      if (m_badValues == BadValues::kThrow) throw SettingsError(where + problem);
      m_content.bad.push_back({device.name, deviceKey.key, source, problem, where + problem});
    }
    device.*deviceKey.value = value;
    device.*deviceKey.source = source;
  }

  void ReadDevices(const toml::node& node) {
    const toml::table* devices = node.as_table();
    if (!devices) throw SettingsError(Where(m_path, node.source()) + ": devices: must be a table of devices");
    for (const auto& [name, deviceNode] : InFileOrder(*devices)) {
      const std::string where = Where(m_path, name->source()) + ": ";
      if (const std::string problem = NameProblem(KeyText(*name)); !problem.empty())
        throw SettingsError(where + "device: " + problem);
      const toml::table* table = deviceNode->as_table();
      if (!table)
        throw SettingsError(where + "device " + Quoted(KeyText(*name)) + ": must be a table of " + DeviceKeyNames());
      // Copied from the defaults passed in, not from devices[0], so the file's top-level keys do
      // not carry over to a named device.
      RunSettings device = m_defaults;
      // Set before the keys are read, because ReadDeviceKey copies the name into the entry of a
      // refused value.
      device.name = KeyText(*name);
      for (const auto& [deviceKey, valueNode] : InFileOrder(*table)) {
        const DeviceKey* known = FindDeviceKey(KeyText(*deviceKey));
        if (!known)
          throw SettingsError(Where(m_path, deviceKey->source()) + ": device " + Quoted(KeyText(*name)) +
                              ": unknown key " + Quoted(KeyText(*deviceKey)) + " (" + DeviceKeyNames() + ")");
        ReadDeviceKey(*known, *valueNode, *deviceKey, device);
      }
      m_content.devices.push_back(std::move(device));
    }
  }

  void ReadVariables(const toml::key& key, const toml::node& node) {
    // A string is the path of a tag list; any other node has to be a table.
    if (const std::optional<std::string> file = node.value_exact<std::string>()) {
      ReadTagList(*file, Where(m_path, node.source()));
      return;
    }
    const toml::table* table = node.as_table();
    if (!table)
      throw SettingsError(Where(m_path, key.source()) +
                          ": variables: must be a table of variables or the path of a CSV file");
    for (const auto& [name, variableNode] : InFileOrder(*table)) ReadVariable(*name, *variableNode);
  }

  // Collects the fields with a check of their TOML types alone and leaves ranges, missing fields
  // and the device name to MakeVariable, which applies the same rules to tag lists.
  void ReadVariable(const toml::key& name, const toml::node& node) {
    const std::string prefix = "variable " + Quoted(KeyText(name)) + ": ";
    const toml::table* table = node.as_table();
    if (!table)
      throw SettingsError(Where(m_path, node.source()) + ": " + prefix + "must be a table { " + kVariableKeys + " }");
    VariableFields fields;
    fields.name = KeyText(name);
    // Keeps the node of each field, so that an error from MakeVariable can be placed at the value
    // it is about.
    std::map<std::string, const toml::node*> given;
    for (const auto& [fieldKey, value] : InFileOrder(*table)) {
      const std::string field = KeyText(*fieldKey);
      const std::string where = Where(m_path, value->source()) + ": " + prefix + field + ": ";
      given[field] = value;
      if (field == "type" || field == "device") {
        const std::optional<std::string> text = value->value_exact<std::string>();
        if (!text) throw SettingsError(where + "must be a string");
        (field == "type" ? fields.type : fields.device) = *text;
      } else if (field == "port" || field == "group" || field == "offset" || field == "length") {
        // The number stays 64 bits wide, so that -1 or 4294967296 reaches the range check in
        // MakeVariable as written instead of wrapping.
        const std::optional<std::int64_t> number = value->value_exact<std::int64_t>();
        if (!number) throw SettingsError(where + "must be an integer");
        (field == "port"     ? fields.port
         : field == "group"  ? fields.group
         : field == "offset" ? fields.offset
                             : fields.length) = *number;
      } else if (value->is_table()) {
        // A name with dots written without quotes is a TOML dotted key: a table in a table.
        throw SettingsError(Where(m_path, fieldKey->source()) + ": " + prefix + "unknown key " + Quoted(field) +
                            "; a name with dots needs quotes: \"" + KeyText(name) + "." + field + "\" = { ... }");
      } else {
        throw SettingsError(Where(m_path, fieldKey->source()) + ": " + prefix + "unknown key " + Quoted(field) + " (" +
                            kVariableKeys + ")");
      }
    }
    const std::string source = m_path + ":" + std::to_string(name.source().begin.line);
    try {
      Add(MakeVariable(fields, m_deviceNames, source), Where(m_path, name.source()));
    } catch (const VariableFieldError& e) {
      // An error about the whole variable, such as a missing offset, has an empty Field(), which
      // is not in the map; the position is then that of the variable's name.
      const auto found = given.find(e.Field());
      const toml::source_region& region = found != given.end() ? found->second->source() : name.source();
      throw SettingsError(Where(m_path, region) + ": " + e.what());
    }
  }

  void ReadTagList(const std::string& file, const std::string& where) {
    if (file.empty()) throw SettingsError(where + ": variables: the path of a CSV file must not be empty");
    // Like ca-file, a relative path starts from the settings file's folder, not from the working
    // directory.
    const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : fs::path(m_path).parent_path() / file;
    for (const TagListEntry& entry : ReadCsvTagList(path.string())) {
      // Serves both as the variable's source and as the position in messages, so an error in a tag
      // list points at the CSV line and not at the settings file.
      const std::string line = path.string() + ":" + std::to_string(entry.line);
      try {
        Add(MakeVariable(entry.fields, m_deviceNames, line), line);
      } catch (const VariableFieldError& e) {
        throw SettingsError(line + ": " + e.what());
      }
    }
  }

  // Both routes end here, after MakeVariable has checked the fields. Names are compared byte for
  // byte, so Speed and speed are two variables. TOML itself refuses a key given twice in one
  // table, so a duplicate that gets this far comes from a tag list.
  void Add(VariableDefinition variable, const std::string& where) {
    if (m_reserved.contains(variable.name))
      throw SettingsError(where + ": variable " + Quoted(variable.name) + " is built in and cannot be redefined");
    for (const VariableDefinition& earlier : m_content.variables)
      if (earlier.name == variable.name)
        throw SettingsError(where + ": variable " + Quoted(variable.name) + " is defined twice (first at " +
                            earlier.source + ")");
    m_content.variables.push_back(std::move(variable));
  }

  // This and m_defaults are references: the arguments must outlive the Reader, as they do for the
  // temporary in ReadTomlSettingsFile.
  const std::string& m_path;
  const RunSettings& m_defaults;
  const BadValues m_badValues;
  std::set<std::string> m_reserved;
  // Filled once all devices are read and before the first variable, since MakeVariable looks a
  // variable's device up in it.
  std::vector<std::string> m_deviceNames;
  SettingsFileContent m_content;
};

}  // namespace

SettingsFileContent ReadTomlSettingsFile(const std::string& path, const RunSettings& defaults,
                                         const std::vector<VariableDefinition>& reserved, BadValues badValues) {
  return Reader(path, defaults, reserved, badValues).Read();
}

}  // namespace config
