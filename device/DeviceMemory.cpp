/*
 * Serves transfers from a map of blocks that come into being at their first non-empty write. Reads
 * and snapshots share the lock; writes, holds and restores take it alone. Check() runs before the
 * lock because it uses only the constant layout, and the copies that follow rely on its bounds.
 */
#include "DeviceMemory.h"

#include <algorithm>
#include <mutex>

namespace device {

DeviceMemory::DeviceMemory(MemoryLayout layout) : m_layout(std::move(layout)) {}

// With a block size of 65536, offset 65535 takes one byte and offset 65536 takes only a count of
// 0.
MemoryStatus DeviceMemory::Check(const MemoryAddress& at, std::uint64_t count) const {
  if (!m_layout.ports.contains(at.port)) return MemoryStatus::kUnknownPort;
  // In 64 bits: offset + count must not wrap around past the end.
  if (std::uint64_t{at.indexOffset} + count > m_layout.blockSize) return MemoryStatus::kPastTheEnd;
  return MemoryStatus::kOk;
}

MemoryStatus DeviceMemory::Read(const MemoryAddress& at, std::uint32_t count, std::string& bytes) const {
  std::string result(count, '\0');
  const MemoryStatus status = Read(at, result);
  if (status == MemoryStatus::kOk) bytes = std::move(result);
  return status;
}

MemoryStatus DeviceMemory::Read(const MemoryAddress& at, std::span<char> out) const {
  if (const MemoryStatus status = Check(at, out.size()); status != MemoryStatus::kOk) return status;
  std::shared_lock lock(m_mutex);
  const auto block = m_blocks.find(BlockView(at.netId, at.port, at.indexGroup));
  if (block == m_blocks.end()) {
    // Reading creates no block, so reads never use up the cap.
    std::fill(out.begin(), out.end(), '\0');
  } else {
    std::copy_n(block->second.begin() + at.indexOffset, out.size(), out.begin());
  }
  return MemoryStatus::kOk;
}

MemoryStatus DeviceMemory::Write(const MemoryAddress& at, std::string_view bytes) {
  if (const MemoryStatus status = Check(at, bytes.size()); status != MemoryStatus::kOk) return status;
  std::unique_lock lock(m_mutex);
  // Tested under the lock that HoldWrites() also takes, so no write slips in between its return
  // and ResumeWrites().
  if (!m_holdReason.empty() && !bytes.empty()) return MemoryStatus::kWritesHeld;
  auto block = m_blocks.find(BlockView(at.netId, at.port, at.indexGroup));
  if (block == m_blocks.end()) {
    // Writing nothing creates nothing: a zero-length write leaves the block reading as zeros.
    if (bytes.empty()) return MemoryStatus::kOk;
    if (m_blocks.size() >= m_layout.maxBlocks) return MemoryStatus::kOutOfBlocks;
    block = m_blocks.emplace(BlockKey(at.netId, at.port, at.indexGroup), std::vector<char>(m_layout.blockSize)).first;
  }
  std::copy(bytes.begin(), bytes.end(), block->second.begin() + at.indexOffset);
  // Counted before the lock is released, so a Snapshot() that shows these bytes comes after their
  // count.
  if (!bytes.empty()) m_changes.fetch_add(1, std::memory_order_release);
  return MemoryStatus::kOk;
}

void DeviceMemory::HoldWrites(std::string reason) {
  std::unique_lock lock(m_mutex);
  // An empty m_holdReason means writes are not held, so an empty reason is replaced by a text.
  m_holdReason = reason.empty() ? "writes are held" : std::move(reason);
}

void DeviceMemory::ResumeWrites() {
  std::unique_lock lock(m_mutex);
  m_holdReason.clear();
}

std::string DeviceMemory::HoldReason() const {
  std::shared_lock lock(m_mutex);
  return m_holdReason;
}

std::vector<MemoryBlock> DeviceMemory::Snapshot() const {
  std::shared_lock lock(m_mutex);
  std::vector<MemoryBlock> blocks;
  blocks.reserve(m_blocks.size());
  for (const auto& [key, bytes] : m_blocks) {
    blocks.push_back(MemoryBlock{std::get<0>(key), std::get<1>(key), std::get<2>(key), bytes});
  }
  return blocks;
}

void DeviceMemory::Restore(std::vector<MemoryBlock> blocks) {
  std::unique_lock lock(m_mutex);
  m_blocks.clear();
  for (MemoryBlock& block : blocks) {
    // Of two blocks with the same key the later one stays. m_changes is left alone, so loading
    // does not count as a change.
    m_blocks.insert_or_assign(BlockKey(std::move(block.netId), block.port, block.indexGroup), std::move(block.bytes));
  }
}

}  // namespace device
