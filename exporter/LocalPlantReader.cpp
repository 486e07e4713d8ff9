// LOCAL STAND-IN, to be deleted when the access library is in the tree: the reader of
// PlantReader.h (its constructor, destructor and ReadRound, the one call the exporter makes),
// written on client::CSyncClient so that the exporter reads real devices before then. The
// build compiles it only while there is no quendal_access target.
//
// One difference the exporter relies on: LinkOptions::timeoutMs bounds each device's whole
// share of a round, not each exchange, so a device that hangs costs a scrape that long once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ComSupport.h"
#include "Connector.h"
#include "FailureReason.h"
#include "PlantReader.h"
#include "SyncClient.h"

namespace plant {
namespace {

using Clock = std::chrono::steady_clock;

std::string StatusOf(HRESULT hr) { return _com_error(hr).ErrorMessage(); }

// One device's connection, made on the worker's thread and kept between rounds.
struct Link {
  // Borrowed from the settings, which have to outlive the reader.
  const config::RunSettings* device = nullptr;
  std::unique_ptr<client::CSyncClient> client;
  bool connected = false;
};

// Both properties get the same value. When a limit is set, ReadOne calls this before each request
// with what is left of the device's share: with a limit of 2000 ms and 1200 ms gone, 800.
void SetTimeout(client::CSyncClient& client, long ms) {
  client.m_pConnector->SetProperty(kPropertyTimeout, _variant_t(ms));
  client.m_pConnector->SetProperty(kPropertyConnectTimeout, _variant_t(ms));
}

TransferOutcome Failed(const config::VariableDefinition& variable, HRESULT hr, std::string reason) {
  TransferOutcome outcome;
  outcome.variable = &variable;
  outcome.hr = hr;
  outcome.status = StatusOf(hr);
  outcome.reason = std::move(reason);
  return outcome;
}

// Connects on first use, then reads and decodes one variable. COM errors and a decoding error end
// up in the outcome, so they do not stop the rest of the round.
TransferOutcome ReadOne(Link& link, const config::VariableDefinition& variable, const LinkOptions& options,
                        Clock::time_point deadline) {
  client::CSyncClient& client = *link.client;
  try {
    if (options.timeoutMs) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Checked before each request: once the share is used up, the device's remaining variables
      // fail here without going to the network.
      if (left <= 0) {
        return Failed(
            variable, E_REQUEST_FAILED,
            "not sent: the device's reads took the whole limit of " + std::to_string(*options.timeoutMs) + " ms");
      }
      SetTimeout(client, static_cast<long>(left));
    }
    if (!link.connected) {
      if (options.insecure) {
        _variant_t off;
        off.vt = VT_BOOL;
        off.boolVal = VARIANT_FALSE;
        client.m_pConnector->SetProperty(kPropertySslVerify, off);
      }
      if (!link.device->caFile.empty())
        client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(link.device->caFile.c_str()));
      client.Connect(link.device->endpoint.c_str());
      // A return without an exception is not taken as success; the client's own flag decides.
      link.connected = client.m_bConnected != 0;
      if (!link.connected) return UnreachableOutcome(variable, "cannot connect to " + link.device->endpoint);
    }
  } catch (const _com_error& e) {
    const std::string reason = client::FailureReason(client, e.Error());
    return UnreachableOutcome(
        variable, "cannot connect to " + link.device->endpoint + ": " + (reason.empty() ? e.ErrorMessage() : reason));
  }
  // At least one byte, since data() of an empty vector may be null.
  std::vector<std::uint8_t> buffer(variable.length > 0 ? variable.length : 1);
  ULONG count = variable.length;
  TransferOutcome outcome;
  outcome.variable = &variable;
  // The clock starts once the connection is there, so latency covers the read alone.
  const Clock::time_point began = Clock::now();
  try {
    outcome.hr =
        client.Read(link.device->netId.c_str(), variable.port, variable.group, variable.offset, &count, buffer.data());
  } catch (const _com_error& e) {
    outcome.hr = e.Error();
  }
  outcome.latency = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  if (outcome.hr != S_OK) {
    outcome.status = StatusOf(outcome.hr);
    outcome.reason = client::FailureReason(client, outcome.hr);
    return outcome;
  }
  // hr stays S_OK when decoding fails: the device did answer, and only status and reason tell of
  // the bad value.
  try {
    outcome.value = variables::DecodeValue(*variable.type, variable.length, std::span(buffer.data(), count));
  } catch (const variables::ValueError& e) {
    outcome.status = "bad value";
    outcome.reason = e.what();
  }
  return outcome;
}

}  // namespace

// The mark sets a device that could not be connected to apart from a read that failed with the
// same hr.
TransferOutcome UnreachableOutcome(const config::VariableDefinition& variable, const std::string& error) {
  TransferOutcome outcome = Failed(variable, E_REQUEST_FAILED, error);
  outcome.unreachable = true;
  return outcome;
}

// Serves its devices in turn on a thread of its own, which owns their clients.
class PlantReader::Worker {
 public:
  struct Task {
    std::size_t index;  // in the reader's list
    std::size_t link;   // in the worker's links
  };

