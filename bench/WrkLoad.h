// Load from wrk (Debian's wrk): kept-alive connections POSTing one request for a while, its
// throughput and errors as wrk reports them.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct WrkResult {
  long requests = 0;
  double requestsPerSecond = 0;
  long errors = 0;  // socket errors, timeouts and answers other than 2xx/3xx
};

// A wrk script that POSTs body with these header lines ("Name: value"), written to a file that
// goes with the object.
class WrkPostScript {
 public:
  WrkPostScript(const std::vector<std::string>& headers, const std::string& body);
  ~WrkPostScript();
  WrkPostScript(const WrkPostScript&) = delete;
  WrkPostScript& operator=(const WrkPostScript&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs wrk against url for seconds (bounded: a wrk that hangs is killed). Throws
// std::runtime_error when wrk is missing or does not report.
WrkResult RunWrk(const std::string& url, const WrkPostScript& script, int threads, int connections, int seconds);

// The wrk program on PATH, "" when there is none.
std::string WrkPath();

}  // namespace bench
