/*
 * Stamps times in UTC and passes finished log lines to one queue shared by the whole process,
 * which is created on the first write or flush.
 */
#include "ServerLog.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "LogQueue.h"

namespace device {

std::string LogTimestamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // The part below a second, which time_t cannot hold: 1500 ms since the epoch leaves 500.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills the caller's tm, where gmtime would share one between threads.
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

std::string LogTimestamp() { return LogTimestamp(std::chrono::system_clock::now()); }

namespace {

// Never destroyed: its thread may be stuck on a stderr nobody reads when the program ends.
LogQueue& Log() {
  static LogQueue* const queue = new LogQueue(STDERR_FILENO);
  return *queue;
}

}  // namespace

void WriteLogLine(std::string line) {
  // Added before the push, so that text and line end travel as one entry.
  line += '\n';
  Log().Push(std::move(line));
}

bool FlushLog(std::chrono::milliseconds within) { return Log().Flush(within); }

}  // namespace device
