#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ResponseParser.h"
#include "SoapTestSupport.h"

namespace {

// Everything of a document the reader can see: each node's type, name and value (the left-out
// text for its node), the attributes, in document order, walked without recursion.
std::string Describe(const pugi::xml_document& document, const soap::LeftOutText& leftOut = {}) {
  std::string out;
  pugi::xml_node node = document.first_child();
  int depth = 0;
  while (node) {
    out += std::to_string(depth) + ":" + std::to_string(node.type()) + "<" + node.name() + ">[" +
           std::string(soap::ValueOf(node, leftOut)) + "]";
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      out += std::string(" ") + a.name() + "=[" + a.value() + "]";
    out += "\n";
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return out;
}

const std::string kRun(64, 'Q');

std::string Nested(int depth, const std::string& inner) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<d>";
  out += inner;
  for (int i = 0; i < depth; ++i) out += "</d>";
  return out;
}  // a text longer than the rows' shortest left out

struct Bytes {
  const char* name;
  std::string bytes;
};
void PrintTo(const Bytes& row, std::ostream* os) { *os << row.name; }

// Leaving a long text (16 bytes or more) out of the parse gives the very document, or the very
// failure, that a parse of all the bytes gives, once the left-out text is read for its node;
// and that node holds only the text's first character, which shows the parser passed it by.
testing::AssertionResult ParsedAsAllTheBytes(const std::string& bytes) {
  soap::ResponseParserRoom allBuffer, cutBuffer;
  pugi::xml_document all, cut;
  const pugi::xml_parse_result whole =
      soap::ParseResponse(bytes, allBuffer, all, std::numeric_limits<std::size_t>::max());
  soap::LeftOutText leftOut;
  const pugi::xml_parse_result shortcut = soap::ParseResponse(bytes, cutBuffer, cut, 16, &leftOut);
  if (shortcut.status != whole.status) {
    return testing::AssertionFailure() << "status " << shortcut.status << " (" << shortcut.description()
                                       << "), a parse of all the bytes " << whole.status;
  }
  if (Describe(cut, leftOut) != Describe(all)) {
    return testing::AssertionFailure() << "document\n" << Describe(cut, leftOut) << "\nnot\n" << Describe(all);
  }
  if (leftOut.node && (std::strlen(leftOut.node.value()) != 1 || leftOut.text.size() < 16 ||
                       leftOut.node.value()[0] != leftOut.text[0])) {
    return testing::AssertionFailure() << "left-out text of " << leftOut.text.size() << " bytes, its node holding ["
                                       << leftOut.node.value() << "]";
  }
  return testing::AssertionSuccess();
}

class ResponseParserRows : public testing::TestWithParam<Bytes> {};

TEST_P(ResponseParserRows, GivesWhatAParseOfAllTheBytesGives) { EXPECT_TRUE(ParsedAsAllTheBytes(GetParam().bytes)); }

// The scan for a long text passes whole blocks of plain bytes (64, then 32): a byte that
// ends a run must be seen wherever it falls in them, and the parse still be the whole one's.
TEST(ResponseParser, AByteThatEndsARunAnywhereInTheBlocks) {
  const std::string run(200, 'Q');
  for (const std::string& special :
       std::vector<std::string>{"&amp;", "\r", "\xC3\xA9", "<b/>", ">", std::string(1, '\0'), "\x7F"}) {
    for (std::size_t at = 0; at <= run.size(); ++at) {
      ASSERT_TRUE(ParsedAsAllTheBytes("<a>" + run.substr(0, at) + special + run.substr(at) + "</a>")) << at;
    }
  }
}

// Plain characters that do not repeat for a while, so that a byte copied to the wrong place
// shows.
std::string Varied(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + (i * 7 + i / 94) % 94);
  for (char& c : text)
    if (c == '<' || c == '>' || c == '&') c = 'q';
  return text;
}

// The scan copies the response as it reads it, in turns of 128, 64 and 32 bytes and one at a
// time: the left-out text read from that copy, and a parse of the whole copy where nothing is
// left out, are the bytes' own wherever the turns begin and end.
TEST(ResponseParser, TheCopyHoldsEveryByteWhereverTheTurnsFall) {
  for (std::size_t lead = 0; lead <= 130; ++lead) {
    for (const std::size_t size : {16u, 127u, 128u, 129u, 200u, 300u}) {
      const std::string text = Varied(size);
      ASSERT_TRUE(ParsedAsAllTheBytes("<a>" + Varied(lead) + "<b/>" + text + "</a>")) << lead << " " << size;
      ASSERT_TRUE(ParsedAsAllTheBytes("<a><!-- " + Varied(lead) + ">" + text + "<x --></a>")) << lead << " " << size;
    }
  }
  const std::string text = Varied(50000);
  soap::ResponseParserRoom room;
  pugi::xml_document document;
  soap::LeftOutText leftOut;
  ASSERT_TRUE(soap::ParseResponse("<a>" + text + "</a>", room, document, 16, &leftOut));
  ASSERT_TRUE(leftOut.node) << "the text was parsed, not left out";
  EXPECT_EQ(leftOut.text.size(), text.size());
  EXPECT_EQ(soap::ValueOf(document.first_child().first_child(), leftOut), text);
}

