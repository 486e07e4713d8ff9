/*
 * Lets one request through per Begin: a flag set on the first makes the callback abort the
 * transfer at the next.
 */
#include "SendOnce.h"

namespace soap {

void SendOnce::Watch(CURL* curl) noexcept {
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &SendOnce::OnPreRequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
}

int SendOnce::OnPreRequest(void* self, char*, char*, int, int) {
  auto& once = *static_cast<SendOnce*>(self);
  if (!once.m_sent) {
    once.m_sent = true;
    return CURL_PREREQFUNC_OK;
  }
  once.m_refused = true;
  return CURL_PREREQFUNC_ABORT;
}

}  // namespace soap
