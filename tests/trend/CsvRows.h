// A csv text read back with libcsv, strictly, as a program that imports an export would.
#pragma once

#include <string>
#include <vector>

namespace trendtest {

// The rows and their fields; throws std::runtime_error for text that is not strict RFC 4180.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace trendtest
