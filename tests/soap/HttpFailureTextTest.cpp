// The reason of an answer with a status that is none: the status as given and what the body
// says, kept to one bounded line whatever the server sends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "HttpFailureText.h"

namespace {

using soap::HttpFailureText;
using soap::kMaxReasonBodyCharacters;

// The four values between name and reason go to HttpFailureText in this order. The name becomes
// part of the test's name, where GoogleTest takes only ASCII letters, digits and underscores.
struct Row {
  const char* name;
  std::string statusLine;
  // Given apart from the status line because that line can be missing or be another header: with
  // "Location: /x" and 302 the reason is "HTTP 302", without a phrase.
  long status;
  // May be empty, and then the body decides whether it is read as HTML. With text/plain a body
  // such as "a <b> c" keeps its angle brackets.
  std::string contentType;
  std::string body;
  std::string reason;
};
// GoogleTest finds this through the namespace of Row, so both must stay in the same one; without
// it a failing case is printed as the bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HttpFailureTextRows : public testing::TestWithParam<Row> {};

TEST_P(HttpFailureTextRows, NamesTheStatusAndWhatTheBodySays) {
  const Row& row = GetParam();
  EXPECT_EQ(HttpFailureText(row.statusLine, row.status, row.contentType, row.body), row.reason);
}

// Exactly as many characters as a reason takes from the body. Alone it comes back whole, even with
// a newline after it; with one "b" more, the "b" gives way to "...", which comes on top of the
// limit.
const std::string kLimit(kMaxReasonBodyCharacters, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rows, HttpFailureTextRows,
    testing::Values(
        Row{"PlainText", "HTTP/1.1 404 Not Found\r\n", 404, "text/plain", "not found: this device serves /soap\n",
            "HTTP 404 Not Found: not found: this device serves /soap"},
        Row{"FirstLineOnlyTrimmed", "HTTP/1.1 502 Bad Gateway\r\n", 502, "text/plain",
            "\r\n  \n\t upstream is down  \r\nsecond line\n", "HTTP 502 Bad Gateway: upstream is down"},
        Row{"NoBody", "HTTP/1.1 503 Service Unavailable\r\n", 503, "", "", "HTTP 503 Service Unavailable"},
        Row{"BlankBody", "HTTP/1.1 503 Service Unavailable\r\n", 503, "", " \r\n\r\n", "HTTP 503 Service Unavailable"},
        Row{"NoReasonPhrase", "HTTP/1.1 418\r\n", 418, "", "short", "HTTP 418: short"},
        Row{"NoStatusLine", "", 302, "", "", "HTTP 302"},
        Row{"NotAStatusLine", "Location: /x\r\n", 302, "", "", "HTTP 302"},
        Row{"ControlCharactersEscaped", "HTTP/1.1 400 Bad\x1b[31m Request\r\n", 400, "text/plain",
            "bad\x01value\tthere\x7f\n", "HTTP 400 Bad\\x1B[31m Request: bad\\x01value\\x09there\\x7F"},
        Row{"AtTheLimit", "HTTP/1.1 400 Bad Request\r\n", 400, "", kLimit + "\n", "HTTP 400 Bad Request: " + kLimit},
        Row{"OneOverTheLimit", "HTTP/1.1 400 Bad Request\r\n", 400, "", kLimit + "b",
            "HTTP 400 Bad Request: " + kLimit + "..."},
        // Characters are counted, not bytes, and none is split.
        Row{"Utf8AtTheLimit", "HTTP/1.1 400 Bad Request\r\n", 400, "",
            std::string(kMaxReasonBodyCharacters, 'x') + "\xC3\xA4",
            "HTTP 400 Bad Request: " + std::string(kMaxReasonBodyCharacters, 'x') + "..."},
        Row{"Utf8UnderTheLimit", "HTTP/1.1 400 Bad Request\r\n", 400, "",
            std::string(kMaxReasonBodyCharacters - 1, 'x') + "\xC3\xA4",
            "HTTP 400 Bad Request: " + std::string(kMaxReasonBodyCharacters - 1, 'x') + "\xC3\xA4"},
        // An error page says it in its body element, not in its first line of markup.
        Row{"HtmlPage", "HTTP/1.1 503 Service Unavailable\r\n", 503, "text/html; charset=utf-8",
            "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
            "<body><h1>Service Unavailable</h1><p>Back at\n  noon.</p></body></html>\n",
            "HTTP 503 Service Unavailable: Service Unavailable Back at noon."},
        Row{"HtmlWithoutType", "HTTP/1.1 404 Not Found\r\n", 404, "", "<html>Not Found</html>",
            "HTTP 404 Not Found: Not Found"},
        Row{"HtmlWithoutText", "HTTP/1.1 404 Not Found\r\n", 404, "TEXT/HTML", "<html/>", "HTTP 404 Not Found"},
        Row{"TextThatLooksLikeMarkup", "HTTP/1.1 400 Bad Request\r\n", 400, "text/plain", "a <b> c\n",
            "HTTP 400 Bad Request: a <b> c"}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Neither html nor body is closed here, so the text of the page ends only where the page ends.
TEST(HttpFailureText, AnEndlessPageGivesABoundedLine) {
  // 20u << 20 makes 20,971,520 characters of text, far more than a reason may hold.
  const std::string page = "<html><body>" + std::string(20u << 20, 'z');
  const std::string reason = HttpFailureText("HTTP/1.1 500 Internal Server Error\r\n", 500, "text/html", page);
  // The tags before the text do not count towards the limit: the full number of z follows the
  // status, then the dots.
  EXPECT_EQ(reason, "HTTP 500 Internal Server Error: " + std::string(kMaxReasonBodyCharacters, 'z') + "...");
}

}  // namespace
