// config and list of quendal-cli: the settings in force, the variables and the devices, each
// with where it was defined.
#pragma once

#include <ostream>

#include "CliOptions.h"
#include "Settings.h"

namespace cli {

// The selected device's settings, one a line (text: "key = value (source)"; csv: a header
// key,value,source; jsonl: an object each).
void PrintConfig(const config::Settings& settings, CliFormat format, std::ostream& out);

// The devices, then the variables, with type, address and source (text or jsonl); or only the
// names of one or the other, one a line.
void PrintList(const config::Settings& settings, CliFormat format, ListWhat what, std::ostream& out);

}  // namespace cli
