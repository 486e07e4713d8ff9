// The texts that the Read and Write requests share: the URIs under the namespace base of
// the build settings and the decimal form of the request numbers.
#pragma once

#include <charconv>
#include <string>

#include "ComTypes.h"
#include "QuendalSettings.h"

// The namespace of the operation elements.
inline std::string MessageNamespaceUri() { return std::string(kQuendalNamespaceBase) + "/message/"; }

// The "SoapAction" value of an operation ("Read" or "Write").
inline std::string ActionUri(const char* operation) {
  return std::string(kQuendalNamespaceBase) + "/action/VelmarSync." + operation;
}

// A request number as "%lu" text: unsigned decimal, at most 10 digits.
struct NumberText {
  explicit NumberText(ULONG value) { *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0'; }
  char text[20];
};
