/*
 * Checks the typed readers and writers that convert booleans, integers and strings to and from the
 * bytes carried by the raw Read and Write. Writer tests decode the pData element found in the log,
 * and reader tests place encoded bytes in the world's result text before the call. The conversions
 * have rules of their own about byte order, padding, cutting and range, while a failing status of
 * the raw call is passed on and leaves the result untouched. The last test covers the separate
 * conversion of a hexadecimal digit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Base64.h"
#include "ClientFixture.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;
using namespace std::string_literals;

class TypedAccess : public ClientTest {
 protected:
  // The bytes of the pData element of the last Write.
  std::string SentBytes() const {
    // The first pData in the log is taken, so the log has to hold a single Write. If there is
    // none, the expectation fails and an empty string is decoded.
    std::optional<std::string> text = ElementText(m_world.log, "pData");
    EXPECT_TRUE(text.has_value());
    return client::Base64Decode(text.value_or(""));
  }
  // The response of the next Read delivers these bytes.
  void Answer(const std::string& bytes) { m_world.resultText = client::Base64Encode(bytes); }
};

// The value travels as a character: '1' is byte 0x31, "MQ==" in Base64, and '0' is 0x30, "MA==". A
// longer field is filled up with zero bytes, so three bytes are 31 00 00.
TEST_F(TypedAccess, WriteBoolSendsTheCharacterThenZeroBytes) {
  struct Row {
    bool value;
    ULONG cbLen;
    std::string text;
  } rows[] = {{true, 1, "MQ=="}, {false, 1, "MA=="}, {true, 3, client::Base64Encode("1\0\0"s)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Connected();
    ASSERT_THAT(m_client->WriteBool(kNetId.c_str(), 801, 16416, 0, row.cbLen, row.value), IsStatus(S_OK));
    EXPECT_EQ(ElementText(m_world.log, "pData"), row.text);
    EXPECT_EQ(ElementText(m_world.log, "indexOffset"), "0");
  }
}

// 258 is 0x0102 and goes out as 02 01; 308 is 0x0134 and goes out as 34 01. A field wider than the
// four bytes of a LONG gets zero bytes at its end, as 0x1234 in six bytes shows.
TEST_F(TypedAccess, WriteIntSendsTheValueLowByteFirst) {
  struct Row {
    LONG value;
    ULONG cbLen;
    std::string bytes;
  } rows[] = {
      {258, 2, "\x02\x01"},          {5, 2, "\x05\x00"s},         {0, 2, "\x00\x00"s},
      {65535, 2, "\xFF\xFF"},        {308, 2, "\x34\x01"},        {255, 1, "\xFF"},
      {0x123456, 3, "\x56\x34\x12"}, {-2, 4, "\xFE\xFF\xFF\xFF"}, {0x1234, 6, "\x34\x12\x00\x00\x00\x00"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    Connected();
    ASSERT_THAT(m_client->WriteInt(kNetId.c_str(), 801, 16416, 1, row.cbLen, row.value), IsStatus(S_OK));
    EXPECT_EQ(SentBytes(), row.bytes);
  }
}

// A value whose bytes do not fit would arrive as another value (65536 as 4096): refused
// before any component is called.
TEST_F(TypedAccess, WriteIntRefusesAValueTheFieldCannotHold) {
  // The limits are those of an unsigned field: 255 for one byte, 65535 for two, 0xFFFFFF for
  // three. A negative value is therefore refused in two bytes, and a field of no bytes cannot even
  // hold 0.
  struct Row {
    LONG value;
    ULONG cbLen;
  } rows[] = {{65536, 2}, {-1, 2}, {-2, 2}, {INT_MIN, 2}, {INT_MAX, 2}, {256, 1}, {0, 0}, {0x1000000, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " in " + std::to_string(row.cbLen));
    Connected();
    EXPECT_THAT(m_client->WriteInt(kNetId.c_str(), 801, 16416, 1, row.cbLen, row.value), IsStatus(E_INVALIDARG));
    EXPECT_TRUE(m_world.log.empty());
  }
}

// A shorter text is filled up with zeros and a longer one is cut, so "abc" gets 78 zeros and 100
// characters become 81. A text that fills the field is sent without a closing zero.
TEST_F(TypedAccess, WriteStringSendsAFieldOfCbLenBytes) {
  struct Row {
    CString value;
    std::string bytes;
  } rows[] = {
      {"abc", "abc" + std::string(78, '\0')},
      {"", std::string(81, '\0')},
      {CString(std::string(100, 'x')), std::string(81, 'x')},
      {CString(std::string(81, 'y')), std::string(81, 'y')},
      {CString("ab\0cd"s), "ab" + std::string(79, '\0')},  // the text ends at its first zero
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.Str());
    Connected();
    ASSERT_THAT(m_client->WriteString(kNetId.c_str(), 801, 16416, 3, 81, row.value), IsStatus(S_OK));
    EXPECT_EQ(SentBytes(), row.bytes);
  }
}

// The byte must be the character '1' (0x31); a numeric 1 (0x01) reads as false.
TEST_F(TypedAccess, ReadBoolIsTrueOnlyForTheCharacterOne) {
  struct Row {
    std::string bytes;
    bool value;
  } rows[] = {{"\x31", true}, {"\x30", false}, {"\x01", false}, {"\x00"s, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.bytes[0]));
    Connected();
    Answer(row.bytes);
    // Starts as the opposite of the expected value, so a result that was never written fails the
    // test.
    bool value = !row.value;
    ASSERT_THAT(m_client->ReadBool(kNetId.c_str(), 801, 16416, 0, 1, &value), IsStatus(S_OK));
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(ElementText(m_world.log, "cbLen"), "1");
  }
}

// 05 02 gives 5 + 2 * 256 = 517. 00 80 gives 32768 and not -32768, because the two bytes are
// combined as an unsigned number.
TEST_F(TypedAccess, ReadIntComposesTheTwoBytesLowByteFirstAndNeverNegative) {
  struct Row {
    std::string bytes;
    LONG value;
  } rows[] = {
      {"\x05\x02", 517}, {"\x34\x01", 308},   {"\x05\x00"s, 5},
      {"\x00\x00"s, 0},  {"\xFF\xFF", 65535}, {"\x00\x80"s, 32768},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    Connected();
    Answer(row.bytes);
    // No two-byte value can give -1, so an unwritten result is noticed.
    LONG value = -1;
    ASSERT_THAT(m_client->ReadInt(kNetId.c_str(), 801, 16416, 1, 2, &value), IsStatus(S_OK));
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(ElementText(m_world.log, "indexOffset"), "1");
    EXPECT_EQ(ElementText(m_world.log, "cbLen"), "2");
  }
}

// The delivered count limits the text when there is no zero in it: 81 bytes of 'z' give 81
// characters and ten bytes of 'k' give ten.
TEST_F(TypedAccess, ReadStringTakesTheDeliveredBytesUpToTheFirstZero) {
  struct Row {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"hello" + std::string(76, '\0'), "hello"},
      {std::string(81, 'z'), std::string(81, 'z')},
      {"\0abc"s + std::string(77, 'q'), ""},
      {std::string(10, 'k'), std::string(10, 'k')},  // a short delivery
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Connected();
    Answer(row.bytes);
    // An empty delivery is a success and has to replace this text with an empty one.
    CString value("unchanged");
    ASSERT_THAT(m_client->ReadString(kNetId.c_str(), 801, 16416, 3, 81, &value), IsStatus(S_OK));
    EXPECT_EQ(value.Str(), row.text);
  }
}

// A failing Read leaves the result as it was and its status comes back unchanged; a Read that
// delivers fewer bytes than a Boolean (1) or an integer (2) needs is refused the same way.
TEST_F(TypedAccess, AFailedOrShortReadLeavesTheResultAlone) {
  const std::optional<HRESULT> kSkip;  // the row does not apply to that operation
  struct Row {
    const char* name;
    // Null when the answer alone makes the case.
    void (*shape)(FakeWorld&);
    std::string answer;
    // The status expected from each reader. A string has no minimum length, so its column is
    // skipped for the short answers, and one byte is enough for a Boolean.
    std::optional<HRESULT> boolStatus, intStatus, stringStatus;
  } rows[] = {
      {"fault", [](FakeWorld& w) { w.fault = true; }, "1", E_SERVICE_FAULT, E_SERVICE_FAULT, E_SERVICE_FAULT},
      {"exchange fails", [](FakeWorld& w) { w.failAt = "connector.EndMessage"; }, "1", E_REQUEST_FAILED,
       E_REQUEST_FAILED, E_REQUEST_FAILED},
      {"no result node", [](FakeWorld& w) { w.resultText.reset(); }, "", E_RESPONSE_FAILED, E_RESPONSE_FAILED,
       E_RESPONSE_FAILED},
      {"too many bytes", nullptr, std::string(82, '1'), E_FAIL, E_FAIL, E_FAIL},
      {"no bytes", nullptr, "", E_FAIL, E_FAIL, kSkip},
      {"one byte", nullptr, "1", kSkip, E_FAIL, kSkip},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The starting values differ from what a successful read would give: the answer "1", for
    // instance, would turn the Boolean true.
    bool boolean = false;
    LONG integer = 12345;
    CString text("unchanged");
    // Prepares a new exchange for each reader. The shape runs after Answer because one row removes
    // the result text that Answer sets.
    auto reply = [&] {
      Connected();
      Answer(row.answer);
      if (row.shape) row.shape(m_world);
    };
    if (row.boolStatus) {
      reply();
      EXPECT_THAT(m_client->ReadBool(kNetId.c_str(), 801, 16416, 0, 1, &boolean), IsStatus(*row.boolStatus));
    }
    if (row.intStatus) {
      reply();
      EXPECT_THAT(m_client->ReadInt(kNetId.c_str(), 801, 16416, 1, 2, &integer), IsStatus(*row.intStatus));
    }
    if (row.stringStatus) {
      reply();
      EXPECT_THAT(m_client->ReadString(kNetId.c_str(), 801, 16416, 3, 81, &text), IsStatus(*row.stringStatus));
    }
    EXPECT_FALSE(boolean);
    EXPECT_EQ(integer, 12345);
    EXPECT_EQ(text.Str(), "unchanged");
  }
}

// A failing Write status comes back from the typed writers unchanged.
TEST_F(TypedAccess, TypedWritersReturnTheWriteStatus) {
  for (int op = 0; op < 3; ++op) {
    SCOPED_TRACE(op);
    Connected();
    m_world.fault = true;
    // The arguments are valid for each writer, so the E_FAIL can only come from the fault reported
    // by Write and not from a check of the writer's own.
    HRESULT hr = op == 0   ? m_client->WriteBool(kNetId.c_str(), 801, 16416, 0, 1, true)
                 : op == 1 ? m_client->WriteInt(kNetId.c_str(), 801, 16416, 1, 2, 7)
                           : m_client->WriteString(kNetId.c_str(), 801, 16416, 3, 81, "abc");
    EXPECT_THAT(hr, IsStatus(E_FAIL));
  }
}

// A letter counts from 10 in either case, so 'c' and 'C' are 12. The rejected characters include
// the direct neighbours of the valid ranges, such as '/', ':', '@' and 'G'; they give 0, which a
// caller cannot tell from the digit '0'.
TEST_F(TypedAccess, HexDigitValue) {
  Connected();
  const struct {
    char digit;
    int value;
  } rows[] = {{'7', 7},  {'c', 12}, {'C', 12}, {'g', 0}, {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
              {'F', 15}, {'G', 0},  {'/', 0},  {':', 0}, {'@', 0}, {'`', 0}, {' ', 0},  {'\0', 0}, {'\xFF', 0}};
  for (const auto& row : rows) EXPECT_EQ(m_client->HexDigitValue(row.digit), row.value) << row.digit;
}

}  // namespace
