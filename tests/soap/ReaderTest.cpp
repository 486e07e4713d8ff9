/*
 * Loads SOAP responses from streams in memory into a reader and checks the status, the fault and
 * the text of the result, also across several loads and after the reader is gone. A response text
 * is put together by the helpers at the top, turned into a stream by StreamOf and given to the
 * load through Holding. Fault and ResultNode answer for the latest load, so they come after it and
 * are refused when it failed. The last test leaves the reader and runs the conversions between
 * UTF-8 and UTF-16.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ComTypes.h"
#include "SoapTestSupport.h"
#include "StatusMatcher.h"
#include "TextPieces.h"
#include "Utf.h"

namespace {

using soaptest::Holding;
using testsupport::IsStatus;

// The prefix soap is bound here to the SOAP 1.1 namespace, so content placed after it can use that
// prefix without declaring it.
const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
const std::string kClose = "</soap:Body></soap:Envelope>";

// Content goes in as markup and is not escaped, so a caller can place a fault, loose text or
// nothing at all in the body.
std::string InBody(const std::string& content) { return kOpen + content + kClose; }

// The result node lies one level below the first element of the body. With a ppData element
// holding AQI= as the argument, the wrapper made here is that first element and ppData is the
// result node, whose text is AQI=.
std::string ReadResponse(const std::string& result) {
  return InBody("<q1:ReadResponse xmlns:q1=\"http://velmar.example/message/\">" + result + "</q1:ReadResponse>");
}

// What loading body must give. When load is a failure, fault and result are not compared, so those
// rows carry false and no text.
struct Response {
  const char* name;
  std::string body;
  HRESULT load;
  // True only for a Fault element in the SOAP namespace; a Fault without it counts as an ordinary
  // answer whose first child is the result.
  bool fault;
  std::optional<std::string> result;  // the result node's text in UTF-8; none: no result node
};
void PrintTo(const Response& row, std::ostream* os) { *os << row.name; }

class ReaderResponses : public testing::TestWithParam<Response> {};

TEST_P(ReaderResponses, LoadFaultAndResult) {
  const Response& row = GetParam();
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  IByteStreamPtr stream = soaptest::StreamOf(row.body);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check after the load shows that
  // the flag was written, on failure too.
  VARIANT_BOOL loaded = 7;
  // The raw_ form returns the status as a value, which is what the rows compare. A wrong status
  // ends the case here, since the checks below depend on whether the load succeeded.
  ASSERT_THAT(reader->raw_Load(Holding(stream.GetInterfacePtr()), _bstr_t(""), &loaded), IsStatus(row.load));
  EXPECT_EQ(loaded, SUCCEEDED(row.load) ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(row.load)) {
    // Nothing of a refused response can be queried.
    IXMLDOMNode* node = nullptr;
    EXPECT_THAT(reader->raw_ResultNode(&node), IsStatus(SOAP_E_UNEXPECTED));
    EXPECT_EQ(node, nullptr);
    return;
  }
  EXPECT_EQ(static_cast<bool>(reader->Fault()), row.fault);
  IXMLDOMNodePtr result = reader->ResultNode();
  // A missing node and an empty one are different answers: an empty ppData gives a node with the
  // text "", an empty body gives no node. The assertion also keeps the comparison below from
  // reading an optional that holds nothing.
  ASSERT_EQ(static_cast<bool>(result), row.result.has_value());
  if (result) {
    EXPECT_EQ(WideToUtf8(BstrView(result->Gettext())), *row.result);
  }
}

// A text long enough that the parse leaves it out and gives it to its node afterwards.
const std::string kLongText(3 * 4096, 'A');

// Well-formed only inside InBody, which declares the prefix soap. The faultcode stands first, so
// ResultNode finds it like any other result and gives "soap:Server".
const std::string kFault =
    "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>unknown port</faultstring></soap:Fault>";

INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderResponses,
    testing::Values(
        Response{"ReadResponse", ReadResponse("<ppData>AQI=</ppData>"), S_OK, false, "AQI="},
        Response{"EmptyResult", ReadResponse("<ppData/>"), S_OK, false, ""},
        Response{"OtherPrefixAndHeader",
                 "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Header/><E:Body>"
                 "<R><ppData>AQI=</ppData></R></E:Body></E:Envelope>",
                 S_OK, false, "AQI="},
        Response{"DefaultNamespaceEnvelope",
                 "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
                 "<R xmlns=\"\"><ppData>AQI=</ppData></R></Body></Envelope>",
                 S_OK, false, "AQI="},
        Response{"Fault", InBody(kFault), S_OK, true, "soap:Server"},
        Response{"FaultOutsideTheSoapNamespace", InBody("<Fault><faultcode>x</faultcode></Fault>"), S_OK, false, "x"},
        Response{"EmptyBody", InBody(""), S_OK, false, std::nullopt},
        Response{"ResponseWithoutResult", InBody("<q1:WriteResponse xmlns:q1=\"urn:m\"/>"), S_OK, false, std::nullopt},
        Response{"ResultIsTheFirstElement", ReadResponse("  text <first>1</first><second>2</second>"), S_OK, false,
                 "1"},
        Response{"NestedText", ReadResponse("<ppData>A<b>Q<c>I</c></b>=<![CDATA[<x>]]> </ppData>"), S_OK, false,
                 "AQI=<x> "},
        Response{"CdataResult", ReadResponse("<ppData><![CDATA[<x>&amp;]]></ppData>"), S_OK, false, "<x>&amp;"},
        Response{"EscapesAndNonAscii",
                 ReadResponse("<ppData>&lt;&amp;&#65;Gr\xC3\xBC\xC3\x9F"
                              "e</ppData>"),
                 S_OK, false,
                 "<&AGr\xC3\xBC\xC3\x9F"
                 "e"},
        Response{"DtdEntitiesAreNotExpanded",
                 "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + ReadResponse("<ppData>&e;</ppData>"), S_OK, false, "&e;"},
        Response{"NotXml", "this is not XML", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"Empty", "", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"Truncated", ReadResponse("<ppData>AQI=</ppData>").substr(0, 120), SOAP_E_NOT_XML, false,
                 std::nullopt},
        Response{"MismatchedTags", "<a><b></a></b>", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"TwoDocumentElements", InBody("") + "<more/>", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"TextAfterTheDocument", InBody("") + "trailing", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"LongResult", ReadResponse("<ppData>" + kLongText + "</ppData>"), S_OK, false, kLongText},
        Response{"LongResultInACommentOfItsOwn", ReadResponse("<ppData>x<!--a>" + kLongText + "<b-->y</ppData>"), S_OK,
                 false, "xy"},
        Response{"LongResultBetweenElements", ReadResponse("<ppData>x<b/>" + kLongText + "<c>y</c>z</ppData>"), S_OK,
                 false, "x" + kLongText + "yz"},
        Response{"LongResultBetweenEntities", ReadResponse("<ppData>&lt;" + kLongText + "&amp;</ppData>"), S_OK, false,
                 "<" + kLongText + "&"},
        Response{"LongTextAtTheStartOfTheBody", InBody(kLongText + "<R><ppData>AQI=</ppData></R>"), S_OK, false,
                 "AQI="},
        Response{"LongTextAtTheEndOfTheBody", ReadResponse("<ppData>AQI=</ppData>") + kLongText, SOAP_E_NOT_XML, false,
                 std::nullopt},
        Response{"LongTextBeforeTheBodyEnds", InBody("<R><ppData>AQI=</ppData></R>" + kLongText), S_OK, false, "AQI="},
        Response{"LongFaultCode", InBody("<soap:Fault><faultcode>" + kLongText + "</faultcode></soap:Fault>"), S_OK,
                 true, kLongText},
        Response{"LongWhitespaceAfterTheDocument", InBody("") + std::string(kLongText.size(), ' ') + "<!---->", S_OK,
                 false, std::nullopt},
        Response{"LongTextAfterTheDocument", InBody("") + kLongText + "<!---->", SOAP_E_NOT_XML, false, std::nullopt},
        Response{"LongTextAfterTheDocumentAfterASpace", InBody("") + " " + kLongText + "<!---->", SOAP_E_NOT_XML, false,
                 std::nullopt},
        Response{"Html", "<html><body><h1>Not Found</h1></body></html>", SOAP_E_NOT_ENVELOPE, false, std::nullopt},
        Response{"EnvelopeWithoutNamespace", "<Envelope><Body><R><p>1</p></R></Body></Envelope>", SOAP_E_NOT_ENVELOPE,
                 false, std::nullopt},
        Response{"Soap12Namespace",
                 "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>",
                 SOAP_E_NOT_ENVELOPE, false, std::nullopt},
        Response{"EnvelopeWithoutBody",
                 "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/></s:Envelope>",
                 SOAP_E_NOT_ENVELOPE, false, std::nullopt},
        Response{"BodyInAnotherNamespace",
                 "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body xmlns=\"urn:x\"/>"
                 "</s:Envelope>",
                 SOAP_E_NOT_ENVELOPE, false, std::nullopt}),
    soaptest::RowName());

// The first faultstring has another prefix and namespace than the fault, yet it is the one found;
// the loose text before it and the second faultstring must not get in the way.
TEST(Reader, AFaultsChildElementsAreFoundByTheirLocalName) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  IByteStreamPtr response = soaptest::StreamOf(
      InBody("<soap:Fault><faultcode>soap:Client</faultcode>text<f:faultstring xmlns:f=\"urn:f\">out of <b>range</b>"
             "</f:faultstring><faultstring>second</faultstring></soap:Fault>"));
  ASSERT_EQ(reader->Load(Holding(response.GetInterfacePtr()), ""), VARIANT_TRUE);
  IXMLDOMNodePtr fault = reader->Fault();
  ASSERT_TRUE(fault);
  IXMLDOMNodePtr faultString = fault->ChildElement("faultstring");
  ASSERT_TRUE(faultString);
  // The text is gathered from the nested element too: "out of " and "range" become "out of range".
  EXPECT_EQ(faultString->Gettext().Ansi(), "out of range") << "the first of them, with all its text";
  EXPECT_EQ(fault->ChildElement("faultcode")->Gettext().Ansi(), "soap:Client");
  EXPECT_FALSE(fault->ChildElement("detail"));
  EXPECT_FALSE(fault->ChildElement("b")) << "only children, not deeper elements";
  // A null out pointer is answered with a status, although the element asked for exists.
  EXPECT_THAT(fault->raw_ChildElement(_bstr_t("faultcode"), nullptr), IsStatus(E_POINTER));
}

// Having no document is an error of its own, unlike a loaded response without a fault, where the
// query succeeds and gives no node.
TEST(Reader, RefusesQueriesBeforeALoadAndAfterAFailedOne) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  IXMLDOMNode* node = nullptr;
  EXPECT_THAT(reader->raw_Fault(&node), IsStatus(SOAP_E_UNEXPECTED));
  EXPECT_THAT(reader->raw_ResultNode(&node), IsStatus(SOAP_E_UNEXPECTED));

  IByteStreamPtr good = soaptest::StreamOf(ReadResponse("<ppData>AQI=</ppData>"));
  // This load must succeed, or the refusal after the bad one would not show that a failed load
  // also discards the response before it.
  ASSERT_EQ(reader->Load(Holding(good.GetInterfacePtr()), ""), VARIANT_TRUE);
  IByteStreamPtr bad = soaptest::StreamOf("<broken");
  VARIANT_BOOL loaded = VARIANT_TRUE;
  // The second argument may be null instead of an empty string: the status is still that of the
  // broken text.
  EXPECT_THAT(reader->raw_Load(Holding(bad.GetInterfacePtr()), nullptr, &loaded), IsStatus(SOAP_E_NOT_XML));
  EXPECT_THAT(reader->raw_ResultNode(&node), IsStatus(SOAP_E_UNEXPECTED));
  EXPECT_EQ(node, nullptr);
}

// Two kinds of wrong source give two statuses: a variant that holds a string is E_INVALIDARG, an
// object that is no stream is E_NOINTERFACE.
TEST(Reader, RefusesASourceThatIsNotAStream) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  // Starts as true, so the false at the end can come only from the refused loads.
  VARIANT_BOOL loaded = VARIANT_TRUE;
  EXPECT_THAT(reader->raw_Load(_variant_t("<xml/>"), nullptr, &loaded), IsStatus(E_INVALIDARG));
  // The cast makes a variant that holds an interface pointer, so this source passes the check on
  // the variant's type and fails only when asked for the stream. The serializer serves as an
  // object without that interface.
  EXPECT_THAT(reader->raw_Load(_variant_t(static_cast<IUnknown*>(serializer.GetInterfacePtr())), nullptr, &loaded),
              IsStatus(E_NOINTERFACE));
  EXPECT_EQ(loaded, VARIANT_FALSE);
}

// A node given out belongs to its holder: neither another load nor the end of the reader may
// change its text.
TEST(Reader, NodeOutlivesTheReaderAndItsNextLoad) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  IByteStreamPtr first = soaptest::StreamOf(ReadResponse("<ppData>Zmlyc3Q=</ppData>"));
  reader->Load(Holding(first.GetInterfacePtr()), "");
  IXMLDOMNodePtr node = reader->ResultNode();
  IByteStreamPtr second = soaptest::StreamOf(ReadResponse("<ppData>c2Vjb25k</ppData>"));
  reader->Load(Holding(second.GetInterfacePtr()), "");
  // The reader and the first stream go before the text is read, so a node that merely pointed into
  // one of them would fail here.
  reader.Release();
  first.Release();
  EXPECT_EQ(node->Gettext().Ansi(), "Zmlyc3Q=");
}

// A long text lies in the room of the response's bytes, which the next load takes over once
// no node holds it: a node still held keeps its own text, and every load shows only its own.
TEST(Reader, ALongTextIsItsNodesAcrossLoads) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  // As long as kLongText but of another letter, so bytes left over from an earlier response show
  // up in the comparison even when the lengths agree.
  const std::string longB(kLongText.size(), 'B');
  // The results have 12288, 12288, 4, 24576 and 0 characters, so the room for the bytes is met by
  // a text of the same size, a shorter one, a longer one and an empty one.
  const std::string responses[] = {
      ReadResponse("<ppData>" + kLongText + "</ppData>"), ReadResponse("<ppData>" + longB + "</ppData>"),
      ReadResponse("<ppData>AQI=</ppData>"), ReadResponse("<ppData>" + longB + kLongText + "</ppData>"),
      ReadResponse("<ppData></ppData>")};
  const std::string results[] = {kLongText, longB, "AQI=", longB + kLongText, ""};
  IXMLDOMNodePtr first;
  for (std::size_t i = 0; i < std::size(responses); ++i) {
    IByteStreamPtr stream = soaptest::StreamOf(responses[i]);
    ASSERT_EQ(reader->Load(Holding(stream.GetInterfacePtr()), ""), VARIANT_TRUE) << i;
    // The stream may change or go once it is loaded.
    stream->Clear();
    stream.Release();
    IXMLDOMNodePtr result = reader->ResultNode();
    ASSERT_TRUE(result) << i;
    EXPECT_EQ(result->Gettext().Ansi(), results[i]) << i;
    // Only the first node is kept beyond its turn. The second load therefore meets a response that
    // is still held, while the later ones follow responses whose node was let go at the end of the
    // turn.
    if (i == 0) first = result;
  }
  reader.Release();
  // Read again after four more loads and without the reader: the text must still be the one of the
  // first response.
  EXPECT_EQ(first->Gettext().Ansi(), kLongText);
}

// A reader parses each response into the document of the one before once nothing holds
// that: the next answer, a fault or a failure must not show anything of the earlier one.
TEST(Reader, EachLoadShowsOnlyItsOwnResponse) {
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  // The failure stands between good responses, so the last load also shows that a reader is usable
  // again after refusing one.
  const std::string responses[] = {ReadResponse("<ppData>Zmlyc3Q=</ppData>"), InBody(kFault), "<broken",
                                   ReadResponse("<ppData>c2Vjb25k</ppData>")};
  const HRESULT statuses[] = {S_OK, S_OK, SOAP_E_NOT_XML, S_OK};
  // The null marks the load that fails; there the query for a fault must be refused and the result
  // is not asked for.
  const char* const results[] = {"Zmlyc3Q=", "soap:Server", nullptr, "c2Vjb25k"};
  for (std::size_t i = 0; i < std::size(responses); ++i) {
    IByteStreamPtr stream = soaptest::StreamOf(responses[i]);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(reader->raw_Load(Holding(stream.GetInterfacePtr()), nullptr, &loaded), statuses[i]) << i;
    IXMLDOMNode* fault = nullptr;
    EXPECT_THAT(reader->raw_Fault(&fault), IsStatus(results[i] ? S_OK : SOAP_E_UNEXPECTED)) << i;
    // Only the second response holds a fault. For the first and the last one the query succeeds
    // with a null node, so a fault left over from the second would show in the last.
    EXPECT_EQ(fault != nullptr, i == 1) << i;
    // The raw_ call hands over a reference that no smart pointer holds, so it is released by hand;
    // kept, it would also hold on to the document that the next load is meant to reuse.
    if (fault) fault->Release();
    if (!results[i]) continue;
    EXPECT_EQ(reader->ResultNode()->Gettext().Ansi(), results[i]) << i;
  }
}

// Parsing, reading the text and freeing the nodes all meet this depth. A walk that calls itself
// once for each level would need 200000 frames at the same time and could exhaust the stack.
TEST(Reader, SurvivesDeepNesting) {
  constexpr int kDepth = 200000;
  // 200000 start tags of three characters, one "x" and 200000 end tags of four make 1,400,001
  // characters, with the only text at the innermost level.
  std::string nested;
  for (int i = 0; i < kDepth; ++i) nested += "<d>";
  nested += "x";
  for (int i = 0; i < kDepth; ++i) nested += "</d>";
  IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
  IByteStreamPtr stream = soaptest::StreamOf(ReadResponse("<ppData>" + nested + "</ppData>"));
  ASSERT_EQ(reader->Load(Holding(stream.GetInterfacePtr()), ""), VARIANT_TRUE);
  EXPECT_EQ(reader->ResultNode()->Gettext().Ansi(), "x");
}

// The texts between the components and the XML: ASCII runs are converted several
// characters at a time (sixty-four, thirty-two or sixteen), so a character beyond ASCII must
// be found wherever it falls: in any block of any width, or in the characters after the last.
TEST(Utf, ACharacterBeyondAsciiAnywhereInALongerText) {
  using testsupport::InsertAt;
  // One character in both encodings. The three used take two, three and four bytes in UTF-8 and
  // one, one and two units in UTF-16, the last as a surrogate pair.
  struct Character {
    std::u16string_view wide;
    std::string_view utf8;
  };
  const Character characters[] = {
      {u"\u00FC", "\xC3\xBC"}, {u"\u4E2D", "\xE4\xB8\xAD"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}};
  // A block of sixty-four, one of thirty-two and a few more: the widening's wide turns, its
  // runs of sixteen and its single characters.
  const std::u16string_view wideAscii =
      u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<>&/"
      u"=+-*abcdefghijklmnopqrstuvwxyz0123456789ABCDE";
  // Must hold the same characters as wideAscii, since each text is the expected result of
  // converting the other. The 111 characters are 64, 32 and 15 more.
  const std::string_view utf8Ascii =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<>&/=+-*abcdefghijklmnopqrstuvwxyz0123456789ABCDE";
  for (const Character& character : characters) {
    // The end is included, so the character is also placed behind the last one: 112 positions for
    // each of the three characters.
    for (std::size_t at = 0; at <= utf8Ascii.size(); ++at) {
      // The same index fits both texts because an ASCII character takes one unit in either
      // encoding.
      const std::u16string wide = InsertAt(wideAscii, at, character.wide);
      const std::string utf8 = InsertAt(utf8Ascii, at, character.utf8);
      EXPECT_EQ(WideToUtf8(wide), utf8) << at;
      EXPECT_EQ(Utf8ToWide(utf8), wide) << at;
      // With false the _bstr_t takes over the string that Utf8ToBstr allocated and frees it; a
      // copy would leave the original without an owner.
      const _bstr_t bstr(Utf8ToBstr(utf8), false);
      EXPECT_EQ(BstrView(bstr), wide) << at;
    }
  }
  // An unpaired surrogate after a group of ASCII becomes U+FFFD.
  EXPECT_EQ(WideToUtf8(u"abcde\xD800"
                       u"fgh"),
            "abcde\xEF\xBF\xBD"
            "fgh");
}

}  // namespace
