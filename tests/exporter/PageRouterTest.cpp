/*
 * Checks RoutePage through a table of method and target pairs, then looks at the headers and body
 * of single replies. RoutePage is called directly, with no server or socket, and the scrape flag
 * in its reply tells whether a page has to be scraped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PageRouter.h"

namespace exporter {
namespace {

using ::testing::HasSubstr;

TEST(PageRouterTest, MetricsAndTheIndexForGetAndHeadOnly) {
  struct Case {
    const char* method;
    const char* target;
    unsigned status;
    bool scrape;
  };
  // The query is ignored, so "/?" is the index, while case and a trailing slash count. An unknown
  // path wins over a wrong method: "POST /nowhere" is 404, not 405.
  const Case cases[] = {
      {"GET", "/metrics", 200, true},     {"HEAD", "/metrics", 200, true},
      {"GET", "/metrics?x=1", 200, true}, {"GET", "/", 200, false},
      {"GET", "/?", 200, false},          {"POST", "/metrics", 405, false},
      {"DELETE", "/", 405, false},        {"GET", "/metrics/", 404, false},
      {"GET", "/Metrics", 404, false},    {"GET", "/favicon.ico", 404, false},
      {"POST", "/nowhere", 404, false},   {"GET", "", 404, false},
  };
  for (const Case& c : cases) {
    const PageReply reply = RoutePage(c.method, c.target);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.scrape, c.scrape) << c.method << " " << c.target;
    // The allow list is filled for a 405 and empty otherwise.
    EXPECT_EQ(reply.allow.empty(), c.status != 405) << c.method << " " << c.target;
  }
}

TEST(PageRouterTest, TheIndexLinksTheMetricsAndTheMetricsHaveTheFormatsType) {
  const PageReply index = RoutePage("GET", "/");
  EXPECT_THAT(index.body, HasSubstr("<a href=\"/metrics\">"));
  EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(RoutePage("GET", "/metrics").contentType, "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(RoutePage("PUT", "/metrics").allow, "GET, HEAD");
}

}  // namespace
}  // namespace exporter
