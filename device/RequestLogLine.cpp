#include "RequestLogLine.h"

#include <cstdio>

#include "XmlText.h"

namespace device {

std::string RequestLogLine::Text(std::string_view timestamp) const {
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.3f ms", duration.count());
  std::string line(timestamp);
  line.reserve(160 + peer.size() + note.size());
  line += ' ';
  line += peer;
  line += " #";
  line += std::to_string(connection);
  line += ' ';
  if (requestLine) {
    line += Printable(requestLine->method, 16);
    line += ' ';
    line += Printable(requestLine->target, 200);
  } else {
    line += "- -";
  }
  line += ' ';
  line += operation.empty() ? std::string_view("-") : operation;
  line += ' ';
  line += status;
  line += ' ';
  line += milliseconds;
  if (!note.empty()) {
    line += ' ';
    line += note;
  }
  return line;
}

}  // namespace device
