#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "WireTrace.h"

namespace {

using soap::WireTrace;

void Feed(WireTrace& trace, curl_infotype type, std::string data) {
  WireTrace::OnDebug(nullptr, type, data.data(), data.size(), &trace);
}

// The trace with the time of each exchange, which varies, as "N".
std::string WithoutTimes(const std::string& text) {
  return std::regex_replace(text, std::regex("\\* took [0-9]+ ms"), "* took N ms");
}

TEST(WireTrace, RecordsHeadersLineByLineAndEachBodyOnLinesOfItsOwn) {
  WireTrace trace;
  trace.Enable(true);
  trace.Begin("POST http://127.0.0.1/soap");
  Feed(trace, CURLINFO_TEXT, "Connected to 127.0.0.1\n");
  Feed(trace, CURLINFO_HEADER_OUT, "POST /soap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  Feed(trace, CURLINFO_DATA_OUT, "<req");
  Feed(trace, CURLINFO_DATA_OUT, "uest/>");
  Feed(trace, CURLINFO_SSL_DATA_IN, "\x16\x03");
  Feed(trace, CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n");
  Feed(trace, CURLINFO_HEADER_IN, "Content-Length: 7\r\n");
  Feed(trace, CURLINFO_DATA_IN, "<answer>\n");
  trace.End(nullptr);
  EXPECT_EQ(WithoutTimes(trace.Text()),
            "* POST http://127.0.0.1/soap\n"
            "> POST /soap HTTP/1.1\n"
            "> Host: 127.0.0.1\n"
            "> \n"
            "<request/>\n"
            "< HTTP/1.1 200 OK\n"
            "< Content-Length: 7\n"
            "<answer>\n"
            "* took N ms\n");
}

// A URL's password and the credentials libcurl makes of it are secrets: the trace shows
// neither, and whatever else it records stays as it went.
TEST(WireTrace, MasksThePasswordOfTheUrlAndTheValueOfCredentials) {
  WireTrace trace;
  trace.Enable(true);
  trace.Begin("Connect http://alice:secret@[::1]:8801/soap");
  trace.End(nullptr);
  trace.Begin("POST https://alice:secret@host/a@b");
  Feed(trace, CURLINFO_HEADER_OUT,
       "POST /a@b HTTP/1.1\r\n"
       "Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
       "authorization:Bearer  token\r\n"
       "Proxy-Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
       "Authorization:\r\n"
       "X-Authorization: Basic kept\r\n"
       "Authorizations: kept\r\n\r\n");
  Feed(trace, CURLINFO_HEADER_IN, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n");
  trace.End(nullptr);
  trace.Begin("http://bob:pw@host/");
  trace.End(nullptr);
  EXPECT_EQ(WithoutTimes(trace.Text()),
            "* Connect http://alice:***@[::1]:8801/soap\n"
            "* took N ms\n"
            "* POST https://alice:***@host/a@b\n"
            "> POST /a@b HTTP/1.1\n"
            "> Authorization: Basic ***\n"
            "> authorization:Bearer ***\n"
            "> Proxy-Authorization: Basic ***\n"
            "> Authorization: ***\n"
            "> X-Authorization: Basic kept\n"
            "> Authorizations: kept\n"
            "> \n"
            "< HTTP/1.1 401 Unauthorized\n"
            "< WWW-Authenticate: Basic realm=\"x\"\n"
            "* took N ms\n"
            "* http://bob:***@host/\n"
            "* took N ms\n");
}

TEST(WireTrace, CutsEachBodyAtItsLimitAndNotesTheSizeOfALongerOne) {
  constexpr std::size_t kMax = WireTrace::kMaxBodyBytes;
  const struct {
    std::size_t bytes;
    std::size_t piece;  // the body is handed over in pieces of this size
  } rows[] = {{kMax - 1, kMax}, {kMax, 1000}, {kMax + 1, 1000}, {3 * kMax, kMax - 7}};
  for (const auto& row : rows) {
    WireTrace trace;
    trace.Enable(true);
    trace.Begin("x");
    const std::string out(row.bytes, 'o'), in(row.bytes + 5, 'i');
    for (std::size_t at = 0; at < out.size(); at += row.piece)
      Feed(trace, CURLINFO_DATA_OUT, out.substr(at, row.piece));
    for (std::size_t at = 0; at < in.size(); at += row.piece) Feed(trace, CURLINFO_DATA_IN, in.substr(at, row.piece));
    trace.End("Connection reset by peer");

    auto shown = [&](const std::string& body) {
      std::string text = body.substr(0, kMax) + "\n";
      if (body.size() > kMax)
        text += "[body of " + std::to_string(body.size()) + " bytes, the first " + std::to_string(kMax) + " shown]\n";
      return text;
    };
    EXPECT_EQ(WithoutTimes(trace.Text()), "* x\n" + shown(out) + shown(in) + "* took N ms: Connection reset by peer\n")
        << row.bytes << " bytes in pieces of " << row.piece;
  }
}

TEST(WireTrace, RecordsNothingWhileOffAndKeepsWhatItHasUntilCleared) {
  WireTrace trace;
  trace.Begin("not traced");
  Feed(trace, CURLINFO_HEADER_OUT, "POST / HTTP/1.1\r\n");
  trace.End("failed");
  EXPECT_EQ(trace.Text(), "");

  trace.Enable(true);
  trace.Begin("first");
  trace.End(nullptr);
  trace.Enable(false);
  trace.Begin("second");
  trace.End(nullptr);
  EXPECT_EQ(WithoutTimes(trace.Text()), "* first\n* took N ms\n");
  trace.Clear();
  EXPECT_EQ(trace.Text(), "");
}

}  // namespace
