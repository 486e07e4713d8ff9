/*
 * Keeps the device's memory blocks in one checksummed binary file, so that they outlast the
 * process. Encoding, decoding and the size limit describe the same byte layout and have to change
 * together; loading goes through the decoder, saving through the encoder and a rename. A
 * background thread compares the memory's change counter with the one last saved, and saves when
 * they differ, with a last look when it is stopped. A failed save holds the memory's writes until
 * a later one succeeds. Loaded blocks belong in the memory before the keeper is constructed, since
 * it takes the counter it finds then as saved.
 */
#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

#include "ServerLog.h"
#include "SoapHandler.h"

namespace device {
namespace {

constexpr std::string_view kMagic = "QDSTATE\n";
constexpr std::uint32_t kVersion = 1;
// Longer netIds are refused at the door, so no state can hold one.
constexpr std::size_t kMaxStateNetIdLength = kMaxNetIdLength;

// Least significant byte first, whatever the machine's own order: 0x00010002 becomes 02 00 01 00.
// Reader::U32 undoes it.
void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a uInt length: feed large states in pieces.
  while (!bytes.empty()) {
    // 1 GiB fits a uInt, and the running crc carries over, so the pieces give the same sum as one
    // call would: 2.5 GiB goes in as 1, 1 and 0.5.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// Reads the numbers and bytes of a state; running past its end is an error naming the file.
class Reader {
 public:
  // Both arguments are kept by reference or view, so the text and the name must outlive the
  // reader, and the text also the views that Bytes returns.
  Reader(std::string_view text, const std::string& name) : m_text(text), m_name(name) {}

  std::uint32_t U32(const char* what) {
    const std::string_view bytes = Bytes(4, what);
    std::uint32_t value = 0;
    // From the last byte down, since the first is the least significant. The cast to unsigned char
    // keeps a byte of 0x80 or more from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
  }
  std::string_view Bytes(std::size_t count, const char* what) {
    // m_at never passes the end, so the subtraction cannot wrap; m_at + count could, with a large
    // count.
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

// Takes errno as it stands, so it must be called before a close or another system call can change
// it.
std::string Errno(const std::string& what, const std::string& path) {
  return "cannot " + what + " the state file " + path + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  // A write may take fewer bytes than offered, so the rest is offered again; one interrupted by a
  // signal before it wrote anything is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw StateFileError(Errno("write", path));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// "/var/state" gives "/var", "/state" gives "/", and a bare "state" gives ".", the directory the
// relative path is resolved in.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The layout is the magic, then version, block size and block count, then for each block the
// netId's length, the netId, port, index group and bytes, and last the checksum. No length is
// written for a block's bytes, so each must hold exactly blockSize of them or the decoder loses
// its place.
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
  // The sum is taken before PutU32 appends it, so it covers everything but itself, the same range
  // that DecodeState checks.
  PutU32(out, Crc32(out));
  return out;
}

std::vector<MemoryBlock> DecodeState(std::string_view text, const MemoryLayout& layout, const std::string& name) {
  Reader reader(text, name);
  if (reader.Bytes(kMagic.size(), "its header") != kMagic) reader.Fail("it does not begin like a state file");
  // The checksum first: a damaged count or length is then reported as damage, not as a
  // mismatch with the layout.
  if (text.size() < kMagic.size() + 16) reader.Fail("truncated: it ends within its header");
  // The size check above leaves at least 24 bytes here (8 of magic, 12 of header, 4 of checksum),
  // so taking off 4 cannot wrap.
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
  // A state without blocks fits any block size, so the device can start with another --memory-size
  // after saving nothing.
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
    if (netIdLength > kMaxStateNetIdLength) {
      content.Fail("it holds a netId of " + std::to_string(netIdLength) + " bytes, over the limit of " +
                   std::to_string(kMaxStateNetIdLength));
    }
    const std::string_view netId = content.Bytes(netIdLength, "a block");
    block.netId = netId;
    block.port = content.U32("a block");
    block.indexGroup = content.U32("a block");
    const std::string_view bytes = content.Bytes(blockSize, "a block");
    block.bytes.assign(bytes.begin(), bytes.end());
    if (!layout.ports.contains(block.port)) {
      content.Fail("it holds memory of port " + std::to_string(block.port) + ", which --ports does not list");
    }
    // The key views the netId in text, which outlives the set; a view of block.netId could dangle
    // once the block is moved into the vector.
    if (!seen.emplace(netId, block.port, block.indexGroup).second) content.Fail("it holds a block twice");
    blocks.push_back(std::move(block));
  }
  if (content.At() != body.size()) content.Fail("it goes on after its last block");
  return blocks;
}

std::size_t MaxStateSize(const MemoryLayout& layout) {
  // Each block counts with the longest netId allowed. With blocks of 65536 bytes that is 4 + 256 +
  // 4 + 4 + 65536 = 65804, and a cap of two blocks gives 8 + 12 + 131608 + 4 = 131632.
  const std::size_t perBlock = 4 + kMaxStateNetIdLength + 4 + 4 + std::size_t{layout.blockSize};
  return kMagic.size() + 12 + layout.maxBlocks * perBlock + 4;
}

std::vector<MemoryBlock> LoadState(const std::string& path, const MemoryLayout& layout) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the start up before it is
  // seen not to be a file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // No file yet is an empty state, not an error; any other failure to open stops the load.
    if (errno == ENOENT) return {};
    throw StateFileError(Errno("open", path));
  }
  struct ::stat status {};
  if (::fstat(fd, &status) != 0) {
    // The message is built before the close, which may overwrite errno.
    const StateFileError error(Errno("examine", path));
    ::close(fd);
    throw error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    throw StateFileError("the state file " + path + " is not usable: it is not a regular file");
  }
  const std::size_t limit = MaxStateSize(layout);
  if (static_cast<std::uintmax_t>(status.st_size) > limit) {
    ::close(fd);
    throw StateFileError("the state file " + path + " is not usable: it is " + std::to_string(status.st_size) +
                         " bytes, more than a state of this layout can be (" + std::to_string(limit) + ")");
  }
  // The read stops one byte past the limit: a file that grows meanwhile is refused by the
  // decoder, never read whole.
  std::string text;
  char buffer[65536];
  while (text.size() <= limit) {
    // The loop's condition keeps this at 1 or more, so a read of 0 bytes can mean nothing but the
    // end of the file. With a limit of 100000, full reads ask for 65536 and then 34465.
    const std::size_t want = std::min(sizeof buffer, limit + 1 - text.size());
    const ssize_t n = ::read(fd, buffer, want);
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

namespace {

// The temporary file is made anew, never opened where it is: a link planted in its place
// (or one left by a crash) is removed, not followed. One that comes back in between makes
// the save fail, never write through it.
int CreateTemporary(const std::string& temporary) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), kFlags, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), kFlags, 0644);
  if (fd < 0) throw StateFileError(Errno("create", temporary));
  return fd;
}

}  // namespace

