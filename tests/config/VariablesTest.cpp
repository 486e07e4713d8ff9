// The variables of the settings file: the built-in three, the defaults of an entry, every
// refusal at the place it is at, and the look-ups by name.
#include <gtest/gtest.h>

#include "Settings.h"
#include "SettingsHome.h"
#include "SettingsOutcome.h"
#include "VariableType.h"

namespace {

using configtest::kBuiltIns;
using testsupport::SettingsHome;

// Resolves small settings files and compares the variables that come out, or the error, with
// expected text. ResolveSettings receives no path, so a test creates a SettingsHome and writes the
// file there before it resolves. Successful results go through DescribeVariables and are compared
// as one string, which checks order, defaults and source lines together. Refusals go through
// ErrorOf and are compared with their file, line and column. The last test asks the resolved
// Settings for variables by exact name and for the nearest name to a misspelt one.
TEST(VariablesTest, BuiltInsComeFirstAndGoToTheSelectedDevice) {
  SettingsHome home;
  EXPECT_EQ(configtest::DescribeVariables(config::ResolveSettings({})), kBuiltIns);
  home.WriteSettings("[devices.press2]\n");
  const config::Settings settings = config::ResolveSettings({.device = "press2"});
  // The file has a device but no variables table, so the list holds just the built-ins. The size
  // is asserted first because the loop below would pass on an empty list.
  ASSERT_EQ(settings.variables.size(), 3u);
  for (const config::VariableDefinition& variable : settings.variables) EXPECT_EQ(variable.device, "press2");
}

TEST(VariablesTest, EntriesWithTheirDefaultsInFileOrder) {
  SettingsHome home;
  home.WriteSettings(
      "[devices.press2]\n"                                                                                     // 1
      "[variables]\n"                                                                                          // 2
      "\"Press.Force\" = { device = \"press2\", port = 801, group = 0x4020, offset = 100, type = \"f32\" }\n"  // 3
      "Line_Count = { offset = 200, type = \"i32\" }\n"                                                        // 4
      "\"Tank[3].Level-max\" = { offset = 0xFFFFFFFB, type = \"f32be\", port = 0, group = 4294967295 }\n"      // 5
      "Recipe = { offset = 208, type = \"string\", length = 32 }\n"                                            // 6
      "Name = { offset = 300, type = \"string\" }\n"                                                           // 7
      "Running = { offset = 4294967295, type = \"bool8\" }\n"                                                  // 8
      "Raw = { offset = 8, type = \"bytes\", length = 3, device = \"\" }\n");                                  // 9
  // Left-out keys show up here as an empty device, port 801, group 16416 (0x4020) and the length
  // of the type, which is 81 for a string. Raw gives an empty device outright and prints the same
  // as an entry without one.
  EXPECT_EQ(configtest::DescribeVariables(config::ResolveSettings({})),
            configtest::Expand(kBuiltIns +
                                   "Press.Force f32 device=press2 port=801 group=16416 offset=100 length=4 ($FILE:3)\n"
                                   "Line_Count i32 device= port=801 group=16416 offset=200 length=4 ($FILE:4)\n"
                                   "Tank[3].Level-max f32be device= port=0 group=4294967295 offset=4294967291 "
                                   "length=4 ($FILE:5)\n"
                                   "Recipe string device= port=801 group=16416 offset=208 length=32 ($FILE:6)\n"
                                   "Name string device= port=801 group=16416 offset=300 length=81 ($FILE:7)\n"
                                   "Running bool8 device= port=801 group=16416 offset=4294967295 length=1 ($FILE:8)\n"
                                   "Raw bytes device= port=801 group=16416 offset=8 length=3 ($FILE:9)\n",
                               home.FilePath(), home.Dir()));
}

// Each refusal names the file, the line and the column of what is wrong: the value when
// there is one, else the variable's name.
TEST(VariablesTest, EveryRefusalWithItsPlace) {
  // The type list and the length complaint come from the functions that define them, so a new type
  // changes both sides of the comparison and the rows need no edit.
  const std::string types = variables::TypeNames();
  const std::string intLength = variables::LengthProblem(*variables::FindType("int"), 4);
  const struct {
    const char* what;
    std::string entry;  // the line after [variables], line 3 of the file
    std::string error;  // after "$FILE:", from line 3 on
  } rows[] = {
      {"a bad name", "\"Press Force\" = { offset = 1, type = \"u8\" }",
       "3:1: variable: bad name \"Press Force\": a name holds only ASCII letters, digits, '.', '_', '-', '[' and ']'"},
      {"a name out of ASCII", "\"Drück\" = { offset = 1, type = \"u8\" }",
       "3:1: variable: bad name \"Drück\": a name holds only ASCII letters, digits, '.', '_', '-', '[' and ']'"},
      {"an unknown key", "A = { offset = 1, type = \"u8\", scale = 2 }",
       "3:32: variable \"A\": unknown key \"scale\" (device, port, group, offset, type or length)"},
      {"a dotted name without quotes", "Press.Force = { offset = 1, type = \"u8\" }",
       "3:7: variable \"Press\": unknown key \"Force\"; a name with dots needs quotes: \"Press.Force\" = { ... }"},
      {"no table", "A = 5", "3:5: variable \"A\": must be a table { device, port, group, offset, type or length }"},
      {"no type", "A = { offset = 1 }", "3:1: variable \"A\": no type (" + types + ")"},
      {"an unknown type", "A = { offset = 1, type = \"f33\" }",
       "3:26: variable \"A\": type: unknown type \"f33\" (" + types + ")"},
      {"a type that is no string", "A = { offset = 1, type = 4 }", "3:26: variable \"A\": type: must be a string"},
      {"no offset", "A = { type = \"u8\" }", "3:1: variable \"A\": no offset"},
      {"an offset that is no integer", "A = { offset = 1.0, type = \"u8\" }",
       "3:16: variable \"A\": offset: must be an integer"},
      {"a negative offset", "A = { offset = -1, type = \"u8\" }",
       "3:16: variable \"A\": offset: -1 is out of range (0 to 4294967295)"},
      {"an offset over 32 bits", "A = { offset = 4294967296, type = \"u8\" }",
       "3:16: variable \"A\": offset: 4294967296 is out of range (0 to 4294967295)"},
      {"a port over 32 bits", "A = { offset = 1, type = \"u8\", port = 0x100000000 }",
       "3:39: variable \"A\": port: 4294967296 is out of range (0 to 4294967295)"},
      {"a negative group", "A = { group = -1, offset = 1, type = \"u8\" }",
       "3:15: variable \"A\": group: -1 is out of range (0 to 4294967295)"},
      {"the last byte past 32 bits", "A = { offset = 4294967295, type = \"int\" }",
       "3:16: variable \"A\": offset 4294967295 and length 2 reach past the 32-bit address space"},
      {"a length past 32 bits", "A = { offset = 0xFFFFFF00, type = \"string\", length = 257 }",
       "3:16: variable \"A\": offset 4294967040 and length 257 reach past the 32-bit address space"},
      {"a length that does not fit the type", "A = { offset = 1, type = \"int\", length = 4 }",
       "3:42: variable \"A\": length: " + intLength},
      {"a length of 0", "A = { offset = 1, type = \"string\", length = 0 }",
       "3:45: variable \"A\": length: must be at least 1"},
      {"a bytes variable without a length", "A = { offset = 1, type = \"bytes\" }",
       "3:1: variable \"A\": a bytes variable needs a length"},
      {"a device not defined", "A = { offset = 1, type = \"u8\", device = \"press9\" }",
       "3:41: variable \"A\": device \"press9\" is not defined (devices: press1)"},
      {"a built-in name", "Integer = { offset = 10, type = \"u16\" }",
       "3:1: variable \"Integer\" is built in and cannot be redefined"},
      {"a name given twice", "A = { offset = 1, type = \"u8\" }\nA = { offset = 2, type = \"u8\" }",
       "4:5: Error while parsing key-value pair: cannot redefine existing table 'A'"},
  };
  for (const auto& row : rows) {
    SettingsHome home;
    home.WriteSettings("[devices.press1]\n[variables]\n" + row.entry + "\n");
    std::string expected = "error: " + home.FilePath() + ":" + row.error;
    EXPECT_EQ(configtest::ErrorOf({}), expected) << row.what;
  }
}

// A number is neither of the two accepted forms. The place is 1:1, where the key starts, and not
// column 13, where the value 3 stands.
TEST(VariablesTest, VariablesMustBeATableOrAFile) {
  SettingsHome home;
  home.WriteSettings("variables = 3\n");
  EXPECT_EQ(configtest::ErrorOf({}),
            "error: " + home.FilePath() + ":1:1: variables: must be a table of variables or the path of a CSV file");
}

TEST(VariablesTest, FindAndClosest) {
  SettingsHome home;
  home.WriteSettings(
      "[variables]\n\"Press.Force\" = { offset = 100, type = \"f32\" }\n\"Line.Count\" = { offset = 4, type = "
      "\"i32\" }\n");
  const config::Settings settings = config::ResolveSettings({});
  // Asserted, not just expected, because the next line dereferences the result.
  ASSERT_NE(settings.FindVariable("Press.Force"), nullptr);
  EXPECT_EQ(settings.FindVariable("Press.Force")->offset, 100u);
  EXPECT_EQ(settings.FindVariable("press.force"), nullptr);  // case-sensitive
  // Built-in variables are found by the same look-up as those of the file, but their source is a
  // fixed text with no file and line.
  EXPECT_EQ(settings.FindVariable("Boolean")->source, "built in");
  // A wrong case, a missing letter and two swapped letters still lead to the intended name,
  // built-in names included. Texts that resemble no name, a single letter and the empty text give
  // an empty string, so a caller has to expect no suggestion.
  const struct {
    const char* given;
    const char* closest;
  } rows[] = {
      {"press.force", "Press.Force"},
      {"Press.Forc", "Press.Force"},
      {"Line.Cuont", "Line.Count"},
      {"boolean", "Boolean"},
      {"Integr", "Integer"},
      {"Temperature", ""},
      {"x", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(settings.ClosestVariable(row.given), row.closest) << row.given;
}

}  // namespace
