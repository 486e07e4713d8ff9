#include "PlantReaderWorker.h"

#include <exception>
#include <utility>

#include "StatusText.h"

namespace plant {
namespace {

// What the workers hand back for a transfer that threw instead of returning (out of memory,
// a fault of ours): that variable failed, the others go on, and the process is not ended.
TransferOutcome ThrownOutcome(const config::VariableDefinition& variable, const std::string& why) {
  TransferOutcome outcome;
  outcome.variable = &variable;
  outcome.hr = E_FAIL;
  outcome.status = StatusText(E_FAIL);
  outcome.reason = why;
  return outcome;
}

}  // namespace

PlantReader::Worker::Worker(std::vector<config::RunSettings> devices, std::vector<Task> tasks,
                            const LinkOptions& options, bool ownThread)
    : m_devices(std::move(devices)), m_tasks(std::move(tasks)), m_options(options) {
  if (ownThread)
    m_thread = std::thread([this] { Run(); });
  else
    MakeLinks();
}

PlantReader::Worker::~Worker() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void PlantReader::Worker::Begin(const Round& round) {
  if (!m_thread.joinable()) {
    std::string trace = ServeRound(round);
    std::lock_guard lock(m_mutex);
    m_trace += trace;
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_round = round;
    m_pending = true;
  }
  m_changed.notify_all();
}

void PlantReader::Worker::Finish() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_pending; });
}

std::string PlantReader::Worker::TakeTrace() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_trace, {});
}

void PlantReader::Worker::MakeLinks() {
  for (const config::RunSettings& device : m_devices)
    m_links.push_back(std::make_unique<DeviceLink>(device, m_options));
}

void PlantReader::Worker::Run() {
  MakeLinks();
  for (;;) {
    Round round;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_pending || m_stop; });
      if (m_stop) break;
      round = m_round;
    }
    std::string trace = ServeRound(round);
    {
      std::lock_guard lock(m_mutex);
      m_trace += trace;
      m_pending = false;
    }
    m_changed.notify_all();
  }
  m_links.clear();  // on the thread that made them
}

std::string PlantReader::Worker::ServeRound(const Round& round) {
  Serve(round);
  std::string trace;
  for (const std::unique_ptr<DeviceLink>& link : m_links) trace += link->TakeTrace();
  return trace;
}

void PlantReader::Worker::Serve(const Round& round) {
  const std::vector<std::unique_ptr<DeviceLink>>& links = m_links;
  // A device that could not be reached once in a round is not tried again for each of its
  // variables: a device that is down would cost its connect timeout per variable.
  std::vector<TransferOutcome> unreachable(links.size());
  for (const Task& task : m_tasks) {
    const config::VariableDefinition& variable = *(*round.variables)[task.index];
    DeviceLink& link = *links[task.device];
    TransferOutcome& outcome = (*round.outcomes)[task.index];
    TransferOutcome& first = unreachable[task.device];
    if (first.unreachable) {
      outcome = UnreachableOutcome(variable, first.reason, first.hr);
      continue;
    }
    try {
      outcome = round.kind == Kind::kRead ? link.Read(variable) : link.Write(variable, (*round.values)[task.index]);
    } catch (const std::exception& e) {
      outcome = ThrownOutcome(variable, e.what());
    } catch (...) {
      outcome = ThrownOutcome(variable, "an unknown exception");
    }
    if (outcome.unreachable) first = outcome;
  }
}

}  // namespace plant
