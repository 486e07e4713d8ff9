// One worker of a PlantReader: it creates the links of its devices on the thread that serves
// them, since a client belongs to the thread that created it, and serves its share of each
// round. Either a thread of its own does, or (ownThread false) the calling thread: Begin then
// serves the round before it returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLink.h"
#include "LinkOptions.h"
#include "PlantReader.h"
#include "RunSettings.h"
#include "TransferOutcome.h"
#include "VariableDefinition.h"

namespace plant {

class PlantReader::Worker {
 public:
  // A task is one variable of the round: its index in the reader's list, and which of the
  // worker's devices it lies on.
  struct Task {
    std::size_t index;
    std::size_t device;
  };
  enum class Kind { kRead, kWrite };
  struct Round {
    Kind kind = Kind::kRead;
    const std::vector<const config::VariableDefinition*>* variables = nullptr;
    const std::vector<std::vector<std::uint8_t>>* values = nullptr;  // for a write
    std::vector<TransferOutcome>* outcomes = nullptr;                // each task fills its own index
  };

  Worker(std::vector<config::RunSettings> devices, std::vector<Task> tasks, const LinkOptions& options,
         bool ownThread = true);
  ~Worker();  // ends the thread after its current round
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Begin(const Round& round);
  void Finish();            // waits for the round begun last
  std::string TakeTrace();  // after Finish

 private:
  void Run();
  void MakeLinks();
  std::string ServeRound(const Round& round);  // the trace of the round
  void Serve(const Round& round);

  const std::vector<config::RunSettings> m_devices;
  const std::vector<Task> m_tasks;
  const LinkOptions m_options;
  std::vector<std::unique_ptr<DeviceLink>> m_links;  // only the serving thread touches them
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Round m_round;
  bool m_pending = false;
  bool m_stop = false;
  std::string m_trace;
  std::thread m_thread;  // last: it starts once the rest is made; none with ownThread false
};

}  // namespace plant
