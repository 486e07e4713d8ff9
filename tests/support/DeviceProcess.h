// quendal-device of this build, started on 127.0.0.1 with a port the system assigns and
// stopped (SIGTERM, wait) when destroyed.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace testsupport {

// The path of this build's quendal-device, for runs that are not a server (a device that
// must refuse to start, say). Throws std::runtime_error when this build has none.
std::string DevicePath();

class DeviceProcess : public ServerProcess {
 public:
  // extraArgs follow "--listen 127.0.0.1:0". Throws std::runtime_error (with what the device
  // wrote) when this build has no device or it does not print its listening line in time.
  explicit DeviceProcess(std::vector<std::string> extraArgs = {});

  const std::string& EndpointUrl() const { return Url(); }  // http://127.0.0.1:PORT/path

  // The client ports of the request lines logged so far: one for each connection that sent a
  // POST. The log may lag the answers: wait with LogCounts first.
  std::set<std::string> PostConnections() const;
};

}  // namespace testsupport
