/*
 * Formats the stored parts through LogAddress only when text is requested.
 */
#include "LoggedAddress.h"

#include "RequestLogLine.h"

namespace device {

std::string LoggedAddress::Text() const {
  return known ? LogAddress(netId, port, group, offset, bytes) : std::string();
}

}  // namespace device
