// libcurl sends a request again on a fresh connection when a kept-alive one drops before the
// answer; a Write would then reach the service twice. The handle asks before it sends a
// request (CURLOPT_PREREQFUNCTION), a repeat included: the first time in a transfer is let
// through, a second is refused, and the caller decides whether to try again.
#pragma once

#include <curl/curl.h>

namespace soap {

class SendOnce {
 public:
  // Watches the transfers of curl, which the object must outlive.
  void Watch(CURL* curl) noexcept;
  // Before each transfer: none has gone out yet.
  void Begin() noexcept { m_sent = m_refused = false; }
  // Whether libcurl wanted to send the request again in the last transfer, and was refused.
  bool Refused() const noexcept { return m_refused; }

 private:
  static int OnPreRequest(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);

  bool m_sent = false;
  bool m_refused = false;
};

}  // namespace soap
