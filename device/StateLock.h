// The claim of one device on a state file: an exclusive lock (flock) on "<state>.lock" held
// as long as the device runs, so that a second device started on the same file refuses to
// start instead of overwriting the first one's saves. The lock goes with the process, also
// when it is killed; the lock file stays, holding the process id of its last holder.
#pragma once

#include <string>

namespace device {

class StateLock {
 public:
  // Throws StateFileError naming the file when another process holds it or the lock file
  // cannot be made.
  explicit StateLock(const std::string& statePath);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace device
