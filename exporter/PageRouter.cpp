/*
 * Chooses status, headers and body by path first and method second, so a POST to an unknown path
 * gets 404, not 405; a scrape's body stays empty for the session to fill.
 */
#include "PageRouter.h"

namespace exporter {
namespace {

constexpr std::string_view kIndexPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>quendal-exporter</title></head>\n"
    "<body><h1>quendal-exporter</h1>\n"
    "<p>The variables of the plant's devices for Prometheus: <a href=\"/metrics\">/metrics</a></p>\n"
    "</body></html>\n";

}  // namespace

PageReply RoutePage(std::string_view method, std::string_view target) {
  // Without a question mark find returns npos and substr keeps the whole target; "/metrics?x=1"
  // gives "/metrics".
  const std::string_view path = target.substr(0, target.find('?'));
  PageReply reply;
  if (path != kMetricsPath && path != "/") {
    reply.status = 404;
    reply.body = "not found: the metrics are at /metrics\n";
    return reply;
  }
  if (method != "GET" && method != "HEAD") {
    reply.status = 405;
    reply.allow = "GET, HEAD";
    reply.body = "method not allowed: GET or HEAD\n";
    return reply;
  }
  if (path == "/") {
    reply.contentType = "text/html; charset=utf-8";
    reply.body = kIndexPage;
    return reply;
  }
  reply.contentType = kMetricsContentType;
  reply.scrape = true;
  return reply;
}

}  // namespace exporter
