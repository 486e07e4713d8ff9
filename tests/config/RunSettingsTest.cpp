// The run-time settings: which layer wins, where each value came from, and the one-line
// message for every kind of bad input, with the settings file in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "QuendalSettings.h"
#include "RunSettings.h"
#include "SettingsHome.h"

namespace {

using testsupport::SettingsHome;

// Every value and its source, one line each, for comparing a whole outcome at once.
std::string Describe(const config::RunSettings& s) {
  // An empty ca-file leaves two blanks before its source, as in "ca-file  (build default)"; the
  // expected texts spell it the same way.
  return "endpoint " + s.endpoint + " (" + s.endpointSource + ")\n" + "net-id " + s.netId + " (" + s.netIdSource +
         ")\n" + "namespace-base " + s.namespaceBase + " (" + s.namespaceBaseSource + ")\n" + "ca-file " + s.caFile +
         " (" + s.caFileSource + ")\n";
}

// $DIR in a text stands for the settings home, $FILE for the settings file.
std::string Expand(std::string text, const SettingsHome& home) {
  // Each search starts behind the value just put in, so a value that held its own mark would not
  // be replaced again without end. The first pair spells out its type because the loop needs it to
  // deduce the type of the list. "$FILE:2" turns into the path of the settings file followed by
  // ":2".
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"$FILE", home.FilePath()}, {"$DIR", home.Dir()}})
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

// The outcome of resolving: Describe() or "error: " and the message.
std::string Outcome(const config::CommandLineSettings& given) {
  // Only SettingsError counts as an outcome to compare; an exception of another type leaves this
  // function and fails the test.
  try {
    return Describe(config::ResolveRunSettings(given));
  } catch (const config::SettingsError& e) {
    return std::string("error: ") + e.what();
  }
}

// What Describe() gives when no layer sets a value. The first three values are taken from the
// kQuendal constants, so other build values need no change here, but the ca-file is expected to be
// empty.
const std::string kDefaults = std::string("endpoint ") + kQuendalEndpointUrl + " (build default)\nnet-id " +
                              kQuendalNetId + " (build default)\nnamespace-base " + kQuendalNamespaceBase +
                              " (build default)\nca-file  (build default)\n";

// The marks $FILE and $DIR may stand in expected, in the values of the environment and in four of
// the command line settings; the text in file is written as it is. An unset file and an empty one
// differ: the first leaves no settings file, the second writes one without a line.
struct Case {
  const char* name;
  std::optional<std::string> file;  // the settings file; none when unset
  std::map<std::string, std::string> environment;
  config::CommandLineSettings commandLine;
  std::string expected;  // Describe() of the result, or "error: " and the message
};

