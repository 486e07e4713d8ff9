/*
 * Prints the settings in force and the defined devices and variables, reading only from the
 * Settings it is given. PrintConfig sends each setting through one lambda, which looks up its
 * problem and formats it. PrintList either writes bare names and returns, or goes through the
 * devices and then the variables, writing JSON records as it goes or filling two tables that are
 * printed at the end.
 */
#include "SettingsCommands.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "CsvField.h"
#include "JsonLine.h"
#include "MaskedUrl.h"
#include "Printable.h"
#include "TextTable.h"
#include "VariableType.h"

namespace cli {
namespace {

// For the tables only: a JSON record keeps the empty name as it is.
std::string DeviceName(const std::string& name) { return name.empty() ? "(default)" : name; }

// The longest result, 0xffffffff, takes 10 characters and the closing null, so 16 bytes are
// enough. As an example, 255 gives 0xff.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

void PrintConfig(const config::Settings& settings, CliFormat format, std::ostream& out) {
  const config::RunSettings& device = settings.SelectedDevice();
  if (format == CliFormat::kCsv) out << "key,value,source,error\n";
  // The problem of the value in force, when its check refused it.
  const auto problemOf = [&](const char* key, const std::string& source) {
    // Device, key and source must all match, so a value refused in one source is not reported
    // against a value that came from another. The first match wins, and an empty string means that
    // no problem was found.
    for (const config::BadSetting& bad : settings.bad)
      if (bad.device == device.name && bad.key == key && bad.source == source) return bad.problem;
    return std::string();
  };
  const auto line = [&](const char* key, const std::string& value, const std::string& source) {
    const std::string problem = problemOf(key, source);
    switch (format) {
      case CliFormat::kText:
        out << key << " = " << (value.empty() ? "(none)" : text::Printable(value)) << " (" << text::Printable(source)
            << ")" << (problem.empty() ? "" : "  error: " + text::Printable(problem)) << "\n";
        break;
      case CliFormat::kCsv:
        // The error field is written even when empty, so each row has the four fields of the
        // header; the jsonl record below leaves the key out instead.
        out << key << "," << CsvField(value) << "," << CsvField(source) << "," << CsvField(problem) << "\n";
        break;
      case CliFormat::kJsonl: {
        nlohmann::json record = {{"key", key}, {"value", value}, {"source", source}};
        if (!problem.empty()) record["error"] = problem;
        out << JsonLine(record) << "\n";
        break;
      }
    }
  };
  // A password in a URL is the user's secret, whichever the format.
  line("endpoint", text::MaskedUrl(device.endpoint), device.endpointSource);
  line("net-id", device.netId, device.netIdSource);
  line("namespace-base", text::MaskedUrl(device.namespaceBase), device.namespaceBaseSource);
  line("ca-file", device.caFile, device.caFileSource);
}

// The three kinds of bare names return early and ignore format. In the full listing every format
// other than jsonl gets the tables.
void PrintList(const config::Settings& settings, CliFormat format, ListWhat what, std::ostream& out) {
  if (what == ListWhat::kNames) {
    for (const config::VariableDefinition& variable : settings.variables) out << variable.name << "\n";
    return;
  }
  if (what == ListWhat::kTypes) {
    for (const variables::TypeInfo& type : variables::Types()) out << type.name << "\n";
    return;
  }
  if (what == ListWhat::kDevices) {
    for (const config::RunSettings& device : settings.devices)
      if (!device.name.empty()) out << device.name << "\n";
    return;
  }
  const bool json = format == CliFormat::kJsonl;
  // Both tables are built in either case, but with jsonl they get no rows beyond the header.
  TextTable devices({"DEVICE", "ENDPOINT", "NET-ID", "DEFINED"});
  for (const config::RunSettings& device : settings.devices) {
    if (json) {
      out << JsonLine({{"kind", "device"},
                       {"name", device.name},
                       {"endpoint", text::MaskedUrl(device.endpoint)},
                       {"net_id", device.netId},
                       {"selected", device.name == settings.selected},
                       {"source", device.endpointSource}})
          << "\n";
      continue;
    }
    // The star is part of the cell, so it counts towards the column's width; the line printed
    // after the table explains it.
    devices.AddRow({DeviceName(device.name) + (device.name == settings.selected ? " *" : ""),
                    text::Printable(text::MaskedUrl(device.endpoint)), text::Printable(device.netId),
                    text::Printable(device.endpointSource)});
  }
  TextTable variables({"VARIABLE", "TYPE", "DEVICE", "PORT", "GROUP", "OFFSET", "LENGTH", "DEFINED"});
  for (const config::VariableDefinition& variable : settings.variables) {
    if (json) {
      out << JsonLine({{"kind", "variable"},
                       {"name", variable.name},
                       {"type", std::string(variable.type->name)},
                       {"device", variable.device},
                       {"port", variable.port},
                       {"group", variable.group},
                       {"offset", variable.offset},
                       {"length", variable.length},
                       {"source", variable.source}})
          << "\n";
      continue;
    }
    variables.AddRow({variable.name, std::string(variable.type->name), DeviceName(variable.device),
                      std::to_string(variable.port), Hex(variable.group), std::to_string(variable.offset),
                      std::to_string(variable.length), text::Printable(variable.source)});
  }
  // The records have already been written by the loops, and going on would add the two table
  // headers to the JSON.
  if (json) return;
  devices.Print(out);
  out << "(* the selected device)\n\n";
  variables.Print(out);
}

}  // namespace cli