// Until the rename, path holds the previous state untouched, so a failure while writing costs no
// more than the new one.
void SaveState(const std::string& path, const std::vector<MemoryBlock>& blocks, std::uint32_t blockSize) {
  const std::string text = EncodeState(blocks, blockSize);
  // Beside the target, since rename cannot cross file systems.
  const std::string temporary = path + ".tmp";
  const int fd = CreateTemporary(temporary);
  try {
    WriteAll(fd, text, temporary);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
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
  // Started in the body, when all members are initialised, because Run uses them at once.
  m_thread = std::thread([this] { Run(); });
}

StateKeeper::~StateKeeper() { Stop(); }

// Returns whether the last save went well. A call after the thread has been joined, as from the
// destructor, just returns that result again.
bool StateKeeper::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) return m_lastOk;
    m_stopping = true;
  }
  m_wake.notify_all();
  // Joined without the mutex, which Run needs to take again before it can return. After the join
  // m_lastOk has no other writer.
  m_thread.join();
  return m_lastOk;
}

void StateKeeper::Run() {
  std::unique_lock lock(m_mutex);
  // The save after the stop comes also when the stop came before the first wait.
  while (true) {
    m_wake.wait_for(lock, m_interval, [this] { return m_stopping; });
    // Noted before the save: a stop that arrives during it is seen by the next wait, which returns
    // at once, and one more pass picks up the latest changes.
    const bool last = m_stopping;
    lock.unlock();
    m_lastOk = SaveIfChanged();
    lock.lock();
    if (last) return;
  }
}

bool StateKeeper::SaveIfChanged() {
  // Read before the snapshot. If a write moves the counter from 7 to 8 in between, m_saved becomes
  // 7 and the next pass saves again; read afterwards, the counter could cover a write that the
  // snapshot lacks.
  const std::uint64_t changes = m_memory.Changes();
  if (changes == m_saved) return true;
  const auto start = std::chrono::steady_clock::now();
  try {
    const std::vector<MemoryBlock> blocks = m_memory.Snapshot();
    SaveState(m_path, blocks, m_memory.Layout().blockSize);
    m_saved = changes;
    if (!m_quiet) {
      char line[256];
      std::snprintf(line, sizeof line, "state saved to %s: %zu blocks in %.3f ms", m_path.c_str(), blocks.size(),
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      WriteLogLine(line);
    }
    // Run assigns m_lastOk after this returns, so here it is still the result of the pass before,
    // and writes resume only after a failure.
    if (!m_lastOk) {
      m_memory.ResumeWrites();
      WriteLogLine(LogTimestamp() + " state saved again: writes are taken again");
    }
    return true;
  } catch (const std::exception& e) {
    // m_saved keeps its old value, so the next pass tries again though held writes bring no new
    // changes. Running out of memory for the snapshot ends here too.
    m_memory.HoldWrites(std::string("the state cannot be saved: ") + e.what());
    WriteLogLine(LogTimestamp() + " state not saved, writes are refused until it is: " + e.what());
    return false;
  }
}

}  // namespace device
