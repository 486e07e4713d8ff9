// quendal-cli speaking in names: a settings file with two devices and variables of several
// types, read, write, watch and list by name, against started quendal-device processes.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProcess.h"
#include "RawHttp.h"
#include "SettingsHome.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::DeviceProcess;
using testsupport::ProcessResult;

// Each call is a new process, so what one command leaves for the next is in the devices' memory or
// in files.
ProcessResult RunCli(const Args& args) { return testsupport::RunProcess(QUENDAL_CLI_PATH, args); }

std::string Describe(const Args& args) {
  std::string text = "quendal-cli";
  for (const std::string& arg : args) text += " '" + arg + "'";
  return text;
}

// Takes the first list by value, so the caller's copy stays as it was and can be extended again,
// as the watch test does for its formats.
Args With(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string PlantSettings(const std::string& line, const std::string& press) {
  return "endpoint = \"" + line +
         "\"\n"
         "\n"
         "[devices.press2]\n"
         "endpoint = \"" +
         press +
         "\"\n"
         "\n"
         "[variables]\n"
         "\"Line.Speed\" = { offset = 100, type = \"u16\" }\n"
         "\"Line.Running\" = { offset = 102, type = \"bool8\" }\n"
         "\"Press.Force\" = { device = \"press2\", offset = 200, type = \"f32\" }\n"
         "\"Press.Recipe\" = { device = \"press2\", offset = 204, type = \"string\", length = 12 }\n"
         "\"Press.Ghost\" = { device = \"press2\", port = 999, offset = 0, type = \"u8\" }\n";
}

// Two devices, the line (the default one) and press2, and a settings file naming their variables.
class CliNamedTest : public testing::Test {
 protected:
  // Runs before each test, so each starts with two new devices. They have to be started before the
  // settings file is written, because their endpoint URLs go into it.
  void SetUp() override {
    m_line = std::make_unique<DeviceProcess>();
    m_press = std::make_unique<DeviceProcess>();
    m_config = m_home.WriteFile("plant.toml", PlantSettings(m_line->EndpointUrl(), m_press->EndpointUrl()));
  }
  // Puts --config straight after the command, so the test's own arguments keep their order behind
  // it.
  Args Plant(const std::string& command, const Args& args) const { return With({command, "--config", m_config}, args); }
  // Compares stdout as a whole and wants stderr empty, so even a warning beside the right output
  // is a failure.
  void ExpectSucceeds(const Args& args, const std::string& out) const {
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << Describe(args) << "\n" << r.err;
    EXPECT_EQ(r.out, out) << Describe(args);
    EXPECT_EQ(r.err, "") << Describe(args);
  }
  std::string PressLog() const { return m_press->Log(); }

  testsupport::SettingsHome m_home;
  std::unique_ptr<DeviceProcess> m_line;
  std::unique_ptr<DeviceProcess> m_press;
  std::string m_config;
};

TEST_F(CliNamedTest, TheBuiltInVariablesShowWhatTheDialogShows) {
  // A fresh device is zero bytes: the dialog shows the box unchecked, 0 and an empty text.
  ExpectSucceeds(Plant("read", {"Boolean", "Integer", "String"}), "Boolean=false\nInteger=0\nString=\n");
  // The dialog's layouts, written raw: the character '1', 517 low byte first, a padded text.
  ExpectSucceeds(Plant("write", {"--type", "bytes", "--offset", "0", "--value", "31 05 02 61 62 63"}), "");
  // The six bytes lie one after the other from offset 0: 31 is the character '1', 05 02 is 5 + 2 *
  // 256 = 517, and 61 62 63 is "abc". The names are asked for in another order than the bytes
  // have.
  ExpectSucceeds(Plant("read", {"String", "Boolean", "Integer"}), "String=abc\nBoolean=true\nInteger=517\n");
  // A single variable prints its bare value; the NAME= prefix comes with several.
  ExpectSucceeds(Plant("read", {"Integer"}), "517\n");
}

TEST_F(CliNamedTest, WhatANamedWriteStoresANamedReadPrintsInTheOrderGiven) {
  ExpectSucceeds(Plant("write", {"Press.Force=-12.5", "Line.Speed=0xFFFF", "Press.Recipe=Grüße", "Line.Running=1"}),
                 "");
  // Values come back in the type's own form, not as typed: 0xFFFF prints as 65535 and 1 as true.
  // Line.Speed is asked for twice and printed twice.
  ExpectSucceeds(Plant("read", {"Line.Running", "Press.Recipe", "Line.Speed", "Press.Force", "Line.Speed"}),
                 "Line.Running=true\nPress.Recipe=Grüße\nLine.Speed=65535\nPress.Force=-12.5\nLine.Speed=65535\n");
  // Each went to its own device: the line's memory holds no force, the press's no speed.
  ExpectSucceeds(Plant("read", {"--type", "f32", "--offset", "200"}), "0\n");
  // Offset 100 holds 65535 on the line device, so the 0 here shows that --device moved the raw
  // read to the other memory.
  ExpectSucceeds(Plant("read", {"--device", "press2", "--type", "u16", "--offset", "100"}), "0\n");
  ExpectSucceeds(Plant("read", {"--device", "press2", "--type", "f32", "--offset", "200"}), "-12.5\n");
  // One read of several variables of a device goes over one connection. The device logs a
  // request a moment after its answer: the counts wait for the line device's 6 and then 10 POSTs.
  ASSERT_TRUE(m_line->LogCounts(" POST ", 6)) << m_line->Log();
  // The 6 POSTs so far are two writes, three named reads, as the repeated Line.Speed is sent
  // again, and the raw read at offset 200. The connections are counted only after that wait, or a
  // late line would be taken for part of the next read.
  const std::size_t before = m_line->PostConnections().size();
  ExpectSucceeds(Plant("read", {"Line.Speed", "Line.Running", "Boolean", "Integer"}),
                 "Line.Speed=65535\nLine.Running=true\nBoolean=false\nInteger=0\n");
  ASSERT_TRUE(m_line->LogCounts(" POST ", 10)) << m_line->Log();
  EXPECT_EQ(m_line->PostConnections().size(), before + 1);
}

TEST_F(CliNamedTest, ReadPrintsJsonLinesAndCsvForScripts) {
  // The comma and the quotes in the recipe make CSV quote the cell and double the inner quotes:
  // a,"b" becomes "a,""b""".
  ExpectSucceeds(Plant("write", {"Line.Speed=1200", "Press.Recipe=a,\"b\""}), "");
  ProcessResult r = RunCli(Plant("read", {"Line.Speed", "Press.Recipe", "--format", "csv"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "name,value,status,reason\nLine.Speed,1200,,\nPress.Recipe,\"a,\"\"b\"\"\",,\n");
  r = RunCli(Plant("read", {"Line.Speed", "Line.Running", "--format", "jsonl"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The part of the address that both records share. It stops before the length, where they
  // differ: 2 bytes for u16 and 1 for bool8.
  const std::string address = R"({"address":{"endpoint":")" + m_line->EndpointUrl() + R"(","group":16416,)";
  EXPECT_EQ(r.out, address +
                       R"("length":2,"net_id":"127.0.0.1.1.1","offset":100,"port":801},)"
                       R"("name":"Line.Speed","type":"u16","value":1200})"
                       "\n" +
                       address +
                       R"("length":1,"net_id":"127.0.0.1.1.1","offset":102,"port":801},)"
                       R"("name":"Line.Running","type":"bool8","value":false})"
                       "\n");
}

TEST_F(CliNamedTest, WriteAndConfigPrintRecordsForScriptsToo) {
  // One good and one failing write in a single command: the failure sets exit code 1 and fills the
  // status and reason columns, while Line.Speed is stored all the same, as the read further down
  // confirms.
  ProcessResult r = RunCli(Plant("write", {"Line.Speed=7", "Press.Ghost=1", "--format", "csv"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "name,value,status,reason\nLine.Speed,7,,\nPress.Ghost,,E_FAIL (0x80004005),unknown port 999\n");
  EXPECT_EQ(r.err, "quendal-cli: Press.Ghost: write failed: E_FAIL (0x80004005): unknown port 999\n");
  ExpectSucceeds(Plant("read", {"Line.Speed"}), "7\n");

  r = RunCli(Plant("config", {"--device", "press2", "--format", "csv"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 tests for a prefix, so the rows after the endpoint are left open. The
  // source ends in :4 because press2's endpoint is on the fourth line of the settings.
  EXPECT_EQ(r.out.rfind("key,value,source,error\nendpoint," + m_press->EndpointUrl() + "," + m_config + ":4,\n", 0), 0u)
      << r.out;
  r = RunCli(Plant("config", {"--format", "jsonl"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind(R"({"key":"endpoint","source":")" + m_config + R"(:1","value":")" + m_line->EndpointUrl() +
                            "\"}\n{\"key\":\"net-id\",",
                        0),
            0u)
      << r.out;
}

TEST_F(CliNamedTest, AFailedVariableStopsNoOther) {
  // The failing variable stands in the middle, so the value of Press.Force shows that the run went
  // on after it.
  const ProcessResult r = RunCli(Plant("read", {"Line.Speed", "Press.Ghost", "Press.Force"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Line.Speed=0\nPress.Force=0\n");
  EXPECT_EQ(r.err, "quendal-cli: Press.Ghost: read failed: E_SERVICE_FAULT (0x80006001): unknown port 999\n");
}

TEST_F(CliNamedTest, ADeviceThatIsDownFailsOnlyItsVariables) {
  const std::string dead = testsupport::DeadEndpointUrl();
  const std::string config = m_home.WriteFile("down.toml", PlantSettings(m_line->EndpointUrl(), dead));
  // The names alternate between the dead device and the live one. The live values keep their order
  // on stdout, and each variable of the dead device gets a message of its own, though both share
  // one endpoint.
  const ProcessResult r =
      RunCli({"read", "--config", config, "Press.Force", "Line.Speed", "Press.Recipe", "Boolean", "--timeout", "2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Line.Speed=0\nBoolean=false\n");
  for (const char* name : {"Press.Force", "Press.Recipe"})
    EXPECT_NE(r.err.find(std::string("quendal-cli: ") + name + ": cannot connect to " + dead + ": "), std::string::npos)
        << r.err;
}

// Nothing is sent for a command line or a value that cannot be carried out as a whole.
TEST_F(CliNamedTest, BadNamesAndValuesAreRefusedBeforeAnythingIsSent) {
  struct Row {
    Args args;
    // An empty message accepts whatever follows the prefix, as for the unknown device press3,
    // whose text is looked at separately below.
    std::string message;  // how stderr starts after "quendal-cli: "
  };
  const Row rows[] = {
      {Plant("read", {"Line.Sped"}), "no variable \"Line.Sped\"; did you mean \"Line.Speed\"?"},
      {Plant("watch", {"Boolean", "integer"}), "no variable \"integer\"; did you mean \"Integer\"?"},
      {Plant("write", {"Line.Speed=7", "Line.Running=2"}), "Line.Running: "},
      {Plant("write", {"Line.Speed=-1"}), "Line.Speed: "},
      {Plant("write", {"Line.Speed=12", "Press.Force=fast"}), "Press.Force: "},
      {Plant("write", {"Line.Speed"}), "not NAME=VALUE: \"Line.Speed\""},
      {Plant("read", {"Line.Speed", "--offset", "3"}), "unexpected argument \"Line.Speed\""},
      {Plant("read", {}), "give a variable name or --offset"},
      {Plant("watch", {"--type", "u16"}), "give a variable name or --offset"},
      {Plant("read", {"--offset", "3"}), "--type: required"},
      {Plant("read", {"--type", "u16", "--offset", "0", "--length", "4"}), "--length: "},
      {Plant("write", {"--type", "u16", "--offset", "0", "--value", "65536"}), "--value: "},
      {Plant("read", {"--device", "press3", "Boolean"}), ""},
  };
  // Both logs are kept as they are before the refused commands and compared whole at the end, so a
  // single logged request would show.
  const std::string lineLog = m_line->Log(), pressLog = PressLog();
  for (const Row& row : rows) {
    const ProcessResult r = RunCli(row.args);
    // Exit code 2 stands for a command line that is refused, unlike 1, which the other tests
    // expect when a transfer fails.
    EXPECT_EQ(r.exitCode, 2) << Describe(row.args) << "\n" << r.err;
    EXPECT_EQ(r.out, "") << Describe(row.args);
    EXPECT_EQ(r.err.rfind("quendal-cli: " + row.message, 0), 0u) << Describe(row.args) << "\n" << r.err;
  }
  // A value out of range says the range, not "not a number".
  const ProcessResult range = RunCli(Plant("write", {"Line.Speed=-1"}));
  // 65535 is the upper limit of Line.Speed's type, u16.
  EXPECT_NE(range.err.find("65535"), std::string::npos) << range.err;
  // The message for an unknown device has to name one that exists.
  EXPECT_NE(RunCli(Plant("read", {"--device", "press3", "Boolean"})).err.find("press2"), std::string::npos);
  EXPECT_EQ(m_line->Log(), lineLog);
  EXPECT_EQ(PressLog(), pressLog);
}

TEST_F(CliNamedTest, DevicesWithDifferentNamespaceBasesAreNotReadInOneRun) {
  // The added device shares press2's endpoint, so the namespace-base is what sets it apart and not
  // the address.
  const std::string config = m_home.WriteFile(
      "bases.toml", PlantSettings(m_line->EndpointUrl(), m_press->EndpointUrl()) + "\n[devices.other]\nendpoint = \"" +
                        m_press->EndpointUrl() + "\"\nnamespace-base = \"https://other.example\"\n");
  ProcessResult r = RunCli({"read", "--config", config, "--device", "other", "Boolean", "Line.Speed"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("namespace-base"), std::string::npos) << r.err;
  // Alone, each device is fine.
  r = RunCli({"read", "--config", config, "--device", "other", "Boolean"});
  // Rules out just the refusal: a read that the device itself fails, with exit code 1, would pass.
  EXPECT_NE(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.find("namespace-base"), std::string::npos) << r.err;
}

TEST_F(CliNamedTest, WatchSamplesEveryVariableOverOneConnectionPerDevice) {
  ExpectSucceeds(Plant("write", {"Line.Speed=3", "Press.Force=0.25"}), "");
  // The device logs a request a moment after its answer: the counts wait for every POST.
  ASSERT_TRUE(m_line->LogCounts(" POST ", 1) && m_press->LogCounts(" POST ", 1));
  // Each device has had one write so far. The baselines let the later checks ask for exactly one
  // more connection per device, however many samples are taken.
  const std::size_t lineBefore = m_line->PostConnections().size(), pressBefore = m_press->PostConnections().size();
  const Args watch = Plant("watch", {"Line.Speed", "Press.Force", "Boolean", "--interval", "0.01", "--count", "3"});
  ProcessResult r = RunCli(With(watch, {"--format", "csv"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // regex_match has to cover the whole output, so {3} means exactly three sample rows after the
  // header. The line break inside the raw string is part of the pattern.
  const std::regex csv(R"(time,Line.Speed,Press.Force,Boolean,latency_ms,status,reason
(\S+,3,0.25,false,[\d.]+,,
){3})");
  EXPECT_TRUE(std::regex_match(r.out, csv)) << r.out;
  // Three samples: Line.Speed and Boolean on the line, Press.Force on the press.
  ASSERT_TRUE(m_line->LogCounts(" POST ", 1 + 6) && m_press->LogCounts(" POST ", 1 + 3));
  EXPECT_EQ(m_line->PostConnections().size(), lineBefore + 1);
  EXPECT_EQ(m_press->PostConnections().size(), pressBefore + 1);

  r = RunCli(With(watch, {"--format", "jsonl"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The values appear in alphabetical order here, Boolean first, whereas the CSV columns and the
  // text line keep the order of the command line.
  const std::regex jsonl(
      R"((\{"latency_ms":[\d.]+,"time":"[^"]+","values":\{"Boolean":false,"Line.Speed":3,"Press.Force":0.25\}\}
){3})");
  EXPECT_TRUE(std::regex_match(r.out, jsonl)) << r.out;

  r = RunCli(watch);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::regex text(R"((\S+  Line.Speed=3  Press.Force=0.25  Boolean=false  [\d.]+ ms
){3})");
  EXPECT_TRUE(std::regex_match(r.out, text)) << r.out;
}

TEST_F(CliNamedTest, AWatchShowsAFailedVariableBesideTheOthers) {
  // A sample with a failed variable is still printed, with that variable under "failures" and the
  // rest under "values". The two samples give two failures in the summary on stderr, and exit code
  // 1.
  const ProcessResult r =
      RunCli(Plant("watch", {"Line.Speed", "Press.Ghost", "--interval", "0.01", "--count", "2", "--format", "jsonl"}));
  EXPECT_EQ(r.exitCode, 1);
  // The delimiter re is needed because the pattern itself contains a closing parenthesis followed
  // by a quote, which would end a plain raw string.
  const std::regex jsonl(
      R"re((\{"failures":\{"Press.Ghost":\{"reason":"unknown port 999","status":"E_SERVICE_FAULT \(0x80006001\)"\}\},"latency_ms":[\d.]+,"time":"[^"]+","values":\{"Line.Speed":0\}\}
){2})re");
  EXPECT_TRUE(std::regex_match(r.out, jsonl)) << r.out;
  EXPECT_NE(r.err.find("2 samples, 0 changes, 2 failures"), std::string::npos) << r.err;
}

TEST_F(CliNamedTest, ListShowsTheDevicesAndVariablesAndWhereEachIsDefined) {
  ProcessResult r = RunCli(Plant("list", {}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Columns line up: one run of blanks between cells, which may be longer than two.
  const std::string table = std::regex_replace(r.out, std::regex("  +"), "  ");
  for (const std::string& part :
       {std::string("DEVICE  ENDPOINT  NET-ID  DEFINED\n"), "press2  " + m_press->EndpointUrl(),
        std::string("VARIABLE  TYPE  DEVICE  PORT  GROUP  OFFSET  LENGTH  DEFINED\n"),
        std::string("Boolean  bool  (default)  801  0x4020  0  1  built in\n"),
        "Press.Recipe  string  press2  801  0x4020  204  12  " + m_config + ":10\n"})
    EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << r.out;
  // Every row of the variables' table starts its DEFINED column at the same place.
  const std::size_t header = r.out.find("VARIABLE");
  ASSERT_NE(header, std::string::npos) << r.out;
  // Measured from the start of the header line, so it can be compared with positions inside a
  // single row.
  const std::size_t column = r.out.find("DEFINED", header) - header;
  for (const char* name : {"Boolean  ", "Press.Recipe  "}) {
    // The line break in front ties the name to the start of a row, and the + 1 steps over it.
    const std::size_t row = r.out.find(std::string("\n") + name) + 1;
    const std::size_t end = r.out.find('\n', row);
    const std::string line = r.out.substr(row, end - row);
    // The last run of two blanks comes right before the final cell, so the first non-blank after
    // it is where that cell starts. This works as long as the cell has no double blank itself;
    // "built in" has a single one.
    EXPECT_EQ(line.find_first_not_of(' ', line.rfind("  ")), column) << line;
  }
  r = RunCli(Plant("list", {"--format", "jsonl"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The settings give Press.Force no length; the 4 follows from its type, f32.
  EXPECT_NE(r.out.find(R"({"device":"press2","group":16416,"kind":"variable","length":4,"name":"Press.Force",)"
                       R"("offset":200,"port":801,"source":")" +
                       m_config + R"(:9","type":"f32"})"),
            std::string::npos)
      << r.out;
  // The three built-in variables come first, then those of the settings file in the order in which
  // it defines them.
  ExpectSucceeds(Plant("list", {"--names"}),
                 "Boolean\nInteger\nString\nLine.Speed\nLine.Running\nPress.Force\nPress.Recipe\nPress.Ghost\n");
  ExpectSucceeds(Plant("list", {"--devices"}), "press2\n");
}

TEST_F(CliNamedTest, RawAddressesTakeTheTypesOfTheTable) {
  struct Row {
    const char* type;
    const char* value;
    const char* printed;
  };
  // 4000000000 is above 2147483647, so it survives only as an unsigned number, and 255 is the
  // highest u8. 0.1 has no exact f32 form, yet has to print as typed and not with the digits of
  // its rounding error.
  const Row rows[] = {{"i16", "-2", "-2"},
                      {"u32", "4000000000", "4000000000"},
                      {"f32", "0.1", "0.1"},
                      {"bool8", "true", "true"},
                      {"u8", "255", "255"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // All rows use offset 40, so each finds the bytes of the one before. No --length is given: the
    // type sets how many bytes are written and read, and what an earlier, longer type left behind
    // does not show.
    ExpectSucceeds(Plant("write", {"--type", row.type, "--offset", "40", "--value", row.value}), "");
    ExpectSucceeds(Plant("read", {"--type", row.type, "--offset", "40"}), std::string(row.printed) + "\n");
  }
  // A bool8 byte other than 0 or 1 is no value: the read fails and names the byte.
  ExpectSucceeds(Plant("write", {"--type", "u8", "--offset", "40", "--value", "7"}), "");
  // Reads back the byte 7 that was just stored as a u8, this time as a bool8.
  const ProcessResult r = RunCli(Plant("read", {"--type", "bool8", "--offset", "40"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("7"), std::string::npos) << r.err;
}

}  // namespace
