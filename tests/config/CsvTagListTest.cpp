// A tag list imported from CSV: RFC 4180 quoting, optional columns in any order, defaults for
// empty fields, and each refusal with its file and line.
#include <gtest/gtest.h>

#include "Settings.h"
#include "SettingsHome.h"
#include "SettingsOutcome.h"
#include "VariableType.h"

namespace {

using configtest::kBuiltIns;
using testsupport::SettingsHome;

// The tag list as Dir()/quendal/tags.csv, named by the settings file relative to its folder.
std::string Import(const SettingsHome& home, const std::string& csv, const std::string& settings = "") {
  // The key goes before the extra settings because those may open a table such as
  // [devices.press2], and a key written after that header would belong to the table.
  home.WriteSettings("variables = \"tags.csv\"\n" + settings);
  home.WriteFile("quendal/tags.csv", csv);
  // Variables and errors name the file by this full path, so the tests build their expected text
  // from it.
  return home.Dir() + "/quendal/tags.csv";
}

// The input mixes what spreadsheets and hand editing produce: a byte order mark before the header,
// CRLF line ends, quoted fields, a blank line, blanks around a type and a last line without a line
// end. None of these may change a name or a value.
TEST(CsvTagListTest, ImportsEveryLineWithItsDefaults) {
  SettingsHome home;
  const std::string csv = Import(home,
                                 "\xEF\xBB\xBF"
                                 "name,type,offset,port,group,length,device\r\n"   // 1
                                 "Press.Force,f32,100,,0x4020,,press2\r\n"         // 2
                                 "\"Line.Count\",\"i32\",\"200\",801,16416,,\r\n"  // 3
                                 "\r\n"                                            // 4
                                 "Recipe,string,208,,,32,\r\n"                     // 5
                                 "Name, string ,300,,,,",                          // 6
                                 "[devices.press2]\n");
  EXPECT_EQ(configtest::DescribeVariables(config::ResolveSettings({})),
            kBuiltIns + "Press.Force f32 device=press2 port=801 group=16416 offset=100 length=4 (" + csv + ":2)\n" +
                "Line.Count i32 device= port=801 group=16416 offset=200 length=4 (" + csv + ":3)\n" +
                "Recipe string device= port=801 group=16416 offset=208 length=32 (" + csv + ":5)\n" +
                "Name string device= port=801 group=16416 offset=300 length=81 (" + csv + ":6)\n");
}

// Fields are matched to the header by name, so the leading 7 is the offset. Columns left out
// altogether give the same defaults as empty fields, and u16 gives length 2.
TEST(CsvTagListTest, ColumnsInAnyOrderAndOnlyTheRequiredOnes) {
  SettingsHome home;
  const std::string csv = Import(home, "offset,name,type\n7,Level,u16\n");
  EXPECT_EQ(configtest::DescribeVariables(config::ResolveSettings({})),
            kBuiltIns + "Level u16 device= port=801 group=16416 offset=7 length=2 (" + csv + ":2)\n");
}

// Each expected error starts with the line number. A record that spans lines is reported at its
// first: the quoted break puts that record at 2 and the next one at 4. The number rows step past
// successive limits: 4294967296 is one more than 32 bits hold, 0x10000000000000000 one more than
// 64 bits hold, and 0xffffffff is a valid offset that leaves no room for the second byte of a u16.
TEST(CsvTagListTest, EachRefusalWithItsLine) {
  // Taken from the program rather than spelled out, so a new type does not break the rows that
  // quote the list.
  const std::string types = variables::TypeNames();
  const struct {
    const char* what;
    std::string csv;
    std::string error;  // after "CSV:"
  } rows[] = {
      {"a short line", "name,type,offset,port\nA,u8,1,801\nB,u8,2\n", "3: 3 fields where the header has 4"},
      {"a long line", "name,type,offset\nA,u8,1,801\n", "2: 4 fields where the header has 3"},
      {"a comma inside quotes is no separator", "name,type,offset\n\"A,B\",u8,1\n",
       "2: variable: bad name \"A,B\": a name holds only ASCII letters, digits, '.', '_', '-', '[' and ']'"},
      {"a record with a quoted line break is placed where it starts", "name,type,offset,device\nA,u8,1,\"x\ny\"\n",
       "2: variable \"A\": device \"x\\x0ay\" is not defined (devices: none)"},
      {"and the lines after it are counted", "name,type,offset,device\nA,u8,1,\"x\ny\"\nB,u8,2\n",
       "4: 3 fields where the header has 4"},
      {"a doubled quote is a quote", "name,type,offset\nA,\"u\"\"8\",1\n",
       "2: variable \"A\": type: unknown type \"u\\\"8\" (" + types + ")"},
      {"a quote inside an unquoted field", "name,type,offset\nA,u8,1\nB\"x,u8,2\n",
       "3: error parsing data while strict checking enabled"},
      {"a quote not closed", "name,type,offset\nA,u8,1\nB,\"u8,2\n",
       "3: a quoted field is not closed before the end of the file"},
      {"an unknown column", "name,type,offset,scale\n",
       "1: unknown column \"scale\" (name, type, offset, port, group, length or device)"},
      {"a column twice", "name,type,offset,type\n", "1: column \"type\" twice"},
      {"a required column missing", "name,type\n", "1: no column \"offset\""},
      {"an empty file", "", "1: no header line (name,type,offset[,port][,group]...)"},
      {"a number that is not one", "name,type,offset\nA,u8,1O\n", "2: variable \"A\": offset: not a number: \"1O\""},
      {"a number past 32 bits", "name,type,offset\nA,u8,4294967296\n",
       "2: variable \"A\": offset: 4294967296 is out of range (0 to 4294967295)"},
      {"a number past 64 bits", "name,type,offset\nA,u8,1\nB,u8,0x10000000000000000\n",
       "3: variable \"B\": offset: 0x10000000000000000 is out of range (0 to 4294967295)"},
      {"the last 32-bit offset", "name,type,offset\nA,u16,0xffffffff\n",
       "2: variable \"A\": offset 4294967295 and length 2 reach past the 32-bit address space"},
      {"a missing type", "name,type,offset\nA,,1\n", "2: variable \"A\": no type (" + types + ")"},
      {"a device not defined", "name,type,offset,device\nA,u8,1,press9\n",
       "2: variable \"A\": device \"press9\" is not defined (devices: none)"},
      {"a built-in name", "name,type,offset\nString,u8,1\n",
       "2: variable \"String\" is built in and cannot be redefined"},
      {"a name given twice", "name,type,offset\nA,u8,1\nB,u8,2\nA,u8,3\n",
       "4: variable \"A\" is defined twice (first at CSV:2)"},
  };
  for (const auto& row : rows) {
    // A fresh home for each row, so no file from an earlier row is left to be read.
    SettingsHome home;
    const std::string csv = Import(home, row.csv);
    std::string error = row.error;
    // Only the row about a name given twice mentions the file inside its message. Three characters
    // are replaced and the colon stays, so "CSV:2" becomes the real path followed by ":2".
    if (const std::size_t at = error.find("CSV:"); at != std::string::npos) error.replace(at, 3, csv);
    EXPECT_EQ(configtest::ErrorOf({}), "error: " + csv + ":" + error) << row.what;
  }
}

TEST(CsvTagListTest, TheFileItselfAndWhereItIsNamed) {
  SettingsHome home;
  home.WriteSettings("\n  variables = \"missing.csv\"\n");
  EXPECT_EQ(configtest::ErrorOf({}),
            "error: " + home.Dir() + "/quendal/missing.csv: cannot be read: No such file or directory");
  home.WriteSettings("variables = \"\"\n");
  EXPECT_EQ(configtest::ErrorOf({}),
            "error: " + home.FilePath() + ":1:13: variables: the path of a CSV file must not be empty");
  // An absolute path is taken as it is.
  const std::string elsewhere = home.WriteFile("elsewhere.csv", "name,type,offset\nA,u8,1\n");
  // This file lies outside the quendal folder, so it is found only if the path is not joined to
  // the folder of the settings file.
  home.WriteSettings("variables = \"" + elsewhere + "\"\n");
  EXPECT_EQ(config::ResolveSettings({}).FindVariable("A")->source, elsewhere + ":2");
}

}  // namespace
