#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

namespace device {
namespace {

constexpr std::string_view kMagic = "QDSTATE\n";
constexpr std::uint32_t kVersion = 1;

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a uInt length: feed large states in pieces.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// Reads the numbers and bytes of a state; running past its end is an error naming the file.
class Reader {
 public:
  Reader(std::string_view text, const std::string& name) : m_text(text), m_name(name) {}

  std::uint32_t U32(const char* what) {
    const std::string_view bytes = Bytes(4, what);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
  }
  std::string_view Bytes(std::size_t count, const char* what) {
    if (count > m_text.size() - m_at) Fail(std::string("truncated: it ends within ") + what);
    const std::string_view bytes = m_text.substr(m_at, count);
    m_at += count;
    return bytes;
  }
  std::size_t At() const { return m_at; }
  [[noreturn]] void Fail(const std::string& problem) const {
    throw StateFileError("the state file " + m_name + " is not usable: " + problem);
  }

 private:
  std::string_view m_text;
  const std::string& m_name;
  std::size_t m_at = 0;
};

std::string Errno(const std::string& what, const std::string& path) {
  return "cannot " + what + " the state file " + path + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw StateFileError(Errno("write", path));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string EncodeState(const std::vector<MemoryBlock>& blocks, std::uint32_t blockSize) {
  std::string out(kMagic);
  PutU32(out, kVersion);
  PutU32(out, blockSize);
  PutU32(out, static_cast<std::uint32_t>(blocks.size()));
  for (const MemoryBlock& block : blocks) {
    PutU32(out, static_cast<std::uint32_t>(block.netId.size()));
    out += block.netId;
    PutU32(out, block.port);
    PutU32(out, block.indexGroup);
    out.append(block.bytes.data(), block.bytes.size());
  }
  PutU32(out, Crc32(out));
  return out;
}

std::vector<MemoryBlock> DecodeState(std::string_view text, const MemoryLayout& layout, const std::string& name) {
  Reader reader(text, name);
  if (reader.Bytes(kMagic.size(), "its header") != kMagic) reader.Fail("it does not begin like a state file");
  // The checksum first: a damaged count or length is then reported as damage, not as a
  // mismatch with the layout.
  if (text.size() < kMagic.size() + 16) reader.Fail("truncated: it ends within its header");
  const std::string_view body = text.substr(0, text.size() - 4);
  Reader trailer(text.substr(text.size() - 4), name);
  if (trailer.U32("its checksum") != Crc32(body)) {
    reader.Fail("its checksum does not match (truncated or damaged)");
  }
  Reader content(body, name);
  content.Bytes(kMagic.size(), "its header");
  if (const std::uint32_t version = content.U32("its header"); version != kVersion) {
    content.Fail("format version " + std::to_string(version) + ", this device reads version " +
                 std::to_string(kVersion));
  }
  const std::uint32_t blockSize = content.U32("its header");
  const std::uint32_t count = content.U32("its header");
  if (count > 0 && blockSize != layout.blockSize) {
    content.Fail("it holds blocks of " + std::to_string(blockSize) + " bytes, the device has --memory-size " +
                 std::to_string(layout.blockSize));
  }
  if (count > layout.maxBlocks) {
    content.Fail("it holds " + std::to_string(count) + " blocks, over the device's cap of " +
                 std::to_string(layout.maxBlocks));
  }
  std::vector<MemoryBlock> blocks;
  std::set<std::tuple<std::string_view, std::uint32_t, std::uint32_t>> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    MemoryBlock block;
    const std::uint32_t netIdLength = content.U32("a block");
    const std::string_view netId = content.Bytes(netIdLength, "a block");
    block.netId = netId;
    block.port = content.U32("a block");
    block.indexGroup = content.U32("a block");
    const std::string_view bytes = content.Bytes(blockSize, "a block");
    block.bytes.assign(bytes.begin(), bytes.end());
    if (!layout.ports.contains(block.port)) {
      content.Fail("it holds memory of port " + std::to_string(block.port) + ", which --ports does not list");
    }
    if (!seen.emplace(netId, block.port, block.indexGroup).second) content.Fail("it holds a block twice");
    blocks.push_back(std::move(block));
  }
  if (content.At() != body.size()) content.Fail("it goes on after its last block");
  return blocks;
}

std::vector<MemoryBlock> LoadState(const std::string& path, const MemoryLayout& layout) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw StateFileError(Errno("open", path));
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const StateFileError error(Errno("read", path));
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return DecodeState(text, layout, path);
}

void SaveState(const std::string& path, const std::vector<MemoryBlock>& blocks, std::uint32_t blockSize) {
  const std::string text = EncodeState(blocks, blockSize);
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw StateFileError(Errno("create", temporary));
  try {
    WriteAll(fd, text, temporary);
    if (::fsync(fd) != 0) throw StateFileError(Errno("flush", temporary));
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0) throw StateFileError(Errno("close", temporary));
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw StateFileError(Errno("rename over", path));
  // The rename itself lasts once the directory is on the disk.
  const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

StateKeeper::StateKeeper(DeviceMemory& memory, std::string path, std::chrono::milliseconds interval, bool quiet)
    : m_memory(memory), m_path(std::move(path)), m_interval(interval), m_quiet(quiet), m_saved(memory.Changes()) {
  m_thread = std::thread([this] { Run(); });
}

StateKeeper::~StateKeeper() { Stop(); }

bool StateKeeper::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) return m_lastOk;
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
  return m_lastOk;
}

void StateKeeper::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    m_wake.wait_for(lock, m_interval, [this] { return m_stopping; });
    lock.unlock();
    m_lastOk = SaveIfChanged();
    lock.lock();
  }
}

bool StateKeeper::SaveIfChanged() {
  const std::uint64_t changes = m_memory.Changes();
  if (changes == m_saved) return true;
  const auto start = std::chrono::steady_clock::now();
  try {
    const std::vector<MemoryBlock> blocks = m_memory.Snapshot();
    SaveState(m_path, blocks, m_memory.Layout().blockSize);
    m_saved = changes;
    if (!m_quiet) {
      char line[256];
      std::snprintf(line, sizeof line, "state saved to %s: %zu blocks in %.3f ms\n", m_path.c_str(), blocks.size(),
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
    }
    return true;
  } catch (const std::exception& e) {
    const std::string line = std::string("state not saved: ") + e.what() + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return false;
  }
}

}  // namespace device
