// The shortcut for the requests our client sends against the full reading of the same body:
// what it takes must be answered exactly as the full reading answers it, and everything a
// byte away from its one shape must be left to the full reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "CanonicalRequest.h"
#include "DeviceMemory.h"
#include "SoapHandler.h"
#include "SoapRequests.h"
#include "WireBase64.h"

namespace {

using namespace devicetest;
using device::CanonicalRequest;
using device::DeviceMemory;
using device::EncodeBase64;
using device::kMaxNetIdLength;
using device::MatchCanonicalRequest;
using device::MemoryLayout;
using device::SoapHandler;
using device::SoapReply;

// Sends the same SOAP body through two handlers, one that may take the shortcut and one that is
// told not to, and requires equal replies and equal memories. MatchCanonicalRequest is also called
// directly, to see whether the shortcut takes a body and what it reads from it. One table lists
// bodies that must match, with the expected parameters, and another lists bodies that must not.
// Most variants are made by Edited, which changes a single piece of a well-formed request. Two
// further tests cover an action that contradicts the operation and one-byte edits at each
// position.
const std::string kMax = "4294967295";
// 81 bytes divide evenly by 3, so this is 108 characters without padding.
const std::string kBase64Of81 = EncodeBase64(std::string(81, 'q'));

// One memory for each way of reading a request; both start alike, so after the same request
// they must still be alike.
class CanonicalRequestTest : public testing::Test {
 protected:
  // The rows rely on this layout: ports 0, 801 and 4294967295 exist, and port 7 is the unknown
  // one. Offset 255 with two bytes of data would end at 257, past the 256 given here, while a read
  // of 256 bytes from offset 0 just fits.
  static MemoryLayout Layout() { return MemoryLayout{{0, 801, 4294967295u}, 256, 8}; }
  CanonicalRequestTest()
      : m_shortMemory(Layout()),
        m_fullMemory(Layout()),
        m_short(m_shortMemory, kNamespaceBase),
        m_full(m_fullMemory, kNamespaceBase) {}

  // Handles body both ways and fails the test unless the two answers and memories agree.
  void ExpectSameAnswer(const std::string& body, const std::string& action, const std::string& name) {
    // Each handler works on its own memory, so a Write handled by one cannot hide a missing or
    // different Write by the other.
    const SoapReply viaShortcut = m_short.Handle(body, action);
    const SoapReply viaFullReading = m_full.HandleWithoutShortcut(body, action);
    EXPECT_EQ(viaShortcut.status, viaFullReading.status) << name;
    EXPECT_EQ(viaShortcut.body, viaFullReading.body) << name;
    EXPECT_EQ(viaShortcut.operation, viaFullReading.operation) << name;
    EXPECT_EQ(viaShortcut.address.Text(), viaFullReading.address.Text()) << name;
    // The reply to a Write need not show where its bytes went, so the memories are compared as
    // well. They keep their contents between calls within one test, and an earlier difference
    // would show up again here.
    EXPECT_TRUE(m_shortMemory.Snapshot() == m_fullMemory.Snapshot()) << name;
  }

