// What a server process costs, read from /proc: CPU time and resident memory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct CpuTime {
  double userSeconds = 0;
  double systemSeconds = 0;
};

// The CPU time the processes (all their threads) have used so far; a process that is gone
// counts nothing.
CpuTime CpuOf(const std::vector<pid_t>& pids);
// Their resident set together, in KiB.
long ResidentKiB(const std::vector<pid_t>& pids);
// The children of parent that are running now.
std::vector<pid_t> ChildrenOf(pid_t parent);
// The program on PATH by that name, "" when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace bench
