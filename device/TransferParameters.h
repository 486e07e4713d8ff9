// The parameters of one Read or Write, whichever way the request was read: what the handler
// serves once nothing is left to check of the request's form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace device {

struct TransferParameters {
  std::string_view netId;  // a view of the request body or of a scratch the reader keeps
  std::uint32_t port = 0;
  std::uint32_t indexGroup = 0;
  std::uint32_t indexOffset = 0;
  std::uint32_t count = 0;  // a Read's cbLen
  std::string data;         // a Write's pData, decoded
};

}  // namespace device
