/*
 * Drives the SOAP serializer through its COM interface and compares the bytes that reach a stream
 * with golden files or literal envelopes. A request follows one order: Init with a stream,
 * BeginEnvelope, BeginBody, nested elements with their texts, then the matching End calls, and the
 * bytes are looked at once EndEnvelope has returned. Where a refusal is expected, the raw_ form of
 * a method is called, since it hands back the HRESULT to compare. Later tests use one serializer
 * for many requests, with Prepare between them, and check that neither a refused call nor an
 * earlier request leaves anything behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "ComObject.h"
#include "ComTypes.h"
#include "SoapTestSupport.h"
#include "StatusMatcher.h"

namespace {

using soaptest::BytesOf;
using soaptest::Holding;
using testsupport::IsStatus;

// Part of the bytes compared with the golden files, so a change here needs the same change there.
constexpr const char* kMessageNamespace = "http://velmar.example/message/";

// One child element of the operation: Request writes it without a prefix and closes it before the
// next.
struct Parameter {
  const char* name;
  // Goes to BeginElement unchanged as the namespace argument; most rows pass an empty one.
  const char* ns;
  // Handed on through c_str(), so a zero byte would end the text early.
  std::string text;
};

// The calls of one request, in the client's order; returns the bytes written.
std::string Request(const char* operation, const std::vector<Parameter>& parameters) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  // The other tests leave this out on a new serializer; it matters once a serializer is used
  // again, as in WriteOne.
  serializer->Prepare();
  serializer->Init(Holding(stream.GetInterfacePtr()));
  serializer->BeginEnvelope("soap", "STANDARD", "");
  serializer->BeginBody("STANDARD");
  // This element binds q1 to the message namespace. The style NONE keeps the encodingStyle
  // attribute off it, although the envelope and the body ask for STANDARD.
  serializer->BeginElement(operation, kMessageNamespace, "NONE", "q1");
  for (const Parameter& parameter : parameters) {
    serializer->BeginElement(parameter.name, parameter.ns, "NONE", "");
    serializer->WriteText(parameter.text.c_str());
    serializer->EndElement();
  }
  // Closes the operation; the loop has closed each parameter already, and EndBody refuses to run
  // while an element is open.
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  return BytesOf(stream.GetInterfacePtr());
}

// Only netId varies, so that the markup test can put a hostile text in the very request whose
// plain form the golden file holds.
std::string ReadRequest(const std::string& netId) {
  return Request("Read", {{"netId", "", netId},
                          {"nPort", "", "801"},
                          {"indexGroup", "", "16416"},
                          {"indexOffset", "", "1"},
                          {"cbLen", "", "2"}});
}

std::string Golden(const char* name) {
  // Binary mode keeps the line ends as they are in the file; a translated one would break a
  // comparison byte for byte.
  std::ifstream file(std::string(QUENDAL_SOAP_GOLDEN_DIR) + "/" + name, std::ios::binary);
  // A missing file fails here but does not stop the test: the function then returns an empty
  // string, so the caller's comparison fails as well.
  EXPECT_TRUE(file) << name;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(Serializer, WritesTheReadRequestByteForByte) {
  EXPECT_EQ(ReadRequest("127.0.0.1.1.1"), Golden("read_request.xml"));
}

TEST(Serializer, WritesTheWriteRequestByteForByte) {
  // "Grüße" in the ANSI code page, as the client sends a string variable.
  const std::string written = Request("Write", {{"netId", "xsd:string", "127.0.0.1.1.1"},
                                                {"nPort", "", "801"},
                                                {"indexGroup", "", "16416"},
                                                {"indexOffset", "", "3"},
                                                {"pData", "", "R3L832U="}});
  EXPECT_EQ(written, Golden("write_request.xml"));
}

// The text tries to close its own element, to add a sibling and to pass off a ready-made
// reference. Parsing the request again shows whether any of that became structure.
TEST(Serializer, MarkupInATextCannotChangeTheStructure) {
  const std::string netId = "a<b>&c\"d'e</netId><evil/>&amp;";
  const std::string written = ReadRequest(netId);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(written.c_str()));
  // pugixml does not resolve namespaces, so the elements are looked up by prefix and name exactly
  // as written.
  const pugi::xml_node read = document.child("soap:Envelope").child("soap:Body").child("q1:Read");
  std::vector<std::string> children;
  for (pugi::xml_node child : read.children()) children.push_back(child.name());
  // Had the text been written unescaped, its evil element would show up in this list next to
  // netId.
  EXPECT_EQ(children, (std::vector<std::string>{"netId", "nPort", "indexGroup", "indexOffset", "cbLen"}));
  // The text has to survive the round trip unchanged: its final &amp; must come back as five
  // characters, which needs the ampersand itself to be escaped.
  EXPECT_EQ(read.child("netId").text().get(), netId);
  // Looks at the bytes too, because the parsed value alone would be the same for a CDATA section.
  EXPECT_NE(written.find("a&lt;b"), std::string::npos);
}

// A text's ASCII characters are escaped on the way from UTF-16, the rest from its first
// character beyond ASCII through UTF-8: references must be right on both sides of that.
struct Escape {
  const char* name;
  // UTF-16 as given to WriteText. The view points at a string literal, so it stays valid for the
  // whole run.
  std::u16string_view text;
  // The expected UTF-8 bytes between the tags, references included.
  std::string_view written;
};
// GoogleTest finds this by argument type and prints the row's name instead of a dump of the
// struct.
void PrintTo(const Escape& row, std::ostream* os) { *os << row.name; }

class SerializerEscapes : public testing::TestWithParam<Escape> {};

TEST_P(SerializerEscapes, OnBothSidesOfACharacterBeyondAscii) {
  const Escape& row = GetParam();
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  serializer->BeginEnvelope("env", "NONE", "");
  serializer->BeginBody("NONE");
  serializer->BeginElement("t", "", "NONE", "");
  // A view need not end in a zero, so it is copied into a string before c_str() is taken.
  serializer->WriteText(_bstr_t(std::u16string(row.text).c_str()));
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  const std::string bytes = BytesOf(stream.GetInterfacePtr());
  // Only the end of the request is compared; the XML declaration and the envelope's start tag are
  // the same for every row.
  const std::string tail = "<env:Body><t>" + std::string(row.written) + "</t></env:Body></env:Envelope>";
  // Without this check a request shorter than the tail would make the unsigned subtraction below
  // wrap around, and substr would throw instead of the test reporting the bytes.
  ASSERT_GE(bytes.size(), tail.size()) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerializerEscapes,
                         testing::Values(Escape{"AsciiOnly", u"a&b<c>d\"e'\tf", "a&amp;b&lt;c&gt;d\"e'\tf"},
                                         Escape{"MarkupAfterNonAscii", u"\u00FC&<>", "\xC3\xBC&amp;&lt;&gt;"},
                                         Escape{"MarkupAroundNonAscii", u"&x\u00FCy<", "&amp;x\xC3\xBCy&lt;"},
                                         Escape{"SurrogatePairThenMarkup", u"ab\U0001F600>", "ab\xF0\x9F\x98\x80&gt;"},
                                         Escape{"LoneSurrogateThenMarkup", u"a\xDC00&", "a\xEF\xBF\xBD&amp;"},
                                         Escape{"LineBreaks", u"\r\n", "\r\n"}),
                         soaptest::RowName());

// A text refused after whole blocks of it were written takes nothing into the request: the
// element stays empty, and the next text starts where the refused one would have.
TEST(Serializer, ARefusedLongTextLeavesNoTrace) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  serializer->BeginEnvelope("env", "NONE", "");
  serializer->BeginBody("NONE");
  serializer->BeginElement("t", "", "NONE", "");
  // XML 1.0 does not allow U+0001. It stands behind 40 plain characters, so the refusal comes only
  // after a good part of the text could have been written.
  const std::u16string refused = std::u16string(40, u'A') + u'\x01';
  EXPECT_THAT(serializer->raw_WriteText(_bstr_t(refused.c_str())), IsStatus(E_INVALIDARG));
  // No text was accepted, so the element has to close as <t/>, with none of the 40 characters in
  // it.
  serializer->EndElement();
  serializer->BeginElement("u", "", "NONE", "");
  // The same with a character beyond ASCII, which takes the UTF-8 path: U+FFFF is a noncharacter
  // that XML refuses, here behind 33 plain ones.
  EXPECT_THAT(serializer->raw_WriteText(_bstr_t((std::u16string(33, u'B') + u"\uFFFF").c_str())),
              IsStatus(E_INVALIDARG));
  // A refused text does not spoil the request: the same element still takes another one, and the
  // result must be exactly <u>ok</u>.
  serializer->WriteText("ok");
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  const std::string bytes = BytesOf(stream.GetInterfacePtr());
  EXPECT_NE(bytes.find("<env:Body><t/><u>ok</u></env:Body>"), std::string::npos) << bytes;
}

// Names beyond ASCII are XML names too; they are written in UTF-8 like the texts.
TEST(Serializer, WritesNamesBeyondAsciiInUtf8) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  serializer->BeginEnvelope("env", "NONE", "");
  serializer->BeginBody("NONE");
  serializer->BeginElement(u"Gr\u00F6\u00DFe", u"urn:\u00E4", u"NONE", u"p\u00E4");
  // The namespace is empty but the prefix is not: the element uses the binding its parent made, so
  // no second xmlns is written.
  serializer->BeginElement(u"x\u4E2D", u"", u"NONE", u"p\u00E4");
  serializer->EndElement();
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  // The literal is split between \x9F and the e of the name because a hex escape takes in every
  // hex digit that follows, and e is one.
  EXPECT_EQ(BytesOf(stream.GetInterfacePtr()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<p\xC3\xA4:Gr\xC3\xB6\xC3\x9F"
            "e xmlns:p\xC3\xA4=\"urn:\xC3\xA4\"><p\xC3\xA4:x\xE4\xB8\xAD/></p\xC3\xA4:Gr\xC3\xB6\xC3\x9F"
            "e></env:Body></env:Envelope>");
}

// Four nested elements without prefixes cover a new default namespace, an inherited one, a reset
// to none and an inherited none.
TEST(Serializer, DeclaresDefaultNamespacesOnlyWhereTheyChange) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  // Naming UTF-8 gives the same XML declaration as the empty string does in the other tests.
  serializer->BeginEnvelope("env", "NONE", "UTF-8");
  serializer->BeginBody("NONE");
  serializer->BeginElement("outer", "urn:a", "NONE", "");
  // The parent's default is urn:a already, so this becomes a bare <same>.
  serializer->BeginElement("same", "urn:a", "NONE", "");
  // An empty namespace inside urn:a has to be written as xmlns="", or the element would inherit
  // urn:a.
  serializer->BeginElement("reset", "", "NONE", "");
  // No namespace is in force here any more, so none is declared; STANDARD adds the encodingStyle
  // attribute, which carries the envelope's prefix.
  serializer->BeginElement("plain", "", "STANDARD", "");
  // Closes all four elements, the innermost first.
  for (int i = 0; i < 4; ++i) serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  EXPECT_EQ(BytesOf(stream.GetInterfacePtr()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<outer xmlns=\"urn:a\"><same><reset xmlns=\"\">"
            "<plain env:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"/>"
            "</reset></same></outer></env:Body></env:Envelope>");
}

// The envelope's prefix may be bound to another namespace by an element; the encodingStyle
// attributes, which take that prefix, are refused there (see the misuse rows) and written
// again once the binding is out of scope.
TEST(Serializer, RebindsTheEnvelopePrefixOnlyWithinTheElementThatSaysSo) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  serializer->BeginEnvelope("soap", "NONE", "");
  serializer->BeginBody("NONE");
  // From here to its end tag, soap means urn:a and not the envelope namespace.
  serializer->BeginElement("Read", "urn:a", "NONE", "soap");
  // Takes the nearest binding of soap, so this element is in urn:a.
  serializer->BeginElement("x", "", "NONE", "soap");
  serializer->EndElement();
  serializer->EndElement();
  // Read is closed and soap means the envelope namespace again, so the STANDARD attribute can be
  // written.
  serializer->BeginElement("y", "", "STANDARD", "");
  serializer->EndElement();
  // Binding the prefix to the envelope's own namespace leaves its meaning as it was: the
  // declaration is written once more, and STANDARD is accepted on the same element.
  serializer->BeginElement("z", "http://schemas.xmlsoap.org/soap/envelope/", "STANDARD", "soap");
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  EXPECT_EQ(BytesOf(stream.GetInterfacePtr()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<soap:Read xmlns:soap=\"urn:a\"><soap:x/></soap:Read>"
            "<y soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"/>"
            "<soap:z xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"/>"
            "</soap:Body></soap:Envelope>");
}

// Each row drives a serializer (already given a stream) into a misuse; the last call's
// status is what the row expects.
struct Misuse {
  const char* name;
  // In the rows, SOAP_E_UNEXPECTED stands for a call out of order, E_INVALIDARG for an argument
  // that is refused, and E_NOINTERFACE for an object that is not a stream.
  HRESULT expected;
  // Returns the status of its last call, made in the raw_ form; the calls before it only bring the
  // serializer into the state the row needs.
  std::function<HRESULT(ISerializer&)> calls;
};
void PrintTo(const Misuse& row, std::ostream* os) { *os << row.name; }

// Leaves the body open with no element in it, the state most rows start from and the one the whole
// request after the misuse needs.
HRESULT Open(ISerializer& s) {
  s.BeginEnvelope("soap", "STANDARD", "");
  s.BeginBody("STANDARD");
  return S_OK;
}

class SerializerMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(SerializerMisuse, FailsWithoutDamage) {
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr stream = soaptest::StreamOf("");
  serializer->Init(Holding(stream.GetInterfacePtr()));
  EXPECT_THAT(GetParam().calls(*serializer.GetInterfacePtr()), IsStatus(GetParam().expected));
  // Whatever the row had begun, nothing of an unfinished request may have reached the stream.
  EXPECT_EQ(BytesOf(stream.GetInterfacePtr()), "");
  // Prepare forgets the broken request: a whole one can follow.
  serializer->Prepare();
  // The same stream is given again; as it is still empty, the search below sees only the new
  // request.
  serializer->Init(Holding(stream.GetInterfacePtr()));
  Open(*serializer.GetInterfacePtr());
  serializer->BeginElement("Read", kMessageNamespace, "NONE", "q1");
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
  EXPECT_NE(BytesOf(stream.GetInterfacePtr()).find("<q1:Read xmlns:q1="), std::string::npos);
}

// Makes the string for a raw_ call. The temporary lives until the end of the full expression, so
// it outlasts the call it is passed to.
_bstr_t B(const char16_t* text) { return _bstr_t(text); }

INSTANTIATE_TEST_SUITE_P(
    Rows, SerializerMisuse,
    testing::Values(
        Misuse{"EndElementWithoutBegin", SOAP_E_UNEXPECTED, [](ISerializer& s) { return Open(s), s.raw_EndElement(); }},
        Misuse{"TextWithoutElement", SOAP_E_UNEXPECTED,
               [](ISerializer& s) { return Open(s), s.raw_WriteText(B(u"x")); }},
        Misuse{"TextBeforeEnvelope", SOAP_E_UNEXPECTED, [](ISerializer& s) { return s.raw_WriteText(B(u"x")); }},
        Misuse{"ElementBeforeBody", SOAP_E_UNEXPECTED,
               [](ISerializer& s) {
                 // The envelope is open but the body is not, so even a well-formed element comes
                 // too early.
                 s.BeginEnvelope("soap", "STANDARD", "");
                 return s.raw_BeginElement(B(u"Read"), B(u""), B(u"NONE"), B(u""));
               }},
        Misuse{"EndBodyWithElementOpen", SOAP_E_UNEXPECTED,
               [](ISerializer& s) {
                 // Read is left open on purpose: the body may not close around it.
                 Open(s);
                 s.BeginElement("Read", "", "NONE", "");
                 return s.raw_EndBody();
               }},
        Misuse{"EndEnvelopeWithBodyOpen", SOAP_E_UNEXPECTED,
               [](ISerializer& s) { return Open(s), s.raw_EndEnvelope(); }},
        Misuse{"EndEnvelopeWithoutEnvelope", SOAP_E_UNEXPECTED, [](ISerializer& s) { return s.raw_EndEnvelope(); }},
        Misuse{"SecondEnvelope", SOAP_E_UNEXPECTED,
               [](ISerializer& s) { return Open(s), s.raw_BeginEnvelope(B(u"soap"), B(u"NONE"), B(u"")); }},
        Misuse{"InitWithText", E_INVALIDARG, [](ISerializer& s) { return s.raw_Init(_variant_t("stream")); }},
        Misuse{"InitWithEmpty", E_INVALIDARG, [](ISerializer& s) { return s.raw_Init(_variant_t()); }},
        Misuse{"InitWithNotAStream", E_NOINTERFACE,
               [](ISerializer& s) {
                 // A real COM object of another kind: the variant holds a valid IUnknown, so what
                 // fails is the request for the stream interface and not the variant's type.
                 IReaderPtr reader = soaptest::Make<IReader>(soap::CreateReader);
                 return s.raw_Init(_variant_t(static_cast<IUnknown*>(reader.GetInterfacePtr())));
               }},
        Misuse{"NameWithSpace", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"a b"), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"NameWithMarkup", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"a><b"), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"NameWithColon", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"q1:Read"), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"EmptyName", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u""), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"UnboundPrefix", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"Read"), B(u""), B(u"NONE"), B(u"zz")); }},
        Misuse{"UnknownEncodingStyle", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"Read"), B(u""), B(u"FANCY"), B(u"")); }},
        Misuse{"EncodingStyleOfTheLengthOfNone", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"Read"), B(u""), B(u"NONX"), B(u"")); }},
        Misuse{"EncodingStyleInLowerCase", E_INVALIDARG,
               [](ISerializer& s) {
                 // This status is dropped; the row is about BeginBody, which must tell standard
                 // from STANDARD.
                 s.raw_BeginEnvelope(B(u"soap"), B(u"NONE"), B(u""));
                 return s.raw_BeginBody(B(u"standard"));
               }},
        Misuse{"NameStartingWithADigit", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"1a"), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"NameWithANoncharacter", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"a\uFFFE"), B(u""), B(u"NONE"), B(u"")); }},
        Misuse{"PrefixWithANoncharacter", E_INVALIDARG,
               [](ISerializer& s) {
                 // A namespace is given, so the prefix would be bound here and its U+FFFF is the
                 // only thing left to refuse.
                 return Open(s), s.raw_BeginElement(B(u"a"), B(u"urn:a"), B(u"NONE"), B(u"p\uFFFF"));
               }},
        Misuse{"StandardStyleOnAnElementThatRebindsTheEnvelopePrefix", E_INVALIDARG,
               [](ISerializer& s) {
                 // The attribute would be soap:encodingStyle on an element where soap means urn:a,
                 // so it would no longer be the SOAP attribute.
                 return Open(s), s.raw_BeginElement(B(u"Read"), B(u"urn:a"), B(u"STANDARD"), B(u"soap"));
               }},
        Misuse{"StandardStyleWithinARebindingOfTheEnvelopePrefix", E_INVALIDARG,
               [](ISerializer& s) {
                 Open(s);
                 // The element is accepted because its own style is NONE; only a STANDARD style
                 // below it runs into the new binding.
                 s.BeginElement("Read", "urn:a", "NONE", "soap");
                 // x has no prefix itself, yet its encodingStyle attribute would need soap, which
                 // the open Read has bound to urn:a.
                 return s.raw_BeginElement(B(u"x"), B(u""), B(u"STANDARD"), B(u""));
               }},
        Misuse{"ReservedPrefixXml", E_INVALIDARG,
               [](ISerializer& s) { return Open(s), s.raw_BeginElement(B(u"a"), B(u"urn:a"), B(u"NONE"), B(u"xml")); }},
        Misuse{"ReservedEnvelopePrefixXmlns", E_INVALIDARG,
               [](ISerializer& s) { return s.raw_BeginEnvelope(B(u"xmlns"), B(u"NONE"), B(u"")); }},
        Misuse{"EmptyEnvelopePrefix", E_INVALIDARG,
               [](ISerializer& s) { return s.raw_BeginEnvelope(B(u""), B(u"STANDARD"), B(u"")); }},
        Misuse{"OtherCharacterEncoding", E_INVALIDARG,
               [](ISerializer& s) { return s.raw_BeginEnvelope(B(u"soap"), B(u"STANDARD"), B(u"UTF-16")); }},
        Misuse{"ControlCharacterInText", E_INVALIDARG,
               [](ISerializer& s) {
                 Open(s);
                 s.BeginElement("netId", "", "NONE", "");
                 // An element is open, so a text is allowed at this point and the refusal comes
                 // from U+0001 alone.
                 return s.raw_WriteText(B(u"a\x01"));
               }}),
    soaptest::RowName());

// A byte stream of the test's own: the serializer can only Write to it, the way it writes to
// any stream that is not the connector's.
class AppendingStream final : public ComObject<AppendingStream, IByteStream> {
 public:
  // Attach takes the pointer over without an AddRef, so the new object has to bring its own first
  // reference; an assignment would add another that nobody releases.
  static IByteStreamPtr Create() {
    IByteStreamPtr stream;
    stream.Attach(new AppendingStream);
    return stream;
  }
  // Appends, so a request may arrive in any number of pieces and still compare as one string.
  HRESULT Write(const void* data, ULONG size) override {
    m_bytes.append(static_cast<const char*>(data), size);
    return S_OK;
  }
  HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // Lends the stream's own memory without a copy; the pointer holds only until the next Write or
  // Clear.
  HRESULT View(const char** data, ULONG* size) override {
    *data = m_bytes.data();
    *size = static_cast<ULONG>(m_bytes.size());
    return S_OK;
  }
  HRESULT Clear() override {
    m_bytes.clear();
    return S_OK;
  }

 private:
  // With a private constructor and destructor the object cannot live on the stack or be deleted
  // from outside; the base is let in here.
  friend class ComObject<AppendingStream, IByteStream>;
  AppendingStream() = default;
  ~AppendingStream() = default;
  std::string m_bytes;
};

// One request with one text into stream, on a serializer that made requests before.
void WriteOne(ISerializerPtr& serializer, IByteStream* stream, const std::string& text) {
  // Needed because the serializer comes with the state of its last request, and an envelope begun
  // on top of an open one is refused.
  serializer->Prepare();
  serializer->Init(Holding(stream));
  serializer->BeginEnvelope("soap", "STANDARD", "");
  serializer->BeginBody("STANDARD");
  serializer->BeginElement("pData", "", "NONE", "");
  serializer->WriteText(text.c_str());
  serializer->EndElement();
  serializer->EndBody();
  serializer->EndEnvelope();
}

// The connector's empty stream takes the request text without a copy and hands back its own
// room: every request after must still be whole, whichever room it was written into, and a
// stream that holds bytes already has the request appended, as any stream does.
TEST(Serializer, EveryStreamGetsTheBytesOfTheRequestThatAStreamOfItsOwnGets) {
  // Short and long texts alternate, so a short request follows one of 70000 or 300000 bytes and
  // would show anything left in a reused room. Neighbouring texts use different letters, so that
  // old bytes cannot pass for new ones.
  const std::string sizes[] = {std::string(5, 'a'),      std::string(70000, 'B'), std::string(3, 'c'),
                               std::string(300000, 'D'), std::string(70000, 'E'), std::string(1, 'f')};
  // Writes only into AppendingStream objects, so its requests are the measure for the other
  // serializer's.
  ISerializerPtr reference = soaptest::Make<ISerializer>(soap::CreateSerializer);
  // Makes three requests for each text, 18 in all, into a kept, a new and a partly filled stream
  // in turn, so it changes streams between any two of them.
  ISerializerPtr serializer = soaptest::Make<ISerializer>(soap::CreateSerializer);
  IByteStreamPtr kept = soaptest::StreamOf("");
  for (const std::string& text : sizes) {
    IByteStreamPtr own = AppendingStream::Create();
    WriteOne(reference, own.GetInterfacePtr(), text);
    const std::string expected = BytesOf(own.GetInterfacePtr());
    // Guards the measure itself: the comparisons below would prove little if the expected request
    // lacked its text.
    ASSERT_NE(expected.find(text), std::string::npos);

    // As the connector does: one stream, emptied before each request.
    kept->Clear();
    WriteOne(serializer, kept.GetInterfacePtr(), text);
    EXPECT_EQ(BytesOf(kept.GetInterfacePtr()), expected) << text.size();
    IByteStreamPtr fresh = soaptest::StreamOf("");
    WriteOne(serializer, fresh.GetInterfacePtr(), text);
    EXPECT_EQ(BytesOf(fresh.GetInterfacePtr()), expected) << text.size();
    // This stream is not empty, so its four bytes must stay in front of the request.
    IByteStreamPtr holding = soaptest::StreamOf("held");
    WriteOne(serializer, holding.GetInterfacePtr(), text);
    EXPECT_EQ(BytesOf(holding.GetInterfacePtr()), "held" + expected) << text.size();
    // What was taken reads back as written, from its start.
    std::string read(expected.size() + 1, '\0');
    // The buffer is one byte larger than the request, so a complete read comes up short and
    // reports S_FALSE, and a surplus byte would show. By now the serializer has written two more
    // requests elsewhere, so this also shows that they did not disturb the bytes in kept.
    ULONG got = 0;
    EXPECT_THAT(kept->Read(read.data(), static_cast<ULONG>(read.size()), &got), IsStatus(S_FALSE));
    EXPECT_EQ(read.substr(0, got), expected);
  }
}

}  // namespace
