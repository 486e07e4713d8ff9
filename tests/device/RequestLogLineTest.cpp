// The request log line: its fields in their order, what stands in for a missing one, and the
// client's method and target made harmless; and the timestamp in front of every line.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "RequestLogLine.h"
#include "ServerLog.h"

namespace {

using device::RequestLogLine;

// Gives the rows one complete line to start from. Each row changes only the fields it is about, so
// a wrong text points at those fields.
RequestLogLine Answered() {
  RequestLogLine line;
  line.peer = "127.0.0.1:50312";
  line.connection = 7;
  line.requestLine = RequestLogLine::RequestLine{"POST", "/soap"};
  line.operation = "Read";
  line.status = "200";
  // Prints as 1.500 ms. The last row assigns a double count of milliseconds to the same field,
  // which compiles only because the field itself counts in floating point.
  line.duration = std::chrono::microseconds(1500);
  return line;
}

struct LineRow {
  const char* name;
  RequestLogLine line;
  std::string text;
};
void PrintTo(const LineRow& row, std::ostream* os) { *os << row.name; }

// change is a plain function pointer, so a row's lambda can capture nothing. It works on a copy
// built here, and a lambda can use kLongTarget because that lives at namespace scope.
LineRow Row(const char* name, void (*change)(RequestLogLine&), std::string text) {
  RequestLogLine line = Answered();
  change(line);
  return {name, line, std::move(text)};
}

class RequestLogLineText : public testing::TestWithParam<LineRow> {};

TEST_P(RequestLogLineText, FieldsInOrder) { EXPECT_EQ(GetParam().line.Text("T"), GetParam().text); }

// With the slash it is 251 bytes, past the 200 that the row for cut fields expects to survive.
const std::string kLongTarget = "/" + std::string(250, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, RequestLogLineText,
    testing::Values(
        Row(
            "answered", [](RequestLogLine&) {}, "T 127.0.0.1:50312 #7 POST /soap Read 200 1.500 ms"),
        Row(
            "with a note", [](RequestLogLine& line) { line.note = "played: fault"; },
            "T 127.0.0.1:50312 #7 POST /soap Read 200 1.500 ms played: fault"),
        Row(
            "with the address", [](RequestLogLine& line) { line.address = "127.0.0.1.1.1 801 16416+3 81"; },
            "T 127.0.0.1:50312 #7 POST /soap Read 200 127.0.0.1.1.1 801 16416+3 81 1.500 ms"),
        Row(
            "no operation", [](RequestLogLine& line) { line.operation = ""; },
            "T 127.0.0.1:50312 #7 POST /soap - 200 1.500 ms"),
        Row(
            "no head read",
            [](RequestLogLine& line) {
              // Without a request line the method and the target each print as a dash. The empty
              // operation adds the third, and the status, which already holds a dash, is the
              // fourth.
              line.requestLine.reset();
              line.operation = "";
              line.status = "-";
              line.note = "dropped: no complete request within 10000 ms";
            },
            "T 127.0.0.1:50312 #7 - - - - 1.500 ms dropped: no complete request within 10000 ms"),
        Row(
            "control bytes in method and target",
            [](RequestLogLine& line) {
              // Each control byte gives one question mark, with CR and LF counted apart, so the
              // pair leaves two.
              line.requestLine = RequestLogLine::RequestLine{"GE\nT", "/a\r\nb\x7f"};
            },
            "T 127.0.0.1:50312 #7 GE?T /a??b? Read 200 1.500 ms"),
        Row(
            "method and target cut",
            [](RequestLogLine& line) {
              // The 26 letters keep their first 16, A to P, before the three dots.
              line.requestLine = RequestLogLine::RequestLine{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", kLongTarget};
            },
            "T 127.0.0.1:50312 #7 ABCDEFGHIJKLMNOP... " + kLongTarget.substr(0, 200) + "... Read 200 1.500 ms"),
        Row(
            "duration rounded to the microsecond",
            [](RequestLogLine& line) { line.duration = std::chrono::duration<double, std::milli>(12.34567); },
            "T 127.0.0.1:50312 #7 POST /soap Read 200 12.346 ms")));

TEST(LogAddress, NetIdPortGroupPlusOffsetAndBytes) {
  EXPECT_EQ(device::LogAddress("127.0.0.1.1.1", 801, 16416, 3, 81), "127.0.0.1.1.1 801 16416+3 81");
  // The largest 32-bit values print in full, and the offset is not added to the group. An empty
  // netId leaves its separator behind as a leading space.
  EXPECT_EQ(device::LogAddress("", 4294967295u, 0, 4294967295u, 0), " 4294967295 0+4294967295 0");
}

TEST(LogAddress, NetIdCannotSplitOrBreakTheLine) {
  // Printable ASCII stays; the field separator, the escape itself, line ends and bytes past
  // ASCII are escaped, so the netId is one field whatever the client sent.
  EXPECT_EQ(device::LogAddress("a b\\c\nd\r\t\x7f\x80\xff~!", 1, 2, 3, 4),
            "a\\x20b\\x5Cc\\x0Ad\\x0D\\x09\\x7F\\x80\\xFF~! 1 2+3 4");
  // The length is given because the literal would otherwise end at its NUL byte.
  EXPECT_EQ(device::LogAddress(std::string_view("\0z", 2), 1, 2, 3, 4), "\\x00z 1 2+3 4");
}

TEST(LogTimestamp, UtcToTheMillisecond) {
  using namespace std::chrono;
  const sys_days day = year{2026} / January / 31;
  EXPECT_EQ(device::LogTimestamp(day + hours(23) + minutes(59) + seconds(58) + milliseconds(7)),
            "2026-01-31T23:59:58.007Z");
  EXPECT_EQ(device::LogTimestamp(sys_days{year{1999} / December / 1}), "1999-12-01T00:00:00.000Z");
}

}  // namespace
