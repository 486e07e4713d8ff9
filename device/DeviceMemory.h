// The simulated device's memory: one zero-initialised block per (netId, port, index group),
// each of the configured size, on the configured ports. Thread-safe; each Read and each Write
// is applied whole under one lock, so overlapping transfers of concurrent clients never mix.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace device {

struct MemoryLayout {
  std::set<std::uint32_t> ports{801};
  std::uint32_t blockSize = 65536;  // bytes per index group
  // Blocks come into being at their first write; the cap keeps a client that writes to ever
  // new groups or netIds from exhausting the host.
  std::size_t maxBlocks = 4096;
};

// The place that a transfer addresses.
struct MemoryAddress {
  std::string_view netId;
  std::uint32_t port = 0;
  std::uint32_t indexGroup = 0;
  std::uint32_t indexOffset = 0;
};

// One block of the memory as a whole, for saving and loading the memory.
struct MemoryBlock {
  std::string netId;
  std::uint32_t port = 0;
  std::uint32_t indexGroup = 0;
  std::vector<char> bytes;  // the layout's block size
  bool operator==(const MemoryBlock&) const = default;
};

enum class MemoryStatus { kOk, kUnknownPort, kPastTheEnd, kOutOfBlocks, kWritesHeld };

class DeviceMemory {
 public:
  explicit DeviceMemory(MemoryLayout layout = {});
  DeviceMemory(const DeviceMemory&) = delete;
  DeviceMemory& operator=(const DeviceMemory&) = delete;

  const MemoryLayout& Layout() const { return m_layout; }

  // On kOk, bytes holds the count bytes at the address (zeros where nothing was written);
  // otherwise bytes is left as it was.
  MemoryStatus Read(const MemoryAddress& at, std::uint32_t count, std::string& bytes) const;
  // The same into the caller's buffer, for out.size() bytes: on kOk out holds them, otherwise
  // out is left as it was.
  MemoryStatus Read(const MemoryAddress& at, std::span<char> out) const;
  // On kOk the bytes are stored at the address; otherwise nothing changes.
  MemoryStatus Write(const MemoryAddress& at, std::string_view bytes);

  // While held, every Write that would store bytes is kWritesHeld and changes nothing: the
  // saver holds them while the memory cannot be kept. reason says why, for the answer.
  void HoldWrites(std::string reason);
  void ResumeWrites();
  // Why writes are held; empty when they are not.
  std::string HoldReason() const;

  // Every block, copied under the lock: a state between two writes, never within one.
  std::vector<MemoryBlock> Snapshot() const;
  // Replaces the whole memory; every block has the layout's block size and one of its
  // ports, and there are no more than its cap (the state file's loader checks).
  void Restore(std::vector<MemoryBlock> blocks);
  // Grows with every write that stores bytes: a saver compares it with the last one it saved.
  std::uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }

 private:
  using BlockKey = std::tuple<std::string, std::uint32_t, std::uint32_t>;
  using BlockView = std::tuple<std::string_view, std::uint32_t, std::uint32_t>;
  // Finds a block by a view of its key, without building a string per lookup.
  struct KeyLess {
    using is_transparent = void;
    static BlockView View(const BlockKey& key) { return {std::get<0>(key), std::get<1>(key), std::get<2>(key)}; }
    static BlockView View(const BlockView& view) { return view; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return View(a) < View(b);
    }
  };

  MemoryStatus Check(const MemoryAddress& at, std::uint64_t count) const;

  const MemoryLayout m_layout;
  mutable std::shared_mutex m_mutex;
  std::map<BlockKey, std::vector<char>, KeyLess> m_blocks;
  std::atomic<std::uint64_t> m_changes{0};
  std::string m_holdReason;  // under m_mutex
};

}  // namespace device
