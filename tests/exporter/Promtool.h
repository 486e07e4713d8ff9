// Prometheus's own check of a page in the text exposition format.
#pragma once

#include <string>

namespace exporter_test {

// "" when `promtool check metrics` parses the page and finds nothing to lint; else what it
// said, with its exit code. Throws std::runtime_error when promtool cannot be run.
std::string PromtoolProblems(const std::string& page);

}  // namespace exporter_test