  // The memories stand before the handlers because members are constructed in the order of
  // declaration and the handlers are constructed from them. Keep this order when adding members.
  DeviceMemory m_shortMemory;
  DeviceMemory m_fullMemory;
  SoapHandler m_short;
  SoapHandler m_full;
};

// body with its one occurrence of from replaced; a row whose from is not there once throws.
std::string Edited(std::string body, const std::string& from, const std::string& to) {
  const auto at = body.find(from);
  // The second search starts one byte after the first hit, so even an overlapping repeat counts.
  // Without this check, a row whose piece is gone would test the unedited request, and one whose
  // piece occurs twice would change a place chosen by accident.
  if (at == std::string::npos || body.find(from, at + 1) != std::string::npos) {
    throw std::logic_error("test row edits a piece that is not in the request once: " + from);
  }
  // body was taken by value, so the caller's request stays as it was and can be edited again for
  // the next row.
  return body.replace(at, from.size(), to);
}

// A Write's netId the way a Read's is written, without the namespace argument.
std::string PlainNetIdWrite(const std::string& netId, const std::string& base64) {
  // Works because the attribute occurs once in a Write body; Edited throws if another element
  // starts to carry it.
  return Edited(WriteBody(netId, "801", "1", "2", base64), " xmlns=\"xsd:string\"", "");
}

// Rows are filled in by position, so the order of the fields matters. A Read row expects empty
// data, and a Write row expects a count of 0, since a Write carries no cbLen.
struct MatchCase {
  const char* name;
  std::string body;
  std::string action;
  // What the shortcut must read from it.
  bool isRead;
  std::string netId;
  std::uint32_t port, indexGroup, indexOffset, count;
  // The decoded bytes, not the base64 text: QUI= in the body is AB here.
  std::string data;
};
// GoogleTest finds this by argument-dependent look-up and prints the row's name in place of a dump
// of the struct's bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture for each row, so both memories start empty and a row sees
// nothing stored by another.
class CanonicalMatchTest : public CanonicalRequestTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(CanonicalMatchTest, ReadsTheParametersAndAnswersAsTheFullReading) {
  const MatchCase& c = GetParam();
  const std::optional<CanonicalRequest> match = MatchCanonicalRequest(c.body);
  // Stops the row here when there is no match, since the lines below dereference the optional.
  ASSERT_TRUE(match.has_value()) << c.body;
  EXPECT_EQ(match->isRead, c.isRead);
  EXPECT_EQ(match->parameters.netId, c.netId);
  EXPECT_EQ(match->parameters.port, c.port);
  EXPECT_EQ(match->parameters.indexGroup, c.indexGroup);
  EXPECT_EQ(match->parameters.indexOffset, c.indexOffset);
  EXPECT_EQ(match->parameters.count, c.count);
  EXPECT_EQ(match->parameters.data, c.data);
  ExpectSameAnswer(c.body, c.action, c.name);
  // What a Write stored reads back through the shortcut as well.
  if (!c.isRead && m_fullMemory.Snapshot().size() == 1) {
    // Reached when the Write left a single entry in the memory. The count is the size of the
    // decoded data, so the 108 characters of the first Write row are read back as 81 bytes.
    ExpectSameAnswer(ReadBody(c.netId, std::to_string(c.port), std::to_string(c.indexGroup),
                              std::to_string(c.indexOffset), std::to_string(c.data.size())),
                     kReadAction, std::string(c.name) + ", read back");
  }
}

// The limit is inclusive: this length matches, and the rows with one byte more are in the table of
// misses.
const std::string kLongestNetId(kMaxNetIdLength, 'n');
// Every byte a netId may hold, the bounds of the class among them.
const std::string kNetIdBytes = "!\"#$%'()*+,-./09:;=?@AZ[\\]^_`az{|}~";

// A match says that the shape is right, not that the request will succeed. An unknown port, a
// write past the end and a count of 1048577, one over 2^20, are still read here, and refusing them
// is left to the handler. The action plays no part either, as MatchCanonicalRequest is given just
// the body. Leading zeros are accepted up to ten digits, so 0000000801 is read as 801. The row
// with all base64 characters holds 68 of them, which decode to 48 + 1 = 49 bytes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CanonicalMatchTest,
    testing::Values(
        MatchCase{"ReadAsTheClientWritesIt", ReadBody("127.0.0.1.1.1", "801", "16", "3", "81"), kReadAction, true,
                  "127.0.0.1.1.1", 801, 16, 3, 81, ""},
        MatchCase{"WriteAsTheClientWritesIt", WriteBody("127.0.0.1.1.1", "801", "16", "3", kBase64Of81), kWriteAction,
                  false, "127.0.0.1.1.1", 801, 16, 3, 0, std::string(81, 'q')},
        MatchCase{"ReadWithoutAction", ReadBody("n", "801", "1", "2", "3"), "", true, "n", 801, 1, 2, 3, ""},
        MatchCase{"ReadWithAnotherAction", ReadBody("n", "801", "1", "2", "3"), "\"urn:other\"", true, "n", 801, 1, 2,
                  3, ""},
        MatchCase{"WriteWithAnUnquotedAction", WriteBody("n", "801", "1", "2", "QUI="),
                  kNamespaceBase + "/action/VelmarSync.Write", false, "n", 801, 1, 2, 0, "AB"},
        MatchCase{"WriteWithThePlainNetIdTag", PlainNetIdWrite("n", "QUI="), kWriteAction, false, "n", 801, 1, 2, 0,
                  "AB"},
        MatchCase{"ReadWithTheNetIdNamespace",
                  Edited(ReadBody("n", "801", "1", "2", "3"), "<netId>", "<netId xmlns=\"xsd:string\">"), kReadAction,
                  true, "n", 801, 1, 2, 3, ""},
        MatchCase{"OneByteNetId", ReadBody("a", "801", "1", "2", "3"), kReadAction, true, "a", 801, 1, 2, 3, ""},
        MatchCase{"LongestNetId", WriteBody(kLongestNetId, "801", "1", "2", "QUI="), kWriteAction, false, kLongestNetId,
                  801, 1, 2, 0, "AB"},
        MatchCase{"EveryNetIdByteClass", WriteBody(kNetIdBytes, "801", "1", "2", "QUI="), kWriteAction, false,
                  kNetIdBytes, 801, 1, 2, 0, "AB"},
        MatchCase{"ZerosEverywhere", ReadBody("n", "0", "0", "0", "0"), kReadAction, true, "n", 0, 0, 0, 0, ""},
        MatchCase{"LargestNumbers", ReadBody("n", kMax, kMax, kMax, kMax), kReadAction, true, "n", 4294967295u,
                  4294967295u, 4294967295u, 4294967295u, ""},
        MatchCase{"LargestGroupOnTheLargestPort", ReadBody("n", kMax, kMax, "0", "256"), kReadAction, true, "n",
                  4294967295u, 4294967295u, 0, 256, ""},
        MatchCase{"TenDigitsWithLeadingZeros", ReadBody("n", "0000000801", "0000000000", "0", "1"), kReadAction, true,
                  "n", 801, 0, 0, 1, ""},
        MatchCase{"LargestOffsetOfAWrite", WriteBody("n", "801", "1", kMax, "QUI="), kWriteAction, false, "n", 801, 1,
                  4294967295u, 0, "AB"},
        MatchCase{"EmptyData", WriteBody("n", "801", "1", "2", ""), kWriteAction, false, "n", 801, 1, 2, 0, ""},
        MatchCase{
            "DataWithEveryBase64Character",
            WriteBody("n", "801", "1", "0", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/AA=="),
            kWriteAction, false, "n", 801, 1, 0, 0,
            *device::DecodeBase64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/AA==")},
        MatchCase{"WriteToAnUnknownPort", WriteBody("n", "7", "1", "2", "QUI="), kWriteAction, false, "n", 7, 1, 2, 0,
                  "AB"},
        MatchCase{"WritePastTheEnd", WriteBody("n", "801", "1", "255", "QUI="), kWriteAction, false, "n", 801, 1, 255,
                  0, "AB"},
        MatchCase{"ReadOverTheCountLimit", ReadBody("n", "801", "1", "0", "1048577"), kReadAction, true, "n", 801, 1, 0,
                  1048577, ""},
        MatchCase{"OneByteNamespace", Edited(ReadBody("n", "801", "1", "2", "3"), kNamespaceBase + "/message/", "x"),
                  kReadAction, true, "n", 801, 1, 2, 3, ""},
        MatchCase{"NamespaceWithTheBoundsOfItsClass",
                  Edited(ReadBody("n", "801", "1", "2", "3"), kNamespaceBase + "/message/", "!~urn:x=y;z#%"),
                  kReadAction, true, "n", 801, 1, 2, 3, ""}),
    [](const testing::TestParamInfo<MatchCase>& row) { return row.param.name; });

// Has no expected parameters, since the shortcut must read nothing from these bodies.
struct MissCase {
  const char* name;
  std::string body;
  std::string action;
};
void PrintTo(const MissCase& c, std::ostream* os) { *os << c.name; }

class CanonicalMissTest : public CanonicalRequestTest, public testing::WithParamInterface<MissCase> {};

// A miss is not a refusal. The handler still has to answer the body, and the comparison checks
// that it does so as if the shortcut had not been tried.
TEST_P(CanonicalMissTest, LeavesTheBodyToTheFullReading) {
  const MissCase& c = GetParam();
  EXPECT_FALSE(MatchCanonicalRequest(c.body).has_value()) << c.body;
  ExpectSameAnswer(c.body, c.action, c.name);
}

// The starting point of the edited rows. The netId is one letter and the numbers are short, so
// that a changed byte is easy to place.
const std::string kRead = ReadBody("n", "801", "1", "2", "3");
const std::string kWrite = WriteBody("n", "801", "1", "2", "QUJD");
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Ends in a space so that the next attribute can be appended directly.
const std::string kEnvelopeStart = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" ";
// This attribute stands on both the Envelope and the Body element. Edited would throw on it alone,
// so the rows join it to the text before it to get a piece that occurs once.
const std::string kEncodingStyle = "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
const std::string kMessage = kNamespaceBase + "/message/";
std::string ReadEdited(const std::string& from, const std::string& to) { return Edited(kRead, from, to); }
std::string WriteEdited(const std::string& from, const std::string& to) { return Edited(kWrite, from, to); }
std::string ReadWithNetId(const std::string& netId) { return ReadBody(netId, "801", "1", "2", "3"); }
std::string ReadWithPort(const std::string& port) { return ReadBody("n", port, "1", "2", "3"); }
std::string WriteWithData(const std::string& base64) { return WriteBody("n", "801", "1", "2", base64); }
// The text goes into the attribute as it is, without escaping, so a row has to write a reference
// such as &amp; out in full.
std::string WithNamespace(const std::string& uri) { return ReadEdited(kMessage, uri); }

// Many rows are the near neighbours of a match. 00000000801 has the value 801 but eleven digits,
// and 4294967296 has ten digits but is one over 32 bits. In QR== the second letter is 17, binary
// 010001, whose last four bits belong to no byte and are not zero, whereas QQ== ends in 0000.
// QUJDRA has six characters, not a multiple of four. Rows that rename a prefix or an operation
// need one edit per place, because Edited changes a single occurrence. The cut rows end inside a
// token, so the matcher has to stop at the end of the body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CanonicalMissTest,
    testing::Values(
        // Between the elements and around the document.
        MissCase{"SpaceBetweenElements", ReadEdited("</nPort><indexGroup>", "</nPort> <indexGroup>"), kReadAction},
        MissCase{"NewlineBetweenElements", WriteEdited("</indexOffset><pData>", "</indexOffset>\n<pData>"),
                 kWriteAction},
        MissCase{"NewlineAfterTheDeclaration", ReadEdited(kDeclaration, kDeclaration + "\n"), kReadAction},
        MissCase{"Comment", ReadEdited("<cbLen>", "<!-- c --><cbLen>"), kReadAction},
        MissCase{"TrailingNewline", kRead + "\n", kReadAction},
        MissCase{"TrailingComment", kWrite + "<!---->", kWriteAction},
        MissCase{"LeadingSpace", " " + kRead, kReadAction},
        MissCase{"ByteOrderMark", "\xEF\xBB\xBF" + kRead, kReadAction},
        MissCase{"MissingDeclaration", ReadEdited(kDeclaration, ""), kReadAction},
        MissCase{"LowerCaseEncoding", ReadEdited("encoding=\"UTF-8\"", "encoding=\"utf-8\""), kReadAction},
        MissCase{"SingleQuotedDeclaration", ReadEdited("version=\"1.0\"", "version='1.0'"), kReadAction},
        // Other prefixes, other attribute orders.
        MissCase{"SoapenvPrefix",
                 Edited(Edited(Edited(Edited(Edited(kRead, "xmlns:soap=", "xmlns:soapenv="), "<soap:Envelope",
                                             "<soapenv:Envelope"),
                                      "</soap:Envelope>", "</soapenv:Envelope>"),
                               "<soap:Body soap:", "<soapenv:Body soapenv:"),
                        "</soap:Body>", "</soapenv:Body>"),
                 kReadAction},
        MissCase{"Ns1OperationPrefix",
                 Edited(ReadEdited("<q1:Read xmlns:q1=", "<ns1:Read xmlns:ns1="), "</q1:Read>", "</ns1:Read>"),
                 kReadAction},
        MissCase{"EnvelopeAttributesInTheOtherOrder",
                 ReadEdited(kEnvelopeStart + kEncodingStyle + ">",
                            "<soap:Envelope " + kEncodingStyle +
                                " xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"),
                 kReadAction},
        MissCase{"BodyWithoutEncodingStyle", ReadEdited("<soap:Body " + kEncodingStyle + ">", "<soap:Body>"),
                 kReadAction},
        MissCase{"SingleQuotedNamespace", ReadEdited("xmlns:q1=\"" + kMessage + "\"", "xmlns:q1='" + kMessage + "'"),
                 kReadAction},
        // The namespace of the operation.
        MissCase{"EmptyNamespace", WithNamespace(""), kReadAction},
        MissCase{"SpaceInTheNamespace", WithNamespace("urn:a b"), kReadAction},
        MissCase{"DelInTheNamespace", WithNamespace("urn:a\x7F"), kReadAction},
        MissCase{"ApostropheInTheNamespace", WithNamespace("urn:a'b"), kReadAction},
        MissCase{"ReferenceInTheNamespace", WithNamespace("urn:a&amp;b"), kReadAction},
        MissCase{"GreaterThanInTheNamespace", WithNamespace("urn:a>b"), kReadAction},
        MissCase{"Utf8InTheNamespace", WithNamespace("urn:\xC3\xA4"), kReadAction},
        // netId.
        MissCase{"EmptyNetId", ReadWithNetId(""), kReadAction},
        MissCase{"NetIdOneOverTheLimit", ReadWithNetId(std::string(kMaxNetIdLength + 1, 'n')), kReadAction},
        MissCase{"WriteNetIdOneOverTheLimit", WriteBody(std::string(kMaxNetIdLength + 1, 'n'), "801", "1", "2", "QQ=="),
                 kWriteAction},
        MissCase{"EntityInNetId", ReadWithNetId("a&amp;b"), kReadAction},
        MissCase{"CharacterReferenceInNetId", ReadWithNetId("a&#98;"), kReadAction},
        MissCase{"GreaterThanInNetId", ReadWithNetId("a>b"), kReadAction},
        MissCase{"SpaceInNetId", ReadWithNetId("a b"), kReadAction},
        MissCase{"TabInNetId", ReadWithNetId("a\tb"), kReadAction},
        MissCase{"DelInNetId", ReadWithNetId("a\x7F"), kReadAction},
        MissCase{"ControlCharacterInNetId", ReadWithNetId("a\x01"), kReadAction},
        MissCase{"Utf8InNetId", ReadWithNetId("\xC3\xA4"), kReadAction},
        MissCase{"CdataNetId", ReadWithNetId("<![CDATA[n]]>"), kReadAction},
        MissCase{"NetIdWithAnotherAttribute", WriteEdited("<netId xmlns=\"xsd:string\">", "<netId a=\"1\">"),
                 kWriteAction},
        // The numbers.
        MissCase{"ElevenDigits", ReadWithPort("00000000801"), kReadAction},
        MissCase{"OneOverTheLargest", ReadWithPort("4294967296"), kReadAction},
        MissCase{"TenDigitsOverTheLargest", ReadBody("n", "801", "1", "9999999999", "3"), kReadAction},
        MissCase{"EmptyNumber", ReadBody("n", "801", "", "2", "3"), kReadAction},
        MissCase{"PlusSign", ReadWithPort("+801"), kReadAction},
        MissCase{"MinusZero", ReadBody("n", "801", "1", "-0", "3"), kReadAction},
        MissCase{"SpaceBeforeANumber", ReadWithPort(" 801"), kReadAction},
        MissCase{"NewlineAfterANumber", ReadBody("n", "801", "1", "2", "3\n"), kReadAction},
        MissCase{"HexNumber", ReadWithPort("0x1"), kReadAction},
        // The data.
        MissCase{"Base64WithALineBreak", WriteWithData("QUJD\r\nREVG"), kWriteAction},
        MissCase{"Base64WithAnInvalidCharacter", WriteWithData("QU*D"), kWriteAction},
        MissCase{"Base64WithAUrlSafeCharacter", WriteWithData("QU-D"), kWriteAction},
        MissCase{"TruncatedBase64", WriteWithData("QUJDRA"), kWriteAction},
        MissCase{"Base64WithDataAfterPadding", WriteWithData("QQ==QUJD"), kWriteAction},
        MissCase{"Base64WithLeftOverBits", WriteWithData("QR=="), kWriteAction},
        MissCase{"EmptyDataElement", WriteEdited("<pData>QUJD</pData>", "<pData/>"), kWriteAction},
        // The operation and its parameters.
        MissCase{"ReadClosedAsAWrite", ReadEdited("</q1:Read>", "</q1:Write>"), kReadAction},
        MissCase{"WriteClosedAsARead", WriteEdited("</q1:Write>", "</q1:Read>"), kWriteAction},
        MissCase{"ReadWithData", ReadEdited("<cbLen>3</cbLen>", "<pData>QUJD</pData>"), kReadAction},
        MissCase{"WriteWithACount", WriteEdited("<pData>QUJD</pData>", "<cbLen>3</cbLen>"), kWriteAction},
        MissCase{
            "ParametersInAnotherOrder",
            ReadEdited("<nPort>801</nPort><indexGroup>1</indexGroup>", "<indexGroup>1</indexGroup><nPort>801</nPort>"),
            kReadAction},
        MissCase{"ParameterTwice", ReadEdited("<cbLen>3</cbLen>", "<cbLen>3</cbLen><cbLen>3</cbLen>"), kReadAction},
        MissCase{"UnknownOperation", Edited(ReadEdited("<q1:Read ", "<q1:Erase "), "</q1:Read>", "</q1:Erase>"),
                 kReadAction},
        // Cut short.
        MissCase{"Empty", "", kReadAction}, MissCase{"CutInTheDeclaration", kRead.substr(0, 20), kReadAction},
        MissCase{"CutInTheNamespace", kRead.substr(0, kRead.find(kMessage) + 5), kReadAction},
        MissCase{"CutInNetId", kRead.substr(0, kRead.find("<netId>") + 8), kReadAction},
        MissCase{"CutInANumber", kRead.substr(0, kRead.find("<nPort>") + 9), kReadAction},
        MissCase{"CutInTheData", kWrite.substr(0, kWrite.find("<pData>") + 9), kWriteAction},
        MissCase{"CutBeforeTheLastByte", kRead.substr(0, kRead.size() - 1), kReadAction},
        MissCase{"WriteCutBeforeTheLastByte", kWrite.substr(0, kWrite.size() - 1), kWriteAction}),
    [](const testing::TestParamInfo<MissCase>& row) { return row.param.name; });

// The action check, which the shortcut leaves to the full reading, still refuses.
TEST_F(CanonicalRequestTest, RefusesTheActionOfTheOtherOperationAsTheFullReading) {
  // The last two rows give the Read action once as the constant and once as an unquoted string,
  // and both must lead to the same faultstring.
  const struct {
    std::string body;
    std::string action;
    std::string faultstring;
  } rows[] = {
      {kRead, kWriteAction, "SOAPAction http://velmar.example/action/VelmarSync.Write does not match operation Read"},
      {kWrite, kReadAction, "SOAPAction http://velmar.example/action/VelmarSync.Read does not match operation Write"},
      {kWrite, kNamespaceBase + "/action/VelmarSync.Read",
       "SOAPAction http://velmar.example/action/VelmarSync.Read does not match operation Write"},
  };
  for (const auto& row : rows) {
    // Makes sure that the shortcut does take this body. Otherwise Handle would use the full
    // reading and the row would prove nothing about the shortcut.
    ASSERT_TRUE(MatchCanonicalRequest(row.body).has_value());
    const SoapReply reply = m_short.Handle(row.body, row.action);
    EXPECT_EQ(reply.status, 500u) << row.action;
    EXPECT_EQ(ElementText(reply.body, "faultstring"), row.faultstring);
    // A Write refused for its action must not have stored its data before the check. The rows
    // share one fixture, so bytes left by an earlier row would fail here too.
    EXPECT_TRUE(m_shortMemory.Snapshot().empty()) << row.action;
    // m_short handles the request a second time here and m_full for the first time. The memories
    // can still agree because a refused request changes neither.
    ExpectSameAnswer(row.body, row.action, row.action);
  }
}

// Every single byte dropped from, or doubled in, a canonical body: whatever the shortcut makes
// of it, the answer is the full reading's.
TEST_F(CanonicalRequestTest, AnswersEveryOneByteEditAsTheFullReading) {
  // Both memories live through the whole run, so writes add up on both sides. Some edits still
  // give a valid request: doubling the offset digit turns 2 into 22, and the data is then stored
  // at 22 in both. Others break a tag or empty a number.
  for (const std::string& body : {kRead, kWrite}) {
    const std::string action = body == kRead ? kReadAction : kWriteAction;
    for (std::size_t at = 0; at < body.size(); ++at) {
      // Each edit works on a temporary copy, so edits do not pile up and the loop's bound stays
      // valid. The position goes into the name because a failure could not be located without it.
      ExpectSameAnswer(std::string(body).erase(at, 1), action, "dropped at " + std::to_string(at));
      ExpectSameAnswer(std::string(body).insert(at, 1, body[at]), action, "doubled at " + std::to_string(at));
    }
  }
}

}  // namespace
