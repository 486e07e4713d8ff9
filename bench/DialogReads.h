// The three reads of the dialog's variables, and the bytes our client sends for them.
#pragma once

#include <string>
#include <vector>

#include "ComTypes.h"
#include "RequestCapture.h"

namespace bench {

struct VariableRead {
  const char* name;
  ULONG offset;
  ULONG length;
};
// Boolean, Integer, String: port 801, index group 16416.
inline constexpr VariableRead kDialogReads[3] = {{"Boolean", 0, 1}, {"Integer", 1, 2}, {"String", 3, 81}};
inline constexpr ULONG kPort = 801;
inline constexpr ULONG kIndexGroup = 16416;

// The three requests CSyncClient sends for the dialog's reads, captured on the wire; throws
// std::runtime_error when the client sent something else.
std::vector<CapturedRequest> CaptureDialogReads();

}  // namespace bench
