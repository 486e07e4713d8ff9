/*
 * Checks the file type twice: by path before the open, and again on the open descriptor, so that
 * the file whose bytes are read is the one that was checked. A failed system call or a wrong type
 * ends in Refuse, and the descriptor is closed by its owner's destructor when that throws.
 */
#include "SettingsFileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RunSettings.h"

namespace config {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw SettingsError(path + ": cannot be read: " + why);
}

void RefuseUnlessRegular(const std::string& path, const struct stat& status) {
  if (S_ISDIR(status.st_mode)) Refuse(path, std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) Refuse(path, "not a regular file");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

std::string ReadSettingsText(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) Refuse(path, std::strerror(errno));
  RefuseUnlessRegular(path, status);
  // Non-blocking, in case the file was swapped for a FIFO after the check; fstat then says so.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) Refuse(path, std::strerror(errno));
  if (::fstat(file.Get(), &status) != 0) Refuse(path, std::strerror(errno));
  RefuseUnlessRegular(path, status);
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no failure, so the read is
    // tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Refuse(path, std::strerror(errno));
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  // Done after the loop, because a read may return fewer bytes than asked for and the three-byte
  // mark could be split between two of them.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace config
