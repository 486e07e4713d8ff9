// Two disjoint sets of the cores this process may run on: one for the server under test, one
// for the load against it. Pinned apart, the load's threads never take a server core, nor the
// other way round, so that both servers measured in turn get the same cores to themselves.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

class CoreSplit {
 public:
  // serverCores for the server, loadCores for the load, chosen from the cores allowed to this
  // process. With too few allowed, nothing is pinned and Active() is false.
  CoreSplit(int serverCores, int loadCores);

  bool Active() const { return m_active; }
  // Pins every thread of the processes to the server's cores. False when one could not be
  // pinned, there are none, or the split is not active.
  bool PinServer(const std::vector<pid_t>& pids) const;
  // Runs work with the calling thread on the load's cores, so that a process it starts runs
  // there too; the thread's own cores are restored after.
  void OnLoadCores(const std::function<void()>& work) const;
  // "server on cores 1-4, load on 5-8" or why nothing is pinned.
  const std::string& Describe() const { return m_description; }

 private:
  bool m_active = false;
  cpu_set_t m_server{};
  cpu_set_t m_load{};
  std::string m_description;
};

}  // namespace bench
