#include <gtest/gtest.h>

#include <ostream>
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

const std::string kReadAction = "\"" + kNamespaceBase + "/action/VelmarSync.Read\"";
const std::string kWriteAction = "\"" + kNamespaceBase + "/action/VelmarSync.Write\"";

class SoapHandlerTest : public testing::Test {
 protected:
  SoapHandlerTest() : m_memory(MemoryLayout{{801, 811}, 65536, 16}), m_handler(m_memory, kNamespaceBase) {}

  // The bytes a Read answers, or a description of the fault it got instead.
  std::string Read(const std::string& netId, const std::string& port, const std::string& group,
                   const std::string& offset, const std::string& count) {
    const SoapReply reply = m_handler.Handle(ReadBody(netId, port, group, offset, count), kReadAction);
    if (reply.status != 200) return "fault: " + ElementText(reply.body, "faultstring");
    return DecodeBase64(ElementText(reply.body, "ppData")).value_or("<bad base64>");
  }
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
  EXPECT_EQ(reply.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\"><ppData>AAA=</ppData></q1:ReadResponse>"
            "</soap:Body></soap:Envelope>");
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "3", "81"), std::string(81, '\0'));
}

TEST_F(SoapHandlerTest, AnswersAWriteWithAnEmptyResponseAndReadsTheBytesBack) {
  const SoapReply reply = Write("127.0.0.1.1.1", "801", "16416", "3",
                                std::string("Gr\xFC\xDF"
                                            "e\0!",
                                            7));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.operation, "Write");
  EXPECT_EQ(reply.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<q1:WriteResponse xmlns:q1=\"http://velmar.example/message/\"></q1:WriteResponse>"
            "</soap:Body></soap:Envelope>");
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "0", "12"), std::string("\0\0\0Gr\xFC\xDF"
                                                                          "e\0!\0\0",
                                                                          12));
  // The last bytes of memory are as writable as the first.
  EXPECT_EQ(Write("127.0.0.1.1.1", "801", "16416", "65535", "Z").status, 200u);
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "65535", "1"), "Z");
  EXPECT_EQ(Read("127.0.0.1.1.1", "801", "16416", "65536", "0"), "");
}

TEST_F(SoapHandlerTest, KeepsSeparateMemoryPerNetIdPortAndGroup) {
  ASSERT_EQ(Write("1.1.1.1.1.1", "801", "16416", "0", "AB").status, 200u);
  EXPECT_EQ(Read("1.1.1.1.1.1", "801", "16416", "0", "2"), "AB");
  EXPECT_EQ(Read("2.2.2.2.1.1", "801", "16416", "0", "2"), std::string(2, '\0'));
  EXPECT_EQ(Read("1.1.1.1.1.1", "811", "16416", "0", "2"), std::string(2, '\0'));
  EXPECT_EQ(Read("1.1.1.1.1.1", "801", "16417", "0", "2"), std::string(2, '\0'));
}

struct FaultCase {
  const char* name;
  std::string body;
  std::string faultcode;
  std::string faultstring;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SoapHandlerFaultTest : public SoapHandlerTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SoapHandlerFaultTest, AnswersWithASoapFaultAndChangesNoMemory) {
  const SoapReply reply = m_handler.Handle(GetParam().body, "");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultcode"), GetParam().faultcode);
  EXPECT_EQ(ElementText(reply.body, "faultstring"), GetParam().faultstring);
  EXPECT_TRUE(reply.body.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope")) << reply.body;
  // Not even a part of a refused write lands.
  EXPECT_EQ(Read("n", "801", "1", "65530", "6"), std::string(6, '\0'));
}

const std::string kMessage = kNamespaceBase + "/message/";
std::string ReadWith(const std::string& parameters) {
  return Envelope("<q1:Read xmlns:q1=\"" + kMessage + "\">" + parameters + "</q1:Read>");
}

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
        FaultCase{"NoBody", "<s:Envelope xmlns:s=\"x\"><s:Header/></s:Envelope>", "soap:Client",
                  "the envelope has no Body"},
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
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(SoapHandlerTest, RefusesASoapActionThatNamesTheOtherOperation) {
  const SoapReply reply = m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), kWriteAction);
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultstring"),
            "SOAPAction http://velmar.example/action/VelmarSync.Write does not match operation Read");
  // Any other action, or none, leaves the choice to the body.
  EXPECT_EQ(m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), "").status, 200u);
  EXPECT_EQ(m_handler.Handle(ReadBody("n", "801", "1", "0", "1"), "\"urn:whatever\"").status, 200u);
}

