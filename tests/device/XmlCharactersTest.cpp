#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "XmlCharacters.h"

namespace {

using device::FindCharacterFault;

// A refused byte sequence at every offset of a long plain text, so that each place within
// and across the blocks the scan skips at once is seen: the fault names the exact offset,
// and the text without it has none.
TEST(XmlCharactersTest, FindsAFaultAtEveryOffsetOfPlainText) {
  const struct {
    std::string bytes, before, after;
  } faults[] = {{std::string(1, '\x01'), "character U+0001 at offset ", " is not allowed in XML"},
                {std::string(1, '\0'), "character U+0000 at offset ", " is not allowed in XML"},
                {"\x7F\xFF", "the request is not valid UTF-8 at offset ", ""},
                {"\xC3", "the request is not valid UTF-8 at offset ", ""},
                {"\xEF\xBF\xBE", "character U+FFFE at offset ", " is not allowed in XML"}};
  const std::string plain(100, 'a');
  ASSERT_EQ(FindCharacterFault(plain), std::nullopt);
  ASSERT_EQ(FindCharacterFault(plain + "\t\r\n\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), std::nullopt);
  for (const auto& fault : faults) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain;
      text.insert(at, fault.bytes);
      // U+007F is an XML character: the fault of that case is the byte after it.
      const std::size_t expected = fault.bytes[0] == '\x7F' ? at + 1 : at;
      EXPECT_EQ(FindCharacterFault(text), fault.before + std::to_string(expected) + fault.after) << "at " << at;
    }
  }
}

// The scan stops at the end of what it is given, whatever byte lies right after it.
TEST(XmlCharactersTest, LooksAtNoBytePastTheEnd) {
  std::string buffer(130, 'a');
  for (std::size_t length = 0; length < 129; ++length) {
    buffer[length] = '\x01';
    EXPECT_EQ(FindCharacterFault(std::string_view(buffer).substr(0, length)), std::nullopt) << "length " << length;
    buffer[length] = 'a';
  }
}

}  // namespace
