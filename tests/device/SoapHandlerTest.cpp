/*
 * Sends whole SOAP envelopes to the handler and checks the status, the reply body and the device
 * memory afterwards. The fixture owns a memory and a handler working on it; its Read and Write
 * helpers build an envelope, pass it to Handle and, for reads, decode the base64 in the answer, so
 * writes are checked through the same door they came in by. Refusals come as two tables. The first
 * compares whole fault messages, the second edits one valid request piece by piece; both then read
 * the targeted bytes to show that nothing was written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "DeviceMemory.h"
#include "SoapHandler.h"
#include "SoapRequests.h"
#include "WireBase64.h"

namespace {

using namespace devicetest;
using device::DecodeBase64;
using device::DeviceMemory;
using device::EncodeBase64;
using device::MemoryLayout;
using device::SoapHandler;
using device::SoapReply;

class SoapHandlerTest : public testing::Test {
 protected:
  // Two ports, 65536 bytes for a group and at most 16 blocks. The handler is built from m_memory
  // and works on it, so m_memory has to stay declared first: members are initialised in
  // declaration order.
  SoapHandlerTest() : m_memory(MemoryLayout{{801, 811}, 65536, 16}), m_handler(m_memory, kNamespaceBase) {}

  // The bytes a Read answers, or a description of the fault it got instead.
  std::string Read(const std::string& netId, const std::string& port, const std::string& group,
                   const std::string& offset, const std::string& count) {
    const SoapReply reply = m_handler.Handle(ReadBody(netId, port, group, offset, count), kReadAction);
    // A fault comes back as text with a prefix, so a test that expects bytes fails with the
    // device's own reason in its message. Data that does not decode turns into a marker text to
    // the same end.
    if (reply.status != 200) return "fault: " + ElementText(reply.body, "faultstring");
    return DecodeBase64(ElementText(reply.body, "ppData")).value_or("<bad base64>");
  }
  // Takes raw bytes and encodes them here; tests that need broken base64 build the body with
  // WriteBody instead. The whole reply is returned because callers also look at the status, the
  // operation and the address.
  SoapReply Write(const std::string& netId, const std::string& port, const std::string& group,
                  const std::string& offset, const std::string& bytes) {
    return m_handler.Handle(WriteBody(netId, port, group, offset, EncodeBase64(bytes)), kWriteAction);
  }

  DeviceMemory m_memory;
  SoapHandler m_handler;
};

TEST_F(SoapHandlerTest, AnswersAReadOfUntouchedMemoryWithZerosInTheExactResponseForm) {
  const SoapReply reply = m_handler.Handle(ReadBody("127.0.0.1.1.1", "801", "16416", "1", "2"), kReadAction);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.operation, "Read");
  // The parts are netId, port, group+offset and count, the same form the request log prints.
  EXPECT_EQ(reply.address.Text(), "127.0.0.1.1.1 801 16416+1 2");
  // Two zero bytes are 16 bits, so base64 gives three characters and one pad: AAA=. The comparison
  // covers the whole body, so a change of prefix, namespace or spacing fails here.
  EXPECT_EQ(reply.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\"><ppData>AAA=</ppData></q1:ReadResponse>"
            "</soap:Body></soap:Envelope>");
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "3", "81"), std::string(81, '\0'));
}

TEST_F(SoapHandlerTest, AnswersAWriteWithAnEmptyResponseAndReadsTheBytesBack) {
  // The length 7 is given because the data holds a NUL, which would end the literal early. The
  // literal is split after the byte DF since a hex escape runs on as long as hex digits follow and
  // would take in the e.
  const SoapReply reply = Write("127.0.0.1.1.1", "801", "16416", "3",
                                std::string("Gr\xFC\xDF"
                                            "e\0!",
                                            7));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.operation, "Write");
  // The count is that of the decoded bytes, 7, and not of the base64 characters sent.
  EXPECT_EQ(reply.address.Text(), "127.0.0.1.1.1 801 16416+3 7");
  EXPECT_EQ(reply.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<q1:WriteResponse xmlns:q1=\"http://velmar.example/message/\"></q1:WriteResponse>"
            "</soap:Body></soap:Envelope>");
  // Twelve bytes from offset 0: three zeros before the write, its seven bytes, and two zeros after
  // it.
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "0", "12"), std::string("\0\0\0Gr\xFC\xDF"
                                                                          "e\0!\0\0",
                                                                          12));
  // The last bytes of memory are as writable as the first.
  EXPECT_EQ(Write("127.0.0.1.1.1", "801", "16416", "65535", "Z").status, 200u);
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "65535", "1"), "Z");
  // A count of 0 at offset 65536 ends exactly at the end of memory and is allowed; one byte from
  // there is refused, as the last row of the fault table shows.
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "65536", "0"), "");
}

TEST_F(SoapHandlerTest, KeepsSeparateMemoryPerNetIdPortAndGroup) {
  // Each read after the first changes one part of the key, the netId, the port or the group, and
  // must find zeros; AB would show that this part is ignored.
  ASSERT_EQ(Write("1.1.1.1.1.1", "801", "16416", "0", "AB").status, 200u);
  EXPECT_EQ(Read("1.1.1.1.1.1", "801", "16416", "0", "2"), "AB");
  EXPECT_EQ(Read("2.2.2.2.1.1", "801", "16416", "0", "2"), std::string(2, '\0'));
  EXPECT_EQ(Read("1.1.1.1.1.1", "811", "16416", "0", "2"), std::string(2, '\0'));
  EXPECT_EQ(Read("1.1.1.1.1.1", "801", "16417", "0", "2"), std::string(2, '\0'));
}

// One refused body and its fault. The faultstring is compared as a whole, so rewording a message
// in the handler means changing its row here too.
struct FaultCase {
  const char* name;
  std::string body;
  std::string faultcode;
  std::string faultstring;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// SoapHandlerTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SoapHandlerFaultTest : public SoapHandlerTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SoapHandlerFaultTest, AnswersWithASoapFaultAndChangesNoMemory) {
  // The empty action leaves the operation to the body, so no row can fail over a mismatch between
  // the two.
  const SoapReply reply = m_handler.Handle(GetParam().body, "");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultcode"), GetParam().faultcode);
  EXPECT_EQ(ElementText(reply.body, "faultstring"), GetParam().faultstring);
  EXPECT_TRUE(reply.body.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope")) << reply.body;
  // Not even a part of a refused write lands.
  EXPECT_EQ(Read("n", "801", "1", "65530", "6"), std::string(6, '\0'));
}

const std::string kMessage = kNamespaceBase + "/message/";
// Wraps hand-written parameters in an otherwise complete Read, for a row that has to leave one
// out, which ReadBody with its five arguments does not do.
std::string ReadWith(const std::string& parameters) {
  return Envelope("<q1:Read xmlns:q1=\"" + kMessage + "\">" + parameters + "</q1:Read>");
}

// An offset of 4294967295 plus 2 would be 1 in 32-bit arithmetic and seem to fit, so the range
// check must not wrap. A count of 1048577 is past the end of memory as well, yet the message names
// the count limit, so that check comes first. The two bytes of the non-ASCII letter in the
// operation name come back as two question marks. QUJDRA has six characters, which is not a
// multiple of four.
INSTANTIATE_TEST_SUITE_P(
    Requests, SoapHandlerFaultTest,
    testing::Values(
        FaultCase{"UnknownPort", ReadBody("n", "802", "1", "0", "1"), "soap:Client", "unknown port 802"},
        FaultCase{"ReadPastTheEnd", ReadBody("n", "801", "1", "65530", "81"), "soap:Client",
                  "range 65530+81 is past the end of memory (65536 bytes)"},
        FaultCase{"WritePastTheEnd", WriteBody("n", "801", "1", "65530", EncodeBase64("1234567")), "soap:Client",
                  "range 65530+7 is past the end of memory (65536 bytes)"},
        FaultCase{"OffsetThatWrapsAround", ReadBody("n", "801", "1", "4294967295", "2"), "soap:Client",
                  "range 4294967295+2 is past the end of memory (65536 bytes)"},
        FaultCase{"CountOverTheLimit", ReadBody("n", "801", "1", "0", "1048577"), "soap:Client",
                  "count 1048577 is over the limit of 1048576 bytes"},
        FaultCase{"MalformedXml", "<soap:Envelope><soap:Body>", "soap:Client",
                  "malformed XML: Start-end tags mismatch at offset 25"},
        FaultCase{"NotXmlAtAll", "hello", "soap:Client", "malformed XML: No document element found at offset 5"},
        FaultCase{"EmptyBody", "", "soap:Client", "malformed XML: No document element found at offset 0"},
        FaultCase{"NotAnEnvelope", "<Read><nPort>801</nPort></Read>", "soap:Client",
                  "not a SOAP envelope: the root element is not Envelope"},
        FaultCase{"NoBody",
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/></s:Envelope>",
                  "soap:Client", "the envelope has no Body"},
        FaultCase{"NoOperation", Envelope(""), "soap:Client", "the Body holds no operation"},
        FaultCase{"UnknownOperation", Envelope("<q1:Erase xmlns:q1=\"" + kMessage + "\"/>"), "soap:Client",
                  "unknown operation Erase"},
        FaultCase{"OperationNameOutsideAscii", Envelope("<L\xC3\xB6sche/>"), "soap:Client",
                  "unknown operation L??sche"},
        FaultCase{"MissingParameter",
                  ReadWith("<netId>n</netId><nPort>801</nPort><indexGroup>1</indexGroup><indexOffset>0</indexOffset>"),
                  "soap:Client", "missing parameter cbLen in Read"},
        FaultCase{"MissingNetId",
                  Envelope("<Write><nPort>801</nPort><indexGroup>1</indexGroup><indexOffset>0</indexOffset>"
                           "<pData>QQ==</pData></Write>"),
                  "soap:Client", "missing parameter netId in Write"},
        FaultCase{"NegativeNumber", ReadBody("n", "-1", "1", "0", "1"), "soap:Client",
                  "nPort is not an unsigned 32-bit decimal number: \"-1\""},
        FaultCase{"NumberTooBig", ReadBody("n", "801", "4294967296", "0", "1"), "soap:Client",
                  "indexGroup is not an unsigned 32-bit decimal number: \"4294967296\""},
        FaultCase{"HexNumber", ReadBody("n", "801", "1", "0x10", "1"), "soap:Client",
                  "indexOffset is not an unsigned 32-bit decimal number: \"0x10\""},
        FaultCase{"EmptyNumber", ReadBody("n", "801", "1", "0", ""), "soap:Client",
                  "cbLen is not an unsigned 32-bit decimal number: \"\""},
        FaultCase{"NumberWithSpaceInside", ReadBody("n", "8 01", "1", "0", "1"), "soap:Client",
                  "nPort is not an unsigned 32-bit decimal number: \"8 01\""},
        FaultCase{"TruncatedBase64", WriteBody("n", "801", "1", "65530", "QUJDRA"), "soap:Client",
                  "pData is not valid base64"},
        FaultCase{"Base64WithForeignCharacters", WriteBody("n", "801", "1", "65530", "QU*D"), "soap:Client",
                  "pData is not valid base64"},
        FaultCase{"Base64WithDataAfterPadding", WriteBody("n", "801", "1", "65530", "QQ==QUJD"), "soap:Client",
                  "pData is not valid base64"},
        FaultCase{"NetIdTooLong", ReadBody(std::string(257, 'n'), "801", "1", "0", "1"), "soap:Client",
                  "netId is longer than 256 bytes"},
        FaultCase{"FullMemoryIsNotTheLimitOfAGroup", ReadBody("n", "801", "1", "65536", "1"), "soap:Client",
                  "range 65536+1 is past the end of memory (65536 bytes)"}),
    [](const testing::TestParamInfo<FaultCase>& row) { return row.param.name; });

// The log shows where a refused operation aimed once its parameters were read, and nothing
// where they could not be.
TEST_F(SoapHandlerTest, GivesTheAddressOfAFaultOnceTheParametersAreRead) {
  // An unknown port or a range past the end still gives an address, as the parameters themselves
  // were readable. A port of x, or data that is not base64, gives an empty one. The count of a
  // write is that of its decoded bytes, 7 in the second row, and a space in the netId is printed
  // as an escape so that it cannot look like a separator.
  const struct {
    std::string body;
    std::string address;
  } rows[] = {
      {ReadBody("n", "801", "1", "65530", "81"), "n 801 1+65530 81"},
      {WriteBody("a b", "802", "7", "65530", EncodeBase64("1234567")), "a\\x20b 802 7+65530 7"},
      {ReadBody("n", "801", "1", "0", "1048577"), "n 801 1+0 1048577"},
      {ReadBody("n", "x", "1", "0", "1"), ""},
      {WriteBody("n", "801", "1", "0", "!!"), ""},
  };
  for (const auto& row : rows) {
    const SoapReply reply = m_handler.Handle(row.body, "");
    EXPECT_EQ(reply.status, 500u) << row.body;
    EXPECT_EQ(reply.address.Text(), row.address) << row.body;
  }
}

TEST_F(SoapHandlerTest, RefusesASoapActionThatNamesTheOtherOperation) {
  // The body holds a Read while the action names Write. The handler refuses the contradiction
  // instead of choosing a side.
  const SoapReply reply = m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), kWriteAction);
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultstring"),
            "SOAPAction http://velmar.example/action/VelmarSync.Write does not match operation Read");
  // Any other action, or none, leaves the choice to the body.
  EXPECT_EQ(m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), "").status, 200u);
  // An action that names neither operation is ignored, in contrast to one that names the other.
  EXPECT_EQ(m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), "\"urn:whatever\"").status, 200u);
}

TEST_F(SoapHandlerTest, ReportsAFullMemoryAsTheServersFault) {
  // Sixteen bytes a group and two blocks: the writes to groups 1 and 2 use both up, and group 3
  // finds none left. The request itself is valid, hence soap:Server, where the fault table above
  // expects soap:Client.
  DeviceMemory small(MemoryLayout{{801}, 16, 2});
  const SoapHandler handler(small, kNamespaceBase);
  const std::string data = EncodeBase64("x");
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "1", "0", data), "").status, 200u);
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "2", "0", data), "").status, 200u);
  const SoapReply reply = handler.Handle(WriteBody("n", "801", "3", "0", data), "");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultcode"), "soap:Server");
  EXPECT_EQ(ElementText(reply.body, "faultstring"), "memory block limit of 2 reached (--max-blocks)");
  // Groups that exist stay writable.
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "1", "1", data), "").status, 200u);
}

// What other SOAP stacks send differs in prefixes, namespaces, whitespace, comments, header
// entries and the lexical forms of the numbers; the device takes them all.
TEST_F(SoapHandlerTest, AcceptsRequestsOfOtherShapes) {
  const std::string soap = "http://schemas.xmlsoap.org/soap/envelope/";
  // All bodies stand for the same Write: the bytes OK to netId a, port 801, group 5, offset 0.
  // T0s= is the base64 of OK, &#97; is a, and 8, 0 and &#x31; around a comment join to 801.
  // Whitespace may stand inside the base64, but only around a number. Of the header entries with
  // mustUnderstand 1, one passes because it is for another actor, the other because its attribute
  // is in no namespace.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"other prefixes, a header entry without mustUnderstand, an element after the Body",
       "<env:Envelope xmlns:env=\"" + soap +
           "\"><env:Header><h:Trace xmlns:h=\"urn:h\">x</h:Trace></env:Header><env:Body>"
           "<m:Write xmlns:m=\"urn:other\"><m:netId>a</m:netId><m:nPort>801</m:nPort><m:indexGroup>5</m:indexGroup>"
           "<m:indexOffset>0</m:indexOffset><m:pData>T0s=</m:pData></m:Write></env:Body><x:After xmlns:x=\"urn:x\"/>"
           "</env:Envelope>"},
      {"default namespace, whitespace, parameters in another order",
       "<?xml version=\"1.0\"?>\n<Envelope xmlns=\"" + soap + "\">\n <Body>\n  <Write xmlns=\"" + kMessage +
           "\">\n   <pData>\n T0\n s=\n</pData>\n   <nPort> 801 </nPort>\n"
           "   <netId xmlns=\"xsd:string\">a</netId><indexOffset>\t0</indexOffset><indexGroup>05</indexGroup>\n"
           "  </Write>\n </Body>\n</Envelope>\n"},
      {"CDATA and a UTF-8 byte order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"" + soap +
           "\"><s:Body><Write><netId><![CDATA[a]]></netId><nPort>801</nPort>"
           "<indexGroup>5</indexGroup><indexOffset>0</indexOffset><pData><![CDATA[T0s=]]></pData></Write></s:Body>"
           "</s:Envelope>"},
      {"a parameter's text in several pieces, references among them",
       "<s:Envelope xmlns:s=\"" + soap +
           "\"><s:Body><Write><netId>&#97;</netId><nPort>8<!-- -->0&#x31;</nPort>"
           "<indexGroup>5</indexGroup><indexOffset>0</indexOffset><pData>T<![CDATA[0s]]>&#61;</pData></Write>"
           "</s:Body></s:Envelope>"},
      {"xsi:type attributes, comments, mustUnderstand 0 and an entry for another actor",
       "<!-- a comment first --><soap:Envelope xmlns:soap=\"" + soap +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Header><h:A xmlns:h=\"urn:h\" soap:mustUnderstand=\"0\"/>"
           "<h:B xmlns:h=\"urn:h\" soap:mustUnderstand=\"1\" soap:actor=\"urn:someone-else\"/>"
           "<h:C xmlns:h=\"urn:h\" mustUnderstand=\"1\"/></soap:Header>"
           "<soap:Body><q1:Write xmlns:q1=\"" +
           kMessage +
           "\"><netId xsi:type=\"xsd:string\">a</netId><!-- c --><nPort xsi:type=\"xsd:unsignedInt\">801</nPort>"
           "<indexGroup xsi:type=\"xsd:unsignedInt\">5</indexGroup><indexOffset>0</indexOffset>"
           "<pData xsi:type=\"xsd:base64Binary\">T0s=</pData></q1:Write></soap:Body></soap:Envelope><!-- last -->\n"},
      {"the lexical forms of xsd:unsignedInt: a plus, a minus zero, leading zeros, collapsed whitespace",
       WriteBody("a", "+801", " \n\t+0005\r\n", "-0", "T0s=")},
      {"minus zero with leading zeros", WriteBody("a", "801", "5", "-000", "T0s=")},
  };
  for (const auto& c : cases) {
    // Puts other bytes there first. Without this the OK from the case before would still be in
    // memory, and a body that was accepted but wrote nothing would pass.
    ASSERT_EQ(Write("a", "801", "5", "0", "--").status, 200u);
    const SoapReply reply = m_handler.Handle(c.body, "");
    EXPECT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
    EXPECT_EQ(Read("a", "801", "5", "0", "2"), "OK") << c.name;
  }
}

// Requests that a strict SOAP 1.1 receiver refuses: each one is the Write below with one
// piece replaced, so that only that piece can be the reason.
const std::string kStrictWrite = WriteBody("n", "801", "1", "65530", EncodeBase64("ABCDEF"));
// This piece and the ones after it have to match the text of kStrictWrite letter for letter. If
// WriteBody changes its output, Replaced throws for a piece it no longer finds.
const std::string kNetIdElement = "<netId xmlns=\"xsd:string\">n</netId>";
const std::string kSoap11 = "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"";
const std::string kBodyOpen = "<soap:Body soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// body with its one occurrence of from replaced; a test row whose from is not there once
// fails instead of testing the valid request.
std::string Replaced(std::string body, const std::string& from, const std::string& to) {
  // The second search below starts one byte after this hit, so it would also notice an occurrence
  // that overlaps the first.
  const auto at = body.find(from);
  if (at == std::string::npos || body.find(from, at + 1) != std::string::npos) {
    // Rows are built while the suite is set up, before a test body runs, so an exception stops a
    // bad row at that point.
    throw std::logic_error("test row edits a piece that is not in the request once: " + from);
  }
  return body.replace(at, from.size(), to);
}
// Starts from the valid request again on each call, so two edits need Replaced around the result.
// BodyInNoNamespace does that to change the opening and the closing tag of the Body together;
// changing just one would be a tag mismatch.
std::string Edited(const std::string& from, const std::string& to) { return Replaced(kStrictWrite, from, to); }
// The netId goes in as raw XML, without escaping. That lets a row send references such as &#0; to
// the parser, and lets UndeclaredParameterPrefix close the element early and put another one after
// it.
std::string WithNetId(const std::string& netId) {
  return Edited(kNetIdElement, "<netId xmlns=\"xsd:string\">" + netId + "</netId>");
}
std::string WithPort(const std::string& port) { return Edited("<nPort>801</nPort>", "<nPort>" + port + "</nPort>"); }
// Puts the Header straight before the Body, the place SOAP 1.1 gives it. The entries can use the
// soap prefix, which the Envelope declares.
std::string WithHeader(const std::string& entries) {
  return Edited(kBodyOpen, "<soap:Header>" + entries + "</soap:Header>" + kBodyOpen);
}

// faultstringPart has to occur somewhere in the fault text, not to equal it. An offset in a
// message depends on the length of everything before the edited piece, so the rows leave the
// number out and name just the part that tells the reason.
struct StrictCase {
  const char* name;
  std::string body;
  std::string faultcode;
  std::string faultstringPart;
};
void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

class SoapHandlerStrictTest : public SoapHandlerTest, public testing::WithParamInterface<StrictCase> {};

TEST_F(SoapHandlerTest, TakesTheStrictTestsRequestAsItStands) {
  // The control for the strict rows: the unedited request must be accepted and write ABCDEF to
  // 65530. Otherwise a row could be refused for a reason that has nothing to do with its edit, and
  // the zeros read afterwards would prove nothing.
  ASSERT_EQ(m_handler.Handle(kStrictWrite, "").status, 200u);
  EXPECT_EQ(Read("n", "801", "1", "65530", "6"), "ABCDEF");
}

TEST_P(SoapHandlerStrictTest, RefusesWithTheFaultOfASoap11ReceiverAndWritesNothing) {
  const SoapReply reply = m_handler.Handle(GetParam().body, "");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultcode"), GetParam().faultcode) << reply.body;
  EXPECT_THAT(ElementText(reply.body, "faultstring"), testing::HasSubstr(GetParam().faultstringPart));
  // Neither the netId the request names nor a shortened one got the bytes.
  for (const char* netId : {"n", "a", ""}) {
    // For a netId sent as a&#0;b, a reader that stopped at the bad piece would write to a, and one
    // that dropped the text would write to the empty netId; rows that leave the netId alone name
    // n.
    EXPECT_EQ(Read(netId, "801", "1", "65530", "6"), std::string(6, '\0')) << "netId \"" << netId << "\"";
  }
}

// The byte rows work at the edges of UTF-8: C0 AF is a slash spelled in two bytes, ED A0 80 is the
// surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point, which is 1114112 in
// decimal. The huge reference ends in 41, so kept in 32 bits it would shrink to the letter A. A
// wrong envelope namespace gives soap:VersionMismatch, a header entry this receiver must
// understand but does not gives soap:MustUnderstand, and the other rows give soap:Client.
INSTANTIATE_TEST_SUITE_P(
    Rows, SoapHandlerStrictTest,
    testing::Values(
        // What XML itself refuses, or SOAP refuses of XML.
        StrictCase{"Doctype", Edited(kDeclaration, kDeclaration + "<!DOCTYPE soap:Envelope>"), "soap:Client",
                   "a DTD (<!DOCTYPE) is not allowed"},
        StrictCase{"DoctypeWithAnEntity",
                   Replaced(WithNetId("&e;"), kDeclaration, kDeclaration + "<!DOCTYPE x [<!ENTITY e \"n\">]>"),
                   "soap:Client", "a DTD (<!DOCTYPE) is not allowed"},
        StrictCase{"DoctypeInsideTheBody", Edited(kNetIdElement, "<!DOCTYPE x>" + kNetIdElement), "soap:Client",
                   "malformed XML"},
        StrictCase{"ProcessingInstructionInTheBody", Edited(kNetIdElement, "<?app go?>" + kNetIdElement), "soap:Client",
                   "a processing instruction (<?app) is not allowed"},
        StrictCase{"ProcessingInstructionBeforeTheRoot", Edited(kDeclaration, kDeclaration + "<?xml-stylesheet x?>"),
                   "soap:Client", "a processing instruction (<?xml-stylesheet) is not allowed"},
        StrictCase{"ProcessingInstructionAfterTheRoot", kStrictWrite + "<?app go?>", "soap:Client",
                   "a processing instruction (<?app) is not allowed"},
        StrictCase{"DeclarationNotAtTheStart", "\n" + kStrictWrite, "soap:Client",
                   "the XML declaration is not at the start"},
        StrictCase{"DeclaredLatin1", Edited(kDeclaration, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
                   "soap:Client", "declares encoding ISO-8859-1; the device reads UTF-8 only"},
        StrictCase{"Utf16ByteOrderMark", "\xFF\xFE" + kStrictWrite, "soap:Client", "UTF-16"},
        StrictCase{"RawControlCharacter",
                   WithNetId("a\x01"
                             "b"),
                   "soap:Client", "character U+0001 at offset"},
        StrictCase{"RawNul", WithNetId(std::string("a\0b", 3)), "soap:Client", "character U+0000 at offset"},
        StrictCase{"ReferenceToNul", WithNetId("a&#0;b"), "soap:Client", "\"&#0;\" is not a reference"},
        StrictCase{"ReferenceToAControlCharacter", WithNetId("a&#x1;b"), "soap:Client", "\"&#x1;\""},
        StrictCase{"ReferenceToASurrogate", WithNetId("a&#xD800;b"), "soap:Client", "\"&#xD800;\""},
        StrictCase{"ReferenceToFFFE", WithNetId("a&#xFFFE;b"), "soap:Client", "\"&#xFFFE;\""},
        StrictCase{"ReferencePastUnicode", WithNetId("a&#1114112;"), "soap:Client", "\"&#1114112;\""},
        StrictCase{"ReferenceWithAHugeValue", WithNetId("a&#x100000000000041;"), "soap:Client", "is not a reference"},
        StrictCase{"ReferenceWithUppercaseX", WithNetId("a&#X41;"), "soap:Client", "\"&#X41;\""},
        StrictCase{"EmptyReference", WithNetId("a&#;"), "soap:Client", "\"&#;\""},
        StrictCase{"UndefinedEntity", WithNetId("a&nbsp;"), "soap:Client", "\"&nbsp;\""},
        StrictCase{"BareAmpersand", WithNetId("a & b"), "soap:Client", "a bare & must be written &amp;"},
        StrictCase{"ReferenceToNulInAnAttribute",
                   Edited(kNetIdElement, "<netId xmlns=\"xsd:string\" note=\"&#0;\">n</netId>"), "soap:Client",
                   "attribute note: \"&#0;\""},
        StrictCase{"LessThanInAnAttribute", Edited(kNetIdElement, "<netId xmlns=\"xsd:string\" note=\"<\">n</netId>"),
                   "soap:Client", "attribute note holds a '<'"},
        StrictCase{"AttributeTwice", Edited(kNetIdElement, "<netId xmlns=\"xsd:string\" a=\"1\" a=\"2\">n</netId>"),
                   "soap:Client", "element netId has attribute a twice"},
        StrictCase{
            "AttributeTwiceAmongMany",
            Edited(kNetIdElement,
                   "<netId a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a3=\"\">n</netId>"),
            "soap:Client", "element netId has attribute a3 twice"},
        StrictCase{"OverlongSlash", WithNetId("a\xC0\xAF"), "soap:Client", "not valid UTF-8 at offset"},
        StrictCase{"OverlongThreeBytes", WithNetId("a\xE0\x80\xAF"), "soap:Client", "not valid UTF-8"},
        StrictCase{"LoneContinuationByte", WithNetId("a\x80"), "soap:Client", "not valid UTF-8"},
        StrictCase{"EncodedSurrogate", WithNetId("a\xED\xA0\x80"), "soap:Client", "not valid UTF-8"},
        StrictCase{"TruncatedSequence", WithNetId("a\xE2\x82"), "soap:Client", "not valid UTF-8"},
        StrictCase{"TruncatedAtTheEnd", kStrictWrite + "\xF0\x9F\x98", "soap:Client", "not valid UTF-8"},
        StrictCase{"PastU10FFFF", WithNetId("a\xF4\x90\x80\x80"), "soap:Client", "not valid UTF-8"},
        StrictCase{"Utf8OfFFFF", WithNetId("a\xEF\xBF\xBF"), "soap:Client", "character U+FFFF at offset"},
        StrictCase{"SecondRootElement", kStrictWrite + "<soap:Envelope " + kSoap11 + "/>", "soap:Client",
                   "a second root element soap:Envelope"},
        StrictCase{"TextAfterTheRoot", kStrictWrite + "\njunk\n", "soap:Client", "text outside the root element"},
        StrictCase{"TextBeforeTheRoot", Edited(kDeclaration, kDeclaration + "junk"), "soap:Client",
                   "text outside the root element"},
        // The envelope.
        StrictCase{"Soap12Envelope", Edited(kSoap11, "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\""),
                   "soap:VersionMismatch", "the Envelope is in namespace \"http://www.w3.org/2003/05/soap-envelope\""},
        StrictCase{"EnvelopeInNoNamespace",
                   "<Envelope><Body><Write><netId>n</netId><nPort>801</nPort><indexGroup>1</indexGroup>"
                   "<indexOffset>65530</indexOffset><pData>QUJDREVG</pData></Write></Body></Envelope>",
                   "soap:VersionMismatch", "the Envelope is in namespace \"\""},
        StrictCase{"UndeclaredEnvelopePrefix", Edited(kSoap11, "xmlns:other=\"urn:x\""), "soap:Client",
                   "namespace prefix soap of element soap:Envelope is not declared"},
        StrictCase{"BodyInNoNamespace", Replaced(Edited(kBodyOpen, "<Body>"), "</soap:Body>", "</Body>"), "soap:Client",
                   "the envelope has no Body"},
        StrictCase{"ElementBeforeTheBody", Edited(kBodyOpen, "<x:Extra xmlns:x=\"urn:x\"/>" + kBodyOpen), "soap:Client",
                   "the Body is not the first element of the envelope after its Header"},
        StrictCase{"TextInTheEnvelope", Edited(kBodyOpen, "junk" + kBodyOpen), "soap:Client",
                   "the Envelope holds text"},
        StrictCase{"TextInTheBody", Edited("<q1:Write", "junk<q1:Write"), "soap:Client", "the Body holds text"},
        // The header.
        StrictCase{"MustUnderstandOne",
                   WithHeader("<h:Session xmlns:h=\"urn:h\" soap:mustUnderstand=\"1\">7</h:Session>"),
                   "soap:MustUnderstand", "header entry Session of namespace urn:h must be understood"},
        StrictCase{"MustUnderstandTrue", WithHeader("<h:Session xmlns:h=\"urn:h\" soap:mustUnderstand=\" true \"/>"),
                   "soap:MustUnderstand", "header entry Session"},
        StrictCase{"MustUnderstandForTheNextActor",
                   WithHeader("<h:A xmlns:h=\"urn:h\"/><h:Session xmlns:h=\"urn:h\" soap:mustUnderstand=\"1\" "
                              "soap:actor=\"http://schemas.xmlsoap.org/soap/actor/next\"/>"),
                   "soap:MustUnderstand", "header entry Session"},
        StrictCase{
            "MustUnderstandThroughAnotherPrefix",
            WithHeader("<Session xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" e:mustUnderstand=\"1\"/>"),
            "soap:MustUnderstand", "header entry Session must be understood"},
        StrictCase{"MustUnderstandNeitherZeroNorOne",
                   WithHeader("<h:Session xmlns:h=\"urn:h\" soap:mustUnderstand=\"yes\"/>"), "soap:Client",
                   "mustUnderstand of header entry h:Session is not 0 or 1: \"yes\""},
        StrictCase{"TextInTheHeader", WithHeader("junk"), "soap:Client", "the Header holds text"},
        // The body and the parameters.
        StrictCase{"TwoElementsInTheBody", Edited("</q1:Write>", "</q1:Write><q1:Read xmlns:q1=\"urn:x\"/>"),
                   "soap:Client", "the Body holds more than one element: q1:Write and q1:Read"},
        StrictCase{"ParameterTwice", Edited("<nPort>801</nPort>", "<nPort>801</nPort><nPort>811</nPort>"),
                   "soap:Client", "parameter nPort appears twice in Write"},
        StrictCase{"MissingData", Edited("<pData>QUJDREVG</pData>", ""), "soap:Client",
                   "missing parameter pData in Write"},
        StrictCase{"UnknownParameter", Edited("<pData>", "<extra>1</extra><pData>"), "soap:Client",
                   "unknown parameter extra in Write"},
        StrictCase{"ReadsParameterInAWrite", Edited("<pData>", "<cbLen>6</cbLen><pData>"), "soap:Client",
                   "unknown parameter cbLen in Write"},
        StrictCase{"ElementInsideAParameter", WithPort("<v>801</v>"), "soap:Client",
                   "nPort holds an element (v), not only text"},
        StrictCase{"ElementInsideTheData", Edited("<pData>QUJDREVG</pData>", "<pData>QUJD<b/>REVG</pData>"),
                   "soap:Client", "pData holds an element (b)"},
        StrictCase{"TextBetweenParameters", Edited("<pData>", "junk<pData>"), "soap:Client", "Write holds text"},
        StrictCase{"UndeclaredParameterPrefix", WithNetId("n</netId><x:note>1</x:note><netId>"), "soap:Client",
                   "namespace prefix x of element x:note is not declared"},
        // xsd:unsignedInt.
        StrictCase{"MinusOne", WithPort("-1"), "soap:Client", "nPort is not an unsigned 32-bit decimal number: \"-1\""},
        StrictCase{"PlusMinus", WithPort("+-801"), "soap:Client", "nPort is not"},
        StrictCase{"TwoPluses", WithPort("++801"), "soap:Client", "nPort is not"},
        StrictCase{"PlusAlone", WithPort("+"), "soap:Client", "nPort is not"},
        StrictCase{"MinusAlone", WithPort(" - "), "soap:Client", "nPort is not"},
        StrictCase{"SpaceAfterThePlus", WithPort("+ 801"), "soap:Client", "nPort is not"},
        StrictCase{"PlusOutOfRange", WithPort("+4294967296"), "soap:Client", "nPort is not"},
        StrictCase{"OnlyWhitespace", WithPort(" \n\t "), "soap:Client", "nPort is not"},
        StrictCase{"ADecimalPoint", WithPort("801.0"), "soap:Client", "nPort is not"}),
    [](const testing::TestParamInfo<StrictCase>& row) { return row.param.name; });

TEST_F(SoapHandlerTest, TakesAnEscapedNetIdAsItsText) {
  // The Write and the first Read spell the same netId differently, with plain quotes and with
  // &quot;. The byte is found only if the memory key is the text after the references are
  // resolved.
  ASSERT_EQ(Write("a&lt;b&amp;\"c\"", "801", "1", "0", "1").status, 200u);
  EXPECT_EQ(Read("a&lt;b&amp;&quot;c&quot;", "801", "1", "0", "1"), "1");
  // Shows that the name was not cut at its first reference, which would have put the byte under a.
  EXPECT_EQ(Read("a", "801", "1", "0", "1"), std::string(1, '\0'));
}

}  // namespace