  Worker(std::vector<const config::RunSettings*> devices, const LinkOptions& options)
      : m_devices(std::move(devices)), m_options(options), m_thread([this] { Run(); }) {}

  // The thread tests m_stop only between rounds, so join waits for a running round to end.
  ~Worker() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  // The index fits the thread's links as well, since Run builds them in the order of m_devices.
  // That list is const, so reading it here needs no lock.
  std::size_t LinkOf(const config::RunSettings* device) {
    for (std::size_t i = 0; i < m_devices.size(); ++i)
      if (m_devices[i] == device) return i;
    throw std::logic_error("device of no worker");
  }

  void AddTask(Task task) { m_tasks.push_back(task); }

  // Keeps pointers to both vectors, so the caller must leave them alive and unresized until Finish
  // returns. Setting m_pending under the lock also makes the tasks added before visible to the
  // thread.
  void Begin(const std::vector<const config::VariableDefinition*>& variables, std::vector<TransferOutcome>& outcomes) {
    {
      std::lock_guard lock(m_mutex);
      m_variables = &variables;
      m_outcomes = &outcomes;
      m_pending = true;
    }
    m_changed.notify_all();
  }

  void Finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending; });
  }

 private:
  void Run() {
    std::vector<Link> links;
    for (const config::RunSettings* device : m_devices)
      links.push_back({device, std::make_unique<client::CSyncClient>(), false});
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        // One condition variable serves both directions; the predicates tell a new round from a
        // finished one and absorb spurious wakeups.
        m_changed.wait(lock, [this] { return m_pending || m_stop; });
        if (m_stop) return;
      }
      // A deadline is set when the device's first task comes up, not at the round's start, so a
      // device does not pay for time spent on one served before it. Without a limit the value goes
      // unused.
      std::vector<std::optional<Clock::time_point>> deadlines(links.size());
      for (const Task& task : m_tasks) {
        if (!deadlines[task.link])
          deadlines[task.link] = Clock::now() + std::chrono::milliseconds(m_options.timeoutMs.value_or(0));
        (*m_outcomes)[task.index] =
            ReadOne(links[task.link], *(*m_variables)[task.index], m_options, *deadlines[task.link]);
      }
      {
        std::lock_guard lock(m_mutex);
        m_pending = false;
      }
      m_changed.notify_all();
    }
  }

  const std::vector<const config::RunSettings*> m_devices;
  const LinkOptions m_options;
  std::vector<Task> m_tasks;  // set before the first round, read by the thread only during rounds
  std::mutex m_mutex;
  std::condition_variable m_changed;
  const std::vector<const config::VariableDefinition*>* m_variables = nullptr;
  std::vector<TransferOutcome>* m_outcomes = nullptr;
  bool m_pending = false;
  bool m_stop = false;
  // Has to stay the last member: the thread starts during construction and uses the others at
  // once.
  std::thread m_thread;
};

PlantReader::PlantReader(const config::Settings& settings, std::vector<const config::VariableDefinition*> variables,
                         const LinkOptions& options)
    : m_variables(std::move(variables)) {
  std::vector<const config::RunSettings*> devices;
  std::vector<std::size_t> deviceOf;
  for (const config::VariableDefinition* variable : m_variables) {
    // Variables share a device when their settings have the same address; devices keeps the order
    // of first use.
    const config::RunSettings* device = &settings.Device(variable->device);
    std::size_t index = 0;
    while (index < devices.size() && devices[index] != device) ++index;
    if (index == devices.size()) devices.push_back(device);
    deviceOf.push_back(index);
  }
  // Zero means one worker per device, and there are never more workers than devices. Five devices
  // on two workers are dealt as 0, 2, 4 and 1, 3. With no variables there are no workers, and the
  // modulo below is not reached.
  const std::size_t workers = options.maxWorkers == 0 ? devices.size() : std::min(options.maxWorkers, devices.size());
  std::vector<std::vector<const config::RunSettings*>> shares(workers);
  for (std::size_t d = 0; d < devices.size(); ++d) shares[d % workers].push_back(devices[d]);
  for (auto& share : shares) m_workers.push_back(std::make_unique<Worker>(std::move(share), options));
  for (std::size_t i = 0; i < m_variables.size(); ++i) {
    // The same modulo as in the dealing above, so it finds the worker that holds the device.
    const std::size_t worker = deviceOf[i] % workers;
    m_workerOf.push_back(worker);
    m_workers[worker]->AddTask({i, m_workers[worker]->LinkOf(devices[deviceOf[i]])});
  }
}

// Defaulted after Worker's definition, since deleting the workers needs the complete type; each
// one's destructor joins its thread.
PlantReader::~PlantReader() = default;

// Starts every worker before waiting for any, so a round lasts about as long as its slowest
// worker. Result i belongs to variable i; the workers write to distinct elements of a vector sized
// beforehand, so those writes need no lock.
std::vector<TransferOutcome> PlantReader::ReadRound() {
  std::vector<TransferOutcome> outcomes(m_variables.size());
  for (auto& worker : m_workers) worker->Begin(m_variables, outcomes);
  for (auto& worker : m_workers) worker->Finish();
  return outcomes;
}

}  // namespace plant
