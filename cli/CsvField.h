// The fields of the watch's csv lines.
#pragma once

#include <string>

namespace cli {

// A field of RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

}  // namespace cli
