#include "DialogReads.h"

#include <cstdint>
#include <stdexcept>

#include "QuendalSettings.h"
#include "SyncClient.h"

namespace bench {

std::vector<CapturedRequest> CaptureDialogReads() {
  RequestCapture capture;
  {
    client::CSyncClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(capture.Port()) + "/capture";
    client.Connect(url.c_str());
    for (const VariableRead& read : kDialogReads) {
      std::uint8_t buffer[81];
      ULONG length = read.length;
      client.Read(kQuendalNetId, kPort, kIndexGroup, read.offset, &length, buffer);  // the capture answers a fault
    }
  }
  // Only the POSTs are the reads: whatever else the client sends (a probe of Connect) stays out.
  std::vector<CapturedRequest> requests;
  std::vector<CapturedRequest> all = capture.Requests();
  for (CapturedRequest& r : all)
    if (r.requestLine.rfind("POST ", 0) == 0) requests.push_back(std::move(r));
  if (requests.size() != 3)
    throw std::runtime_error("the client sent " + std::to_string(requests.size()) + " requests for three reads");
  return requests;
}

}  // namespace bench