// A long text is at least one byte: asked for shorter ones, the parser leaves nothing out, so
// that an empty run between two markups does not stand for the whitespace text there.
TEST(ResponseParser, LeavesNothingOutForALongTextOfNoBytes) {
  for (const std::string& bytes : {std::string(" <a/>"), std::string(), std::string("<a> </a>")}) {
    soap::ResponseParserRoom room;
    pugi::xml_document document;
    soap::LeftOutText leftOut;
    const pugi::xml_parse_result result = soap::ParseResponse(bytes, room, document, 0, &leftOut);
    pugi::xml_document whole;
    const pugi::xml_parse_result plain =
        whole.load_buffer(bytes.data(), bytes.size(), soap::kResponseParseOptions, pugi::encoding_auto);
    EXPECT_EQ(result.status, plain.status) << "\"" << bytes << "\"";
    EXPECT_FALSE(leftOut.node) << "\"" << bytes << "\"";
    EXPECT_STREQ(document.first_child().value(), whole.first_child().value()) << "\"" << bytes << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResponseParserRows,
    testing::Values(Bytes{"TextOfAnElement", "<a><b>" + kRun + "</b></a>"},
                    Bytes{"LongestOfSeveralTexts", "<a>" + kRun + "<b/>" + kRun + kRun + "<c>x</c></a>"},
                    Bytes{"TextAfterAnEntity", "<a>x&amp;" + kRun + "</a>"},
                    Bytes{"EntityInTheText", "<a>" + kRun + "&lt;" + kRun + "</a>"},
                    Bytes{"CarriageReturnInTheText", "<a>" + kRun + "\r\n" + kRun + "</a>"},
                    Bytes{"TextThatStartsEarlier", "<a>x>" + kRun + "</a>"},
                    Bytes{"InAComment", "<a><!-- x>" + kRun + "<y --></a>"},
                    Bytes{"InCdata", "<a><![CDATA[x>" + kRun + "<]]></a>"},
                    Bytes{"InAnAttribute", "<a b='x>" + kRun + "<'/>"},
                    Bytes{"InAProcessingInstruction", "<?p x>" + kRun + "<?><a/>"},
                    Bytes{"InADoctype", "<!DOCTYPE a [<!ENTITY e 'x>" + kRun + "<'>]><a/>"},
                    Bytes{"UnclosedDeclaration", "<?xml version='1.0' x>" + kRun + " encoding='latin1'?><a>\xE9</a>"},
                    Bytes{"DeclaredLatin1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>" + kRun + "</a>"},
                    Bytes{"BeyondAsciiElsewhere", "<a b='\xC3\xA9'>" + kRun + "</a>"},
                    Bytes{"ZeroByteInTheText", "<a>" + kRun + std::string(1, '\0') + kRun + "</a>"},
                    Bytes{"WhitespaceAfterTheElement", "<a/>" + std::string(64, ' ') + "<!---->"},
                    Bytes{"TextAfterTheElement", "<a/>" + kRun + "<b/>"}, Bytes{"MismatchedEnd", "<a>" + kRun + "</b>"},
                    Bytes{"FaultBeforeTheText", "<a <>" + kRun + "</a>"},
                    Bytes{"FaultAfterTheText", "<a>" + kRun + "</a><"}, Bytes{"TextAtTheEnd", "<a/>" + kRun},
                    Bytes{"DeeplyNested", Nested(500, kRun)}),
    soaptest::RowName());

// The left-out text is the whole value of its node, in the same room as the parsed bytes;
// without a place to tell which text was left out, none is.
TEST(ResponseParser, TheLeftOutTextIsTheWholeValueOfItsNode) {
  soap::ResponseParserRoom buffer;
  pugi::xml_document document;
  soap::LeftOutText leftOut;
  ASSERT_TRUE(soap::ParseResponse("<a>" + kRun + "</a>", buffer, document, 16, &leftOut));
  EXPECT_EQ(leftOut.node, document.first_child().first_child());
  EXPECT_EQ(soap::ValueOf(leftOut.node, leftOut), kRun);
  EXPECT_GE(leftOut.text.data(), buffer.Data());
  EXPECT_LE(leftOut.text.data() + leftOut.text.size(), buffer.Data() + buffer.Size());
  // Another node's value is its own.
  EXPECT_EQ(soap::ValueOf(document.first_child(), leftOut), "");

  document.reset();
  ASSERT_TRUE(soap::ParseResponse("<a>" + kRun + "</a>", buffer, document, 16));
  EXPECT_EQ(document.first_child().first_child().value(), kRun);
}

// A short response parsed into the room of one whose text was left out: nothing of that
// text is left to be taken for the new response's.
TEST(ResponseParser, AShorterResponseAfterALongOneForgetsTheLeftOutText) {
  soap::ResponseParserRoom buffer;
  pugi::xml_document document;
  soap::LeftOutText leftOut;
  ASSERT_TRUE(soap::ParseResponse("<a>" + kRun + kRun + "</a>", buffer, document, 16, &leftOut));
  ASSERT_TRUE(leftOut.node);
  document.reset();
  ASSERT_TRUE(soap::ParseResponse("<a>short</a>", buffer, document, 16, &leftOut));
  EXPECT_FALSE(leftOut.node);
  EXPECT_TRUE(leftOut.text.empty());
  EXPECT_EQ(soap::ValueOf(document.first_child().first_child(), leftOut), "short");
}

}  // namespace
