/*
 * Checks that GUID text is read into the right fields and written back in one form, and that
 * malformed text yields both a false flag and the null GUID.
 */
#include <gtest/gtest.h>

#include "ComponentIds.h"
#include "Guid.h"

namespace {

TEST(GuidFromString, ReadsTheRegistryFormWithAndWithoutBraces) {
  const GUID expected{0x6205B8C9, 0x75FF, 0x4623, {0xA5, 0x0A, 0x88, 0xE1, 0xF1, 0x4E, 0xAF, 0xF2}};
  for (const char* text : {"{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}", "6205B8C9-75FF-4623-A50A-88E1F14EAFF2",
                           "{6205b8c9-75ff-4623-a50a-88e1f14eaff2}"}) {
    // Starts as the opposite of the expected result, so the parser has to set it.
    bool ok = false;
    EXPECT_EQ(GuidFromString(text, ok), expected) << text;
    EXPECT_TRUE(ok) << text;
  }
  EXPECT_EQ(CLSID_Connector, expected);
  // Writing gives braces and capital letters, whichever of the accepted spellings was read.
  EXPECT_EQ(GuidToString(expected), "{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}");
}

TEST(GuidFromString, RefusesMalformedTextWithTheNullGuid) {
  for (const char* text : {
           "",
           "{6205B8C9-75FF-4623-A50A-88E1F14EAFF}",    // one digit short
           "{6205B8C9-75FF-4623-A50A-88E1F14EAFF2",    // unclosed brace
           "(6205B8C9-75FF-4623-A50A-88E1F14EAFF2)",   // wrong brackets
           "{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}}",  // trailing character
           "{6205B8C9+75FF-4623-A50A-88E1F14EAFF2}",   // wrong separator
           "{6205B8C9-75FF-4623-A50A88E1-F14EAFF2}",   // separator moved
           "{6205B8CG-75FF-4623-A50A-88E1F14EAFF2}",   // not a hex digit
           "{6205B8C9-75FF-4623-A50A-88E1F14EAF 2}",   // blank
       }) {
    // Starts true, so a refusal that forgets to clear the flag is noticed. The flag matters
    // because GUID_NULL alone could also be the value of well-formed text.
    bool ok = true;
    EXPECT_EQ(GuidFromString(text, ok), GUID_NULL) << text;
    EXPECT_FALSE(ok) << text;
  }
}

}  // namespace
