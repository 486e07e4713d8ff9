// Runs the built quendal-cli as a child process and captures what it says.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct CliResult {
  int exitCode = -1;  // -1 when the process did not exit by itself within the bound
  std::string out;
  std::string err;
};

// Runs quendal-cli with args (stdin /dev/null). A run that has not ended after bound is
// killed, so no test waits on a hung child.
CliResult RunCli(const std::vector<std::string>& args, std::chrono::seconds bound = std::chrono::seconds(30));
