// What the exporter answers to a request, decided without sockets: GET (or HEAD) /metrics is
// a scrape, / a small page that links it, other paths 404 and other methods 405.
#pragma once

#include <string>
#include <string_view>

namespace exporter {

inline constexpr std::string_view kMetricsPath = "/metrics";
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

struct PageReply {
  unsigned status = 200;
  std::string_view contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;    // the Allow header of a 405
  bool scrape = false;  // the body is a scrape's page, made after the routing
};

// target is the request target as on the request line; a query is not looked at.
PageReply RoutePage(std::string_view method, std::string_view target);

}  // namespace exporter
