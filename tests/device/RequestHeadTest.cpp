// The head checks that run before a request's body is read: framing the device cannot read
// one way only is refused, and the connection with it.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RequestHead.h"

namespace {

using device::CheckRequestHead;
using device::RequestHead;

// One head and the verdict expected for it. inReason is only a part of the refusal's text, so the
// wording around it may change.
struct HeadRow {
  const char* name;
  RequestHead head;
  unsigned status;  // 0: accepted
  std::string inReason;
};
// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const HeadRow& row, std::ostream* os) { *os << row.name; }

// Starts from a head that passes, a POST with one host, so that a row differs from it only in what
// it tests. Versions are written as 11 for HTTP/1.1 and 10 for HTTP/1.0. The head keeps views, so
// the strings passed in must outlive it; the rows pass literals.
RequestHead Head(std::vector<std::string_view> transferEncodings, std::size_t contentLengths = 0,
                 unsigned version = 11) {
  RequestHead head;
  head.method = "POST";
  head.target = "/soap";
  head.version = version;
  head.hosts = {"127.0.0.1:8801"};
  head.transferEncodings = std::move(transferEncodings);
  head.contentLengths = contentLengths;
  return head;
}

RequestHead WithHosts(std::vector<std::string_view> hosts, unsigned version = 11) {
  // One Content-Length and no Transfer-Encoding is accepted framing, which leaves the hosts as the
  // only possible cause of a refusal.
  RequestHead head = Head({}, 1, version);
  head.hosts = std::move(hosts);
  return head;
}

RequestHead WithTarget(const std::string& target) {
  // A deque, because push_back leaves its existing elements in place. A vector would move its
  // strings when it grows, and the views held by earlier rows would dangle.
  static std::deque<std::string> targets;  // the views outlive the rows
  targets.push_back(target);
  RequestHead head = Head({}, 1);
  head.target = targets.back();
  return head;
}

class RequestHeadChecks : public testing::TestWithParam<HeadRow> {};

TEST_P(RequestHeadChecks, AcceptOrRefuseWithAReason) {
  const HeadRow& row = GetParam();
  const std::optional<device::Refusal> refusal = CheckRequestHead(row.head);
  if (row.status == 0) {
    EXPECT_FALSE(refusal) << refusal->status << " " << refusal->reason;
    // Leaves before the checks below, which read a refusal that an accepted head does not have.
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, row.status) << refusal->reason;
  EXPECT_NE(refusal->reason.find(row.inReason), std::string::npos) << refusal->reason;
  EXPECT_EQ(refusal->reason.find('\n'), std::string::npos) << "one line: " << refusal->reason;
}

// An unknown coding gets 501 and a malformed or ambiguous head 400. Where both apply the 400 wins,
// as for "xchunked" with a Content-Length. The slash counts towards the target's limit: a slash
// and 8191 letters make 8192 bytes and pass, while one letter more is refused with 414.
INSTANTIATE_TEST_SUITE_P(
    Rows, RequestHeadChecks,
    testing::Values(HeadRow{"ContentLengthAlone", Head({}, 1), 0, ""}, HeadRow{"NoBodyAtAll", Head({}), 0, ""},
                    HeadRow{"Chunked", Head({"chunked"}), 0, ""},
                    HeadRow{"ChunkedInAnyCase", Head({"  ChUnKeD "}), 0, ""},
                    HeadRow{"ChunkedWithEmptyListElements", Head({", chunked ,"}), 0, ""},
                    HeadRow{"UnknownCoding", Head({"xchunked"}), 501, "\"xchunked\" not implemented"},
                    HeadRow{"Identity", Head({"identity"}), 501, "\"identity\""},
                    HeadRow{"GzipUnderChunked", Head({"gzip, chunked"}), 501, "\"gzip\""},
                    HeadRow{"GzipUnderChunkedInTwoFields", Head({"gzip", "chunked"}), 501, "\"gzip\""},
                    HeadRow{"ChunkedNotLast", Head({"chunked, gzip"}), 400, "chunked must be the last"},
                    HeadRow{"ChunkedTwice", Head({"chunked", "chunked"}), 400, "only once"},
                    HeadRow{"ChunkedWithAParameter", Head({"chunked;q=1"}), 400, "no parameters"},
                    HeadRow{"EmptyTransferEncoding", Head({""}), 400, "empty Transfer-Encoding"},
                    HeadRow{"OnlyCommas", Head({" , ,"}), 400, "empty Transfer-Encoding"},
                    HeadRow{"NotAToken", Head({"chun\"ked"}), 400, "malformed Transfer-Encoding"},
                    HeadRow{"ChunkedAndContentLength", Head({"chunked"}, 1), 400,
                            "both Content-Length and Transfer-Encoding"},
                    HeadRow{"UnknownCodingAndContentLength", Head({"xchunked"}, 1), 400, "both Content-Length"},
                    HeadRow{"TransferEncodingInHttp10", Head({"chunked"}, 0, 10), 400, "HTTP/1.0"},
                    HeadRow{"Http11WithoutHost", WithHosts({}), 400, "needs a Host header"},
                    HeadRow{"Http11WithTwoHosts", WithHosts({"a", "b"}), 400, "more than one Host"},
                    HeadRow{"Http11WithTwoEqualHosts", WithHosts({"a", "a"}), 400, "more than one Host"},
                    HeadRow{"Http10WithoutHost", WithHosts({}, 10), 0, ""},
                    HeadRow{"Http10WithTwoHosts", WithHosts({"a", "b"}, 10), 400, "more than one Host"},
                    HeadRow{"TargetAtTheLimit", WithTarget("/" + std::string(device::kTargetLimit - 1, 'x')), 0, ""},
                    HeadRow{"TargetOverTheLimit", WithTarget("/" + std::string(device::kTargetLimit, 'x')), 414,
                            "request target over 8192 bytes"}),
    [](const testing::TestParamInfo<HeadRow>& row) { return std::string(row.param.name); });

// The result is the number of bytes to skip before the request line. A lone "\r" gives no number
// yet, as the next byte may complete the empty line; in "\rX" it does not, so nothing is skipped.
TEST(EmptyLineBeforeTest, DropsOneEmptyLineAndWaitsOnALoneCarriageReturn) {
  EXPECT_EQ(device::EmptyLineBefore("\r\nGET / HTTP/1.1\r\n"), 2u);
  EXPECT_EQ(device::EmptyLineBefore("\nGET / HTTP/1.1\r\n"), 1u);
  EXPECT_EQ(device::EmptyLineBefore("\r\n\r\nGET"), 2u);  // one line only: the second is the parser's to refuse
  EXPECT_EQ(device::EmptyLineBefore("\r"), device::kNeedMoreBytes);
  EXPECT_EQ(device::EmptyLineBefore("\rX"), 0u);
  EXPECT_EQ(device::EmptyLineBefore("GET / HTTP/1.1\r\n"), 0u);
  EXPECT_EQ(device::EmptyLineBefore(""), 0u);
}

}  // namespace
