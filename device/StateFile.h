// The device's memory in a file, so that it survives a restart (--state FILE).
//
// The format, all numbers unsigned little-endian:
//   8 bytes  "QDSTATE\n"
//   u32      format version, 1
//   u32      block size in bytes
//   u32      number of blocks
//   per block: u32 netId length, the netId's bytes, u32 port, u32 index group, then the
//              block's bytes (block size of them)
//   u32      CRC-32 (zlib's, the one of gzip and PNG) of every byte before it
// A file that is shorter or longer than its header says, whose checksum does not match, or
// whose blocks do not fit the device's layout is refused: the device never starts on half
// a memory or on zeros in place of a state it could not read. So is anything that is not a
// regular file (a FIFO, a device) and a file larger than a state of the layout can be: both
// before a byte of it is read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DeviceMemory.h"

namespace device {

// what() names the file and what is wrong with it.
struct StateFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string EncodeState(const std::vector<MemoryBlock>& blocks, std::uint32_t blockSize);
// Throws StateFileError (naming name) for text that is not a whole state of this layout.
std::vector<MemoryBlock> DecodeState(std::string_view text, const MemoryLayout& layout, const std::string& name);

// The largest state of the layout: every block there may be, each with the longest netId.
std::size_t MaxStateSize(const MemoryLayout& layout);

// A file that does not exist is an empty memory. Throws StateFileError.
std::vector<MemoryBlock> LoadState(const std::string& path, const MemoryLayout& layout);
// Atomically: the state goes to a new "<path>.tmp" (whatever is there, a link too, is
// removed first, never written through), is flushed to the disk, and is renamed over
// path; the directory is flushed too. A crash at any point leaves the old file or the new
// one, whole. Throws StateFileError.
void SaveState(const std::string& path, const std::vector<MemoryBlock>& blocks, std::uint32_t blockSize);

// Saves the memory from a thread of its own, never from the network threads: at most once
// per interval while writes arrive, and a last time when stopped. A failed save is logged on
// stderr and tried again at the next interval; until one succeeds, the memory takes no
// writes (DeviceMemory::HoldWrites), so that no write is acknowledged that cannot be kept.
class StateKeeper {
 public:
  // quiet: no line per save (failures are always logged).
  StateKeeper(DeviceMemory& memory, std::string path, std::chrono::milliseconds interval, bool quiet);
  ~StateKeeper();  // Stop()
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  // Saves what is not saved yet and ends the thread. Returns whether the last save (if one
  // was needed) succeeded.
  bool Stop();

 private:
  void Run();
  bool SaveIfChanged();

  DeviceMemory& m_memory;
  const std::string m_path;
  const std::chrono::milliseconds m_interval;
  const bool m_quiet;
  std::uint64_t m_saved;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  bool m_lastOk = true;
  std::thread m_thread;
};

}  // namespace device
