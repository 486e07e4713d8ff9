/*
 * Drives the external wrk program: WrkPostScript writes the request as a temporary Lua script,
 * RunWrk passes its path to a child process and reads the figures out of the text wrk prints. The
 * script file lives as long as its object, so the object must outlast the run.
 */
#include "WrkLoad.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "ChildProcess.h"
#include "ProcessStats.h"

namespace bench {
namespace {

// A Lua string literal of text, every byte that is not plain printable ASCII escaped.
std::string LuaLiteral(const std::string& text) {
  std::string literal = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      literal += static_cast<char>(c);
    } else {
      // Always three digits: a digit that follows is not read as part of the escape.
      char escape[5];
      // For a newline followed by the character 1 this gives \010 and then 1; a bare \10 would
      // join with it into \101, which Lua reads as the letter e. A byte is at most 255, so
      // backslash, three digits and the terminator fill the five chars.
      std::snprintf(escape, sizeof escape, "\\%03d", c);
      literal += escape;
    }
  }
  return literal + "\"";
}

// Gives 0 when the pattern is not found. RunWrk relies on both meanings: no request count is a
// failure, no error line means no such errors.
long Captured(const std::string& text, const std::regex& pattern, int group = 1) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return 0;
  return std::strtol(match[group].str().c_str(), nullptr, 10);
}

}  // namespace

WrkPostScript::WrkPostScript(const std::vector<std::string>& headers, const std::string& body) {
  // mkstemp replaces the X's in this array in place and creates the file, so the array must be
  // writable and holds the final path afterwards.
  char pattern[] = "/tmp/quendal-bench-wrk-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("cannot write the wrk script");
  close(fd);
  m_path = pattern;
  std::ofstream script(m_path, std::ios::binary);
  script << "wrk.method = \"POST\"\nwrk.body = " << LuaLiteral(body) << "\n";
  for (const std::string& line : headers) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // A value of nothing but spaces becomes empty here, and the line is then skipped; so are the
    // bare "Accept:" and "Expect:" that BaselineHeaders adds for libcurl.
    value.erase(0, value.find_first_not_of(' '));
    // wrk sets Host and Content-Length itself, from the URL and the body.
    if (name == "Host" || name == "Content-Length" || value.empty()) continue;
    script << "wrk.headers[" << LuaLiteral(name) << "] = " << LuaLiteral(value) << "\n";
  }
}

WrkPostScript::~WrkPostScript() { std::remove(m_path.c_str()); }

std::string WrkPath() { return FindOnPath("wrk"); }

WrkResult RunWrk(const std::string& url, const WrkPostScript& script, int threads, int connections, int seconds) {
  const std::string wrk = WrkPath();
  if (wrk.empty()) throw std::runtime_error("wrk is not installed (Debian: apt-get install wrk)");
  // The limit leaves 30 s beyond the load itself: a run of 10 s may take 40.
  const testsupport::ProcessResult run =
      testsupport::RunProcess(wrk,
                              {"-t", std::to_string(threads), "-c", std::to_string(connections), "-d",
                               std::to_string(seconds) + "s", "--timeout", "5s", "-s", script.Path(), url},
                              std::chrono::seconds(seconds + 30));
  WrkResult result;
  result.requests = Captured(run.out, std::regex(R"((\d+) requests in)"));
  std::smatch match;
  if (run.exitCode != 0 || result.requests == 0 ||
      !std::regex_search(run.out, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
    throw std::runtime_error("wrk did not report (exit " + std::to_string(run.exitCode) + "): " + run.out + run.err);
  }
  // Read before the search for socket errors below, which overwrites match.
  result.requestsPerSecond = std::strtod(match[1].str().c_str(), nullptr);
  result.errors = Captured(run.out, std::regex(R"(Non-2xx or 3xx responses: (\d+))"));
  if (std::regex_search(run.out, match,
                        std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))"))) {
    // Adds the four kinds to the count of non-2xx/3xx answers: connect 0, read 3, write 0, timeout
    // 2 adds 5.
    for (int group = 1; group <= 4; ++group) result.errors += std::strtol(match[group].str().c_str(), nullptr, 10);
  }
  return result;
}

}  // namespace bench