TEST(RunSettingsTest, LayersSourcesAndMessages) {
  const std::string defaultTail =
      std::string("namespace-base ") + kQuendalNamespaceBase + " (build default)\nca-file  (build default)\n";
  const Case cases[] = {
      {"nothing anywhere gives the build settings", std::nullopt, {}, {}, kDefaults},
      {"an empty file changes nothing", "", {}, {}, kDefaults},
      {"comments and blank lines are skipped", "# a comment\n  # another\n\n   \n", {}, {}, kDefaults},
      {"the file gives values with their lines",
       "# device on the bench\nendpoint = \"http://10.0.0.7:8801/svc\"\n\n  net-id=\"10.0.0.7.1.1\"  # the bench\n",
       {},
       {},
       "endpoint http://10.0.0.7:8801/svc ($FILE:2)\nnet-id 10.0.0.7.1.1 ($FILE:4)\n" + defaultTail},
      {"CRLF line ends are taken off",
       "net-id = 'a.b'\r\nnamespace-base = \"https://ns.example\"\r\n",
       {},
       {},
       std::string("endpoint ") + kQuendalEndpointUrl +
           " (build default)\nnet-id a.b ($FILE:1)\nnamespace-base https://ns.example ($FILE:2)\n"
           "ca-file  (build default)\n"},
      {"the environment beats the file",
       "endpoint = \"http://file.example/\"\nnet-id = \"from-file\"\n",
       {{"QUENDAL_ENDPOINT_URL", "https://env.example:443/x"}},
       {},
       "endpoint https://env.example:443/x (environment QUENDAL_ENDPOINT_URL)\nnet-id from-file ($FILE:2)\n" +
           defaultTail},
      {"an empty variable counts as unset",
       "net-id = \"from-file\"\n",
       {{"QUENDAL_NET_ID", ""}},
       {},
       std::string("endpoint ") + kQuendalEndpointUrl + " (build default)\nnet-id from-file ($FILE:1)\n" + defaultTail},
      {"the command line beats the environment and the file",
       "endpoint = \"http://file.example/\"\n",
       {{"QUENDAL_ENDPOINT_URL", "http://env.example/"}, {"QUENDAL_NET_ID", "from-env"}},
       {.endpoint = "http://cli.example/"},
       "endpoint http://cli.example/ (command line)\nnet-id from-env (environment QUENDAL_NET_ID)\n" + defaultTail},
      {"a ca-file from the file is read from the file's folder",
       "ca-file = \"../ca.pem\"\n",
       {},
       {},
       std::string("endpoint ") + kQuendalEndpointUrl + " (build default)\nnet-id " + kQuendalNetId +
           " (build default)\nnamespace-base " + kQuendalNamespaceBase +
           " (build default)\nca-file $DIR/quendal/../ca.pem ($FILE:1)\n"},
      {"a ca-file from the environment",
       std::nullopt,
       {{"QUENDAL_CA_FILE", "$DIR/ca.pem"}},
       {},
       std::string("endpoint ") + kQuendalEndpointUrl + " (build default)\nnet-id " + kQuendalNetId +
           " (build default)\nnamespace-base " + kQuendalNamespaceBase +
           " (build default)\nca-file $DIR/ca.pem (environment QUENDAL_CA_FILE)\n"},

      // The file's own faults, each with its line.
      {"a line without =",
       "endpoint = \"http://a/\"\nnet-id\n",
       {},
       {},
       "error: $FILE:2:7: Error while parsing key-value pair: expected '=', saw '\\n'"},
      {"a line without a key",
       "\n= \"value\"\n",
       {},
       {},
       "error: $FILE:2:1: Error while parsing root table: expected keys, tables, whitespace or comments, saw '='"},
      {"text after a value is no part of it: a comment, or refused",
       "net-id = \"127.0.0.1.1.1\" ; the bench PLC\n",
       {},
       {},
       "error: $FILE:1:26: Error while parsing key-value pair: expected a comment or whitespace, saw ';'"},
      {"a key given twice",
       "net-id = \"a\"\nnet-id = \"b\"\n",
       {},
       {},
       "error: $FILE:2:10: Error while parsing key-value pair: cannot redefine existing string 'net-id'"},
      {"an unknown key",
       "endpoint = \"http://a/\"\n# comment\n  netid = \"x\"\n",
       {},
       {},
       "error: $FILE:3:3: unknown key \"netid\" (endpoint, net-id, namespace-base or ca-file, devices or variables)"},
      {"a table other than devices and variables",
       "net-id = \"a\"\n[device]\nendpoint = \"http://a/\"\n",
       {},
       {},
       "error: $FILE:2:2: unknown key \"device\" (endpoint, net-id, namespace-base or ca-file, devices or variables)"},
      {"a malformed line before a section is the first fault",
       "junk\n[device]\n",
       {},
       {},
       "error: $FILE:1:5: Error while parsing key-value pair: expected '=', saw '\\n'"},
      {"a bad endpoint in the file",
       "net-id = \"a\"\n\nendpoint = \"ftp://a/\"\n",
       {},
       {},
       "error: $FILE:3:12: endpoint: not an http or https URL with a host: \"ftp://a/\""},
      {"an endpoint without a host",
       "endpoint = \"http:///path\"\n",
       {},
       {},
       "error: $FILE:1:12: endpoint: not an http or https URL with a host: \"http:///path\""},
      {"an endpoint with a port that is not a number",
       "endpoint = \"http://host:80x/\"\n",
       {},
       {},
       "error: $FILE:1:12: endpoint: not an http or https URL with a host: \"http://host:80x/\""},
      {"an empty net-id in the file", "net-id = \"\"\n", {}, {}, "error: $FILE:1:10: net-id: must not be empty"},
      {"a bad namespace base",
       "namespace-base = \"urn:x\"\n",
       {},
       {},
       "error: $FILE:1:18: namespace-base: not an http or https URI with a host: \"urn:x\""},
      {"a missing ca-file",
       "ca-file = \"/nonexistent/ca.pem\"\n",
       {},
       {},
       "error: $FILE:1:11: ca-file: not a file that can be read: \"/nonexistent/ca.pem\""},
      {"a bad file value is refused even when the command line replaces it",
       "endpoint = \"nonsense\"\n",
       {},
       {.endpoint = "http://cli.example/"},
       "error: $FILE:1:12: endpoint: not an http or https URL with a host: \"nonsense\""},

      // Bad values from the other layers name their source.
      {"a bad endpoint in the environment",
       std::nullopt,
       {{"QUENDAL_ENDPOINT_URL", "localhost:8801"}},
       {},
       "error: environment QUENDAL_ENDPOINT_URL: not an http or https URL with a host: \"localhost:8801\""},
      {"a missing ca-file in the environment",
       std::nullopt,
       {{"QUENDAL_CA_FILE", "$DIR/none.pem"}},
       {},
       "error: environment QUENDAL_CA_FILE: not a file that can be read: \"$DIR/none.pem\""},
      {"a bad endpoint on the command line",
       std::nullopt,
       {},
       {.endpoint = "https://"},
       "error: --endpoint: not an http or https URL with a host: \"https://\""},
      {"an empty net-id on the command line", std::nullopt, {}, {.netId = ""}, "error: --net-id: must not be empty"},
      {"a folder as ca-file on the command line",
       std::nullopt,
       {},
       {.caFile = "$DIR"},
       "error: --ca-file: not a file that can be read: \"$DIR\""},
  };
  for (const Case& c : cases) {
    // Files and variables of one row must not reach the next: a settings file left behind would
    // change the rows that have none and expect build values.
    SettingsHome home;
    // "../ca.pem" seen from the quendal folder and "$DIR/ca.pem" both lead to this file; the rows
    // on a missing one name other paths.
    home.WriteFile("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    if (c.file) home.WriteSettings(*c.file);
    // The folder is known only once the home exists, so the marks in the table are filled in here
    // and not where the rows are written.
    for (const auto& [name, value] : c.environment) home.SetEnv(name, Expand(value, home));
    config::CommandLineSettings given = c.commandLine;
    // Pointers let the loop change the members of the copy themselves; one that is unset stays
    // unset, which differs from an empty value, as an empty --net-id is refused. The config and
    // device members are not in this list, so a mark in them would stay as it is.
    for (std::optional<std::string>* value : {&given.endpoint, &given.netId, &given.namespaceBase, &given.caFile})
      if (*value) **value = Expand(**value, home);
    EXPECT_EQ(Outcome(given), Expand(c.expected, home)) << c.name;
  }
}

TEST(RunSettingsTest, SettingsFileThatCannotBeRead) {
  SettingsHome home;
  std::filesystem::create_directories(home.FilePath());  // a folder where the file should be
  EXPECT_EQ(Outcome({}), "error: " + home.FilePath() + ": cannot be read: Is a directory");
  // The name must be free before the link can be made; the quendal folder around it stays.
  std::filesystem::remove(home.FilePath());
  // A link whose target is missing: the name is there but opening it fails. That is an error,
  // while no file at all gives the build settings, as the first row of the table above shows.
  std::filesystem::create_symlink(home.Dir() + "/missing", home.FilePath());
  EXPECT_EQ(Outcome({}), "error: " + home.FilePath() + ": cannot be read: No such file or directory");
}

TEST(RunSettingsTest, WhereTheFileIs) {
  SettingsHome home;
  // No file is written in this test: the path is worked out whether or not something is there.
  EXPECT_EQ(config::SettingsFilePath(), home.Dir() + "/quendal/quendal.toml");
  // XDG_CONFIG_HOME goes before HOME, so HOME shows in the path only after the next line unsets
  // the other.
  home.SetEnv("HOME", "/home/someone");
  home.SetEnv("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(config::SettingsFilePath(), "/home/someone/.config/quendal/quendal.toml");
  home.SetEnv("XDG_CONFIG_HOME", "relative/dir");  // not absolute: ignored
  EXPECT_EQ(config::SettingsFilePath(), "/home/someone/.config/quendal/quendal.toml");
  // XDG_CONFIG_HOME still holds the relative path, so without HOME neither gives a folder and the
  // path is empty.
  home.SetEnv("HOME", std::nullopt);
  EXPECT_EQ(config::SettingsFilePath(), "");
}

}  // namespace
