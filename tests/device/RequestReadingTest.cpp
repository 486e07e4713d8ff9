// What the router gets to see of a parsed request: the three header fields it answers by,
// found whatever their case, the first one counting when a field comes twice.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "RequestReading.h"

namespace {

struct ViewRow {
  const char* name;
  std::string fields;  // header lines, each ending in CRLF
  std::string_view contentType;
  std::optional<std::string_view> soapAction;
  std::optional<std::string_view> origin;
};

class RequestView : public ::testing::TestWithParam<ViewRow> {};

TEST_P(RequestView, TakesTheFieldsTheRouterAnswersBy) {
  const ViewRow& row = GetParam();
  const std::string text = "POST /soap?x HTTP/1.1\r\nHost: h\r\n" + row.fields + "Content-Length: 4\r\n\r\nbody";
  device::RequestParser parser;
  device::PrepareParser(parser, 1024);
  boost::beast::error_code ec;
  // The parser takes the head in one call and the body in the next.
  std::string_view rest = text;
  for (int call = 0; call < 4 && !parser.is_done() && !ec; ++call)
    rest.remove_prefix(parser.put(boost::asio::buffer(rest.data(), rest.size()), ec));
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(parser.is_done());

  const device::HttpRequestView view = device::ViewOf(parser.get(), "http://127.0.0.1:1");
  EXPECT_EQ(view.method, "POST");
  EXPECT_EQ(view.target, "/soap?x");
  EXPECT_EQ(view.body, "body");
  EXPECT_EQ(view.localOrigin, "http://127.0.0.1:1");
  EXPECT_EQ(view.contentType, row.contentType);
  EXPECT_EQ(view.soapAction, row.soapAction);
  EXPECT_EQ(view.origin, row.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RequestView,
    ::testing::Values(ViewRow{"None", "", "", std::nullopt, std::nullopt},
                      ViewRow{"All", "Content-Type: text/xml\r\nSOAPAction: \"urn:a\"\r\nOrigin: http://o\r\n",
                              "text/xml", "\"urn:a\"", "http://o"},
                      ViewRow{"AnyCase", "content-TYPE: a/b\r\nsoapaction: x\r\nORIGIN: http://p\r\n", "a/b", "x",
                              "http://p"},
                      ViewRow{"EmptyValuesArePresent", "Content-Type:\r\nSOAPAction:\r\nOrigin:\r\n", "", "", ""},
                      ViewRow{"TheFirstOfTwoCounts",
                              "SOAPAction: first\r\nContent-Type: a/1\r\nOrigin: http://1\r\nSOAPAction: second\r\n"
                              "Content-Type: a/2\r\nOrigin: http://2\r\n",
                              "a/1", "first", "http://1"},
                      ViewRow{"OtherFieldsAreLeftOut", "X-SOAPAction: no\r\nSOAPActions: no\r\nAccept: */*\r\n", "",
                              std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<ViewRow>& row) { return row.param.name; });

}  // namespace