TEST_F(SoapHandlerTest, ReportsAFullMemoryAsTheServersFault) {
  DeviceMemory small(MemoryLayout{{801}, 16, 2});
  const SoapHandler handler(small, kNamespaceBase);
  const std::string data = EncodeBase64("x");
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "1", "0", data), "").status, 200u);
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "2", "0", data), "").status, 200u);
  const SoapReply reply = handler.Handle(WriteBody("n", "801", "3", "0", data), "");
  EXPECT_EQ(reply.status, 500u);
  EXPECT_EQ(ElementText(reply.body, "faultcode"), "soap:Server");
  EXPECT_EQ(ElementText(reply.body, "faultstring"), "device memory is full: no more than 2 index groups");
  // Groups that exist stay writable.
  EXPECT_EQ(handler.Handle(WriteBody("n", "801", "1", "1", data), "").status, 200u);
}

// What other SOAP stacks send differs in prefixes, namespaces and whitespace; the device
// matches by local name and takes them all.
TEST_F(SoapHandlerTest, AcceptsRequestsOfOtherShapes) {
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"other prefixes and SOAP 1.2",
       "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body>"
       "<m:Write xmlns:m=\"urn:other\"><m:netId>a</m:netId><m:nPort>801</m:nPort><m:indexGroup>5</m:indexGroup>"
       "<m:indexOffset>0</m:indexOffset><m:pData>T0s=</m:pData></m:Write></env:Body></env:Envelope>"},
      {"default namespace, whitespace, parameters in another order",
       "<?xml version=\"1.0\"?>\n<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n <Body>\n"
       "  <Write xmlns=\"" +
           kMessage +
           "\">\n   <pData>\n T0\n s=\n</pData>\n   <nPort> 801 </nPort>\n"
           "   <netId xmlns=\"xsd:string\">a</netId><indexOffset>\t0</indexOffset><indexGroup>05</indexGroup>\n"
           "   <unknownExtra>ignored</unknownExtra>\n  </Write>\n </Body>\n</Envelope>\n"},
      {"CDATA and a UTF-8 byte order mark",
       "\xEF\xBB\xBF<s:Envelope xmlns:s=\"x\"><s:Body><Write><netId><![CDATA[a]]></netId><nPort>801</nPort>"
       "<indexGroup>5</indexGroup><indexOffset>0</indexOffset><pData><![CDATA[T0s=]]></pData></Write></s:Body>"
       "</s:Envelope>"},
      {"a parameter's text in several pieces",
       "<s:Envelope xmlns:s=\"x\"><s:Body><Write><netId>a</netId><nPort>8<!-- -->01</nPort>"
       "<indexGroup>5</indexGroup><indexOffset>0</indexOffset><pData>T<![CDATA[0s]]>=</pData></Write></s:Body>"
       "</s:Envelope>"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Write("a", "801", "5", "0", "--").status, 200u);
    const SoapReply reply = m_handler.Handle(c.body, "");
    EXPECT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
    EXPECT_EQ(Read("a", "801", "5", "0", "2"), "OK") << c.name;
  }
}

TEST_F(SoapHandlerTest, TakesAnEscapedNetIdAsItsText) {
  ASSERT_EQ(Write("a&lt;b&amp;\"c\"", "801", "1", "0", "1").status, 200u);
  EXPECT_EQ(Read("a&lt;b&amp;&quot;c&quot;", "801", "1", "0", "1"), "1");
  EXPECT_EQ(Read("a", "801", "1", "0", "1"), std::string(1, '\0'));
}

}  // namespace
