// The devices of the settings file: their keys and sources, which one is selected, and that
// the environment and the command line change only that one.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "QuendalSettings.h"
#include "Settings.h"
#include "SettingsHome.h"
#include "SettingsOutcome.h"

namespace {

using testsupport::SettingsHome;

const char* const kPlant =
    "endpoint = \"http://127.0.0.1:8801/default\"\n"  // 1
    "\n"                                              // 2
    "[devices.press1]\n"                              // 3
    "endpoint = \"http://127.0.0.1:8802/p1\"\n"       // 4
    "net-id = \"10.0.0.1.1.1\"\n"                     // 5
    "\n"                                              // 6
    "[devices.Press-2]\n"                             // 7
    "net-id = \"10.0.0.2.1.1\"\n"                     // 8
    "ca-file = \"../ca.pem\"\n";                      // 9

// Every device, one line each: name, endpoint, net-id, ca-file and their sources.
std::string Describe(const config::Settings& s) {
  std::string text;
  // The order of the devices is compared too: the default device, whose name is empty, comes
  // first, then the tables in the order of the file. An empty ca-file shows as "-".
  for (const config::RunSettings& d : s.devices)
    text += "[" + d.name + "] " + d.endpoint + " (" + d.endpointSource + ") " + d.netId + " (" + d.netIdSource + ") " +
            (d.caFile.empty() ? "-" : d.caFile) + " (" + d.caFileSource + ")\n";
  // The name comes from the selected field and the endpoint from SelectedDevice(), so the two ways
  // of asking must agree.
  return text + "selected [" + s.selected + "] " + s.SelectedDevice().endpoint + "\n";
}

TEST(DevicesTest, SelectionAndWhatAppliesToWhichDevice) {
  const std::string build = std::string(kQuendalNetId) + " (build default)";
  const std::string p2Endpoint = std::string(kQuendalEndpointUrl) + " (build default)";
  // What Describe() lists when neither the environment nor the command line changes a value;
  // choosing a device changes only the last line. The ca-file "../ca.pem" becomes
  // "$DIR/quendal/../ca.pem": it is joined to the folder of the settings file, and the ".." stays
  // in the text.
  const std::string devicesAsInFile =
      "[] http://127.0.0.1:8801/default ($FILE:1) " + build + " - (build default)\n" +
      "[press1] http://127.0.0.1:8802/p1 ($FILE:4) 10.0.0.1.1.1 ($FILE:5) - (build default)\n" + "[Press-2] " +
      p2Endpoint + " 10.0.0.2.1.1 ($FILE:8) $DIR/quendal/../ca.pem ($FILE:9)\n";
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    config::CommandLineSettings commandLine;
    std::string expected;
  } rows[] = {
      {"the default device unless one is chosen",
       {},
       {},
       devicesAsInFile + "selected [] http://127.0.0.1:8801/default\n"},
      {"--device selects", {}, {.device = "press1"}, devicesAsInFile + "selected [press1] http://127.0.0.1:8802/p1\n"},
      {"QUENDAL_DEVICE selects",
       {{"QUENDAL_DEVICE", "Press-2"}},
       {},
       devicesAsInFile + "selected [Press-2] " + kQuendalEndpointUrl + "\n"},
      {"--device beats QUENDAL_DEVICE",
       {{"QUENDAL_DEVICE", "Press-2"}},
       {.device = "press1"},
       devicesAsInFile + "selected [press1] http://127.0.0.1:8802/p1\n"},
      {"the environment and the command line change the selected device alone",
       {{"QUENDAL_NET_ID", "from-env"}},
       {.endpoint = "http://127.0.0.1:9/cli", .device = "press1"},
       "[] http://127.0.0.1:8801/default ($FILE:1) " + build + " - (build default)\n" +
           "[press1] http://127.0.0.1:9/cli (command line) from-env (environment QUENDAL_NET_ID) - (build default)\n" +
           "[Press-2] " + p2Endpoint + " 10.0.0.2.1.1 ($FILE:8) $DIR/quendal/../ca.pem ($FILE:9)\n" +
           "selected [press1] http://127.0.0.1:9/cli\n"},
      {"and of the default device when none is chosen",
       {{"QUENDAL_ENDPOINT_URL", "http://127.0.0.1:9/env"}},
       {},
       "[] http://127.0.0.1:9/env (environment QUENDAL_ENDPOINT_URL) " + build + " - (build default)\n" +
           "[press1] http://127.0.0.1:8802/p1 ($FILE:4) 10.0.0.1.1.1 ($FILE:5) - (build default)\n" + "[Press-2] " +
           p2Endpoint + " 10.0.0.2.1.1 ($FILE:8) $DIR/quendal/../ca.pem ($FILE:9)\n" +
           "selected [] http://127.0.0.1:9/env\n"},
      {"an unknown name lists the names defined",
       {},
       {.device = "press3"},
       "error: --device: unknown device \"press3\" (devices: press1, Press-2)"},
      {"names are case-sensitive",
       {{"QUENDAL_DEVICE", "PRESS1"}},
       {},
       "error: environment QUENDAL_DEVICE: unknown device \"PRESS1\" (devices: press1, Press-2)"},
      {"an empty name", {}, {.device = ""}, "error: --device: must not be empty"},
  };
  for (const auto& row : rows) {
    // A fresh home for each row: were QUENDAL_DEVICE still set to Press-2 from an earlier row, the
    // row that chooses no device would select it and put the endpoint of the environment there.
    SettingsHome home;
    // Values of devices that are not selected are checked too, and a ca-file that cannot be read
    // is refused, so every row needs this file for Press-2.
    home.WriteFile("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    home.WriteSettings(kPlant);
    for (const auto& [name, value] : row.environment) home.SetEnv(name, value);
    std::string outcome;
    try {
      outcome = Describe(config::ResolveSettings(row.commandLine));
    } catch (const config::SettingsError& e) {
      outcome = std::string("error: ") + e.what();
    }
    EXPECT_EQ(outcome, configtest::Expand(row.expected, home.FilePath(), home.Dir())) << row.what;
  }
}

TEST(DevicesTest, DeviceLooksUpByNameAndListsTheNamesItKnows) {
  SettingsHome home;
  home.WriteFile("ca.pem", "-----BEGIN CERTIFICATE-----\n");
  home.WriteSettings(kPlant);
  const config::Settings settings = config::ResolveSettings({});
  EXPECT_EQ(settings.Device("press1").netId, "10.0.0.1.1.1");
  EXPECT_EQ(settings.Device("").endpoint, "http://127.0.0.1:8801/default");
  // EXPECT_THROW checks only the type, so the inner try checks the message and throws again;
  // without that throw the macro would see no exception and fail. "press" is only the start of
  // "press1", so the lookup takes whole names.
  EXPECT_THROW(
      {
        try {
          settings.Device("press");
        } catch (const config::SettingsError& e) {
          EXPECT_STREQ(e.what(), "unknown device \"press\" (devices: press1, Press-2)");
          throw;
        }
      },
      config::SettingsError);
  // The second home has no settings file, so there are no names to list and the message ends in
  // "none".
  SettingsHome empty;
  EXPECT_EQ(configtest::ErrorOf({.device = "press1"}), "error: --device: unknown device \"press1\" (devices: none)");
}

// Each fault of a device table, with the place it is at.
TEST(DevicesTest, BadDeviceTablesAreRefusedWhereTheyAre) {
  // The place is line and column, counted from 1, of the part at fault: the key for an unknown
  // key, the value for a bad value. In [devices."press 2"] the opening quote of the name is the
  // tenth character, hence 1:10.
  const struct {
    const char* what;
    std::string file;
    std::string error;
  } rows[] = {
      {"an unknown key", "[devices.a]\nendpoint = \"http://a/\"\n  port = 801\n",
       "$FILE:3:3: device \"a\": unknown key \"port\" (endpoint, net-id, namespace-base or ca-file)"},
      {"a bad name", "[devices.\"press 2\"]\n",
       "$FILE:1:10: device: bad name \"press 2\": a name holds only ASCII "
       "letters, digits, '.', '_', '-', '[' and ']'"},
      {"an empty name", "[devices.\"\"]\n", "$FILE:1:10: device: a name must not be empty"},
      {"a device that is no table", "devices = { a = \"http://a/\" }\n",
       "$FILE:1:13: device \"a\": must be a table of endpoint, net-id, namespace-base or ca-file"},
      {"a device defined twice", "[devices.a]\n[devices.a]\n",
       "$FILE:2:1: Error while parsing table header: cannot redefine existing table 'devices.a'"},
      {"a bad value of a device that is not selected", "[devices.a]\n[devices.b]\nendpoint = \"ftp://b/\"\n",
       "$FILE:3:12: endpoint: not an http or https URL with a host: \"ftp://b/\""},
  };
  for (const auto& row : rows) {
    SettingsHome home;
    home.WriteSettings(row.file);
    // No device is selected here, so the last row shows that the fault of an unselected device
    // still stops the resolving.
    EXPECT_EQ(configtest::ErrorOf({}), "error: " + configtest::Expand(row.error, home.FilePath(), home.Dir()))
        << row.what;
  }
}

}  // namespace
