/*
 * Reads the cores the calling thread may use, cuts two neighbouring runs from that list and keeps
 * them as affinity masks, with a text on the outcome. Everything is decided in the constructor;
 * the two pinning methods only read its result. Where no split was possible, the first returns
 * false without touching a process and the second still runs the work, on whatever cores the
 * thread has.
 */
#include "CoreSplit.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace bench {
namespace {

// Joins neighbouring numbers into ranges: 1, 2, 3, 6 becomes "1-3,6". This needs ascending input,
// which the constructor's scan from core 0 upwards gives.
std::string ListOf(const std::vector<int>& cores) {
  std::string text;
  for (std::size_t i = 0; i < cores.size();) {
    std::size_t j = i;
    while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(cores[i]);
    if (j > i) text += '-' + std::to_string(cores[j]);
    i = j + 1;
  }
  return text;
}

cpu_set_t SetOf(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int core : cores) CPU_SET(core, &set);
  return set;
}

}  // namespace

CoreSplit::CoreSplit(int serverCores, int loadCores) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    m_description = "not pinned: the allowed cores are unknown";
    return;
  }
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) cores.push_back(core);
  }
  const auto wanted = static_cast<std::size_t>(serverCores + loadCores);
  if (cores.size() < wanted) {
    m_description =
        "not pinned: " + std::to_string(cores.size()) + " cores allowed, " + std::to_string(wanted) + " wanted";
    return;
  }
  // The first allowed core takes most of the machine's own interrupts and timers; it is
  // left to the rest when there is a spare.
  const std::size_t first = cores.size() > wanted ? 1 : 0;
  // With cores 0-8 allowed and 4 + 4 wanted, first is 1: the server gets 1-4, the load 5-8. With
  // just 0-7 allowed, first is 0 and they get 0-3 and 4-7.
  const std::vector<int> server(cores.begin() + static_cast<std::ptrdiff_t>(first),
                                cores.begin() + static_cast<std::ptrdiff_t>(first) + serverCores);
  const std::vector<int> load(cores.begin() + static_cast<std::ptrdiff_t>(first) + serverCores,
                              cores.begin() + static_cast<std::ptrdiff_t>(first + wanted));
  m_server = SetOf(server);
  m_load = SetOf(load);
  m_active = true;
  m_description = "server on cores " + ListOf(server) + ", load on " + ListOf(load);
}

bool CoreSplit::PinServer(const std::vector<pid_t>& pids) const {
  if (!m_active || pids.empty()) return false;
  bool all = true;
  for (pid_t pid : pids) {
    std::error_code ec;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
      // A thread that ended since the listing needs no cores.
      if (sched_setaffinity(tid, sizeof m_server, &m_server) == 0 || errno == ESRCH)
        any = true;
      else
        all = false;
    }
    // A process that is gone has no task directory: ec is set, the loop makes no pass and the
    // result is false.
    if (ec || !any) all = false;
  }
  return all;
}

void CoreSplit::OnLoadCores(const std::function<void()>& work) const {
  if (!m_active) {
    work();
    return;
  }
  cpu_set_t own;
  CPU_ZERO(&own);
  if (sched_getaffinity(0, sizeof own, &own) != 0) throw std::runtime_error("cannot read this thread's cores");
  if (sched_setaffinity(0, sizeof m_load, &m_load) != 0) throw std::runtime_error("cannot move onto the load's cores");
  // A destructor, so that the thread gets its cores back even when work throws.
  struct Restore {
    const cpu_set_t& cores;
    ~Restore() { sched_setaffinity(0, sizeof cores, &cores); }
  } restore{own};
  work();
}

}  // namespace bench
