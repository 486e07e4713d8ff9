// The answer's bytes as the session writes them, held equal to what Beast's serializer writes
// for the message ResponseFor builds from the same reply: every status the router answers
// with, both HTTP versions, kept alive or not, HEAD or not.
#include <gtest/gtest.h>

#include <boost/beast/http/write.hpp>
#include <sstream>
#include <string>

#include "HttpMessages.h"
#include "ResponseHead.h"

namespace {

using device::HttpReply;

struct Case {
  unsigned status;
  const char* contentType;
  std::string body;
  std::string allow;
};

// Streaming the message runs Beast's own serializer, which makes its output the reference.
std::string BeastBytes(const HttpReply& reply, unsigned version, bool keepAlive, bool headOnly) {
  std::ostringstream out;
  out << device::ResponseFor(reply, version, keepAlive, headOnly, "quendal-device/9.8.7.6");
  return out.str();
}

// The text already in the string must survive, which shows that the head is appended and not
// assigned. AppendResponseHead is not told about HEAD: the only difference is whether the body
// follows, so one and the same head has to match Beast's in both cases.
std::string OurBytes(const HttpReply& reply, unsigned version, bool keepAlive, bool headOnly) {
  std::string out = "left before ";
  device::AppendResponseHead(out, reply, version, keepAlive, "quendal-device/9.8.7.6");
  if (!headOnly) out += reply.body;
  return out;
}

TEST(ResponseHeadTest, WritesTheBytesOfBeastsSerializerForEveryKindOfAnswer) {
  // The 70000-byte and the empty body test the two ends of the length, and 405 is the one row with
  // an allow value.
  const Case cases[] = {
      {200, "text/xml; charset=\"utf-8\"", "<soap:Envelope/>", ""},
      {200, "text/xml; charset=utf-8", std::string(70000, 'w'), ""},
      {400, "text/plain; charset=utf-8", "bad request: no\n", ""},
      {403, "text/plain; charset=utf-8", "forbidden\n", ""},
      {404, "text/plain; charset=utf-8", "not found\n", ""},
      {405, "text/plain; charset=utf-8", "method not allowed\n", "GET, HEAD, POST"},
      {413, "text/plain; charset=utf-8", "too large\n", ""},
      {414, "text/plain; charset=utf-8", "too long\n", ""},
      {415, "text/plain; charset=utf-8", "unsupported\n", ""},
      {431, "text/plain; charset=utf-8", "header too large\n", ""},
      {500, "text/xml; charset=\"utf-8\"", "<fault/>", ""},
      {503, "text/html; charset=utf-8", "<html></html>", ""},
      {200, "text/plain; charset=utf-8", "", ""},
  };
  for (const Case& c : cases) {
    HttpReply reply = HttpReply::Of(c.status, c.contentType, c.body);
    reply.allow = c.allow;
    // Beast writes the HTTP version as major times ten plus minor, so these are 1.0 and 1.1. The
    // three loops make eight combinations for each of the 13 answers, 104 comparisons in all.
    for (unsigned version : {10u, 11u}) {
      for (bool keepAlive : {false, true}) {
        for (bool headOnly : {false, true}) {
          // Names the combination when a comparison fails; the body goes in by size, as one of
          // them is 70000 bytes long.
          SCOPED_TRACE(testing::Message() << c.status << " HTTP " << version << " keepAlive " << keepAlive
                                          << " headOnly " << headOnly << " body " << c.body.size());
          EXPECT_EQ(OurBytes(reply, version, keepAlive, headOnly),
                    "left before " + BeastBytes(reply, version, keepAlive, headOnly));
        }
      }
    }
  }
}

}  // namespace
