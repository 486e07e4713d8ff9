// The texts that the Read and Write requests share: the URIs under the process's namespace
// base and the decimal form of the request numbers.
#pragma once

#include <charconv>
#include <string>

#include "ComTypes.h"
#include "QuendalSettings.h"

namespace client {

// The namespace base of every request of the process: the build setting unless
// CSyncClient::SetNamespaceBase replaced it.
inline std::string& ProcessNamespaceBase() {
  static std::string base = kQuendalNamespaceBase;
  return base;
}

// The namespace of the operation elements.
inline std::string MessageNamespaceUri() { return ProcessNamespaceBase() + "/message/"; }

// The SOAPAction value of an operation ("Read" or "Write").
inline std::string ActionUri(const char* operation) {
  return ProcessNamespaceBase() + "/action/VelmarSync." + operation;
}

// A request number as "%lu" text: unsigned decimal, at most 10 digits.
struct NumberText {
  explicit NumberText(ULONG value) { *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0'; }
  char text[20];
};

}  // namespace client
