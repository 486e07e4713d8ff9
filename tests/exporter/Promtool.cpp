/*
 * Writes the page to a temporary file, has a shell feed it to promtool, and turns the exit code
 * and output into one string.
 */
#include "Promtool.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "ChildProcess.h"

namespace exporter_test {

std::string PromtoolProblems(const std::string& page) {
  std::string path =
      (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/quendal-metrics-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  path = name.data();
  {
    // Closed at the end of the scope, so the whole page is written before the shell opens the
    // file.
    std::ofstream file(path, std::ios::binary);
    file << page;
  }
  // promtool reads the page on stdin only.
  const testsupport::ProcessResult result =
      testsupport::RunProcess("/bin/sh", {"-c", "exec promtool check metrics < \"$0\"", path});
  unlink(path.c_str());
  // 127 is the shell's exit code for a command it cannot find.
  if (result.exitCode == 127) throw std::runtime_error("promtool not found: install Debian's prometheus package");
  // Output counts as a problem even when the exit code is 0.
  if (result.exitCode == 0 && result.out.empty() && result.err.empty()) return "";
  return "exit " + std::to_string(result.exitCode) + ": " + result.out + result.err;
}

}  // namespace exporter_test
