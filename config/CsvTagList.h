// A tag list as a spreadsheet or a device's engineering tool exports it: RFC 4180 CSV with a
// header line of column names, name, type and offset required, port, group, length and device
// optional, in any order; then one variable a line. An empty optional field takes its default.
#pragma once

#include <string>
#include <vector>

#include "VariableFields.h"

namespace config {

struct TagListEntry {
  VariableFields fields;
  unsigned long line;  // where its record starts
};

// Throws SettingsError "PATH:LINE: ..." for a record with more or fewer fields than the
// header, a malformed quote, an unknown or repeated column, a missing column or a number that
// is not one.
std::vector<TagListEntry> ReadCsvTagList(const std::string& path);

}  // namespace config
