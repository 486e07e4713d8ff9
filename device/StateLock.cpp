/*
 * Takes a non-blocking flock on a file beside the state file, then writes the process id into it,
 * which a refused process reads back for its error message. The id only informs: the lock alone
 * decides, so a failed read or write of the id changes no outcome. The descriptor stays open until
 * the destructor, because closing it gives up the lock.
 */
#include "StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "StateFile.h"

namespace device {
namespace {

// The holder's process id, for the message; empty when the file does not hold one.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  // A holder that has locked the file but not yet written its id can leave it empty.
  if (n <= 0) return "";
  std::string holder(text, static_cast<std::size_t>(n));
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
  if (holder.empty() || holder.find_first_not_of("0123456789") != std::string::npos) return "";
  return holder;
}

}  // namespace

StateLock::StateLock(const std::string& statePath) {
  const std::string path = statePath + ".lock";
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    throw StateFileError("cannot lock the state file " + statePath + " (" + path + "): " + std::strerror(errno));
  }
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since reading the holder and closing the file may overwrite errno.
    const int error = errno;
    const std::string holder = HolderOf(m_fd);
    ::close(m_fd);
    if (error == EWOULDBLOCK) {
      throw StateFileError("the state file " + statePath + " is in use by another device" +
                           (holder.empty() ? std::string() : " (process " + holder + ")"));
    }
    throw StateFileError("cannot lock the state file " + statePath + " (" + path + "): " + std::strerror(error));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first, or "99" written over "12345" would leave old digits behind it.
  if (::ftruncate(m_fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, pid.data(), pid.size(), 0);
  }
}

StateLock::~StateLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace device
