// A client's status as the programs print it.
#pragma once

#include <string>

#include "ComTypes.h"

namespace plant {

// "E_SERVICE_FAULT (0x80006001)"; the runtime names the components' own statuses too, since
// they are what says why a service cannot be reached.
std::string StatusText(HRESULT hr);

}  // namespace plant
