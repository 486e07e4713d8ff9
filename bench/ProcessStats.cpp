/*
 * Reads process figures from the text files under /proc and looks programs up by file access
 * checks. CpuOf and ChildrenOf both rest on StatFields, whose index 0 is the state; ResidentKiB
 * parses the status file itself. Nothing is kept between calls, so each result is a fresh
 * snapshot.
 */
#include "ProcessStats.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {
namespace {

// The fields of /proc/PID/stat after the command's closing parenthesis, from the state on.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command may itself hold spaces and parentheses, so only the last one ends it: "7 (a) b) S
  // 1" gives fields "S" and "1".
  const auto close = line.rfind(')');
  std::vector<std::string> fields;
  // A process that is gone leaves line empty and ends here with no fields.
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

CpuTime CpuOf(const std::vector<pid_t>& pids) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  CpuTime time;
  for (pid_t pid : pids) {
    const std::vector<std::string> fields = StatFields(pid);
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 from the state on.
    if (fields.size() < 13) continue;
    // The kernel counts in clock ticks: at 100 a second, 250 ticks add 2.5 seconds.
    time.userSeconds += std::strtod(fields[11].c_str(), nullptr) / tick;
    time.systemSeconds += std::strtod(fields[12].c_str(), nullptr) / tick;
  }
  return time;
}

long ResidentKiB(const std::vector<pid_t>& pids) {
  long total = 0;
  for (pid_t pid : pids) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      // rfind from position 0 tests the prefix only; strtol skips the padding and stops at the
      // unit.
      if (line.rfind("VmRSS:", 0) == 0) total += std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return total;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  // With ec, a /proc that cannot be opened yields an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const std::vector<std::string> fields = StatFields(pid);
    // Field 1 is the parent's pid; the size check skips a process that exited since the listing.
    if (fields.size() > 1 && std::stol(fields[1]) == parent) children.push_back(pid);
  }
  return children;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // nginx lives in sbin, which a user's PATH often lacks.
  for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  return "";
}

}  // namespace bench
