// The settings file itself: which file is read, what is refused before it is read (a FIFO, a
// folder), the byte order mark, the leftover quendal.conf, and the checks of every device
// value with both sides of each limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "QuendalSettings.h"
#include "Settings.h"
#include "SettingsHome.h"
#include "SettingsOutcome.h"

namespace {

using testsupport::SettingsHome;

TEST(SettingsFileTest, WhichFileIsRead) {
  SettingsHome home;
  home.WriteSettings("net-id = \"default-file\"\n");
  const std::string other = home.WriteFile("other.toml", "\n\nnet-id = \"other-file\"\n");
  const std::string third = home.WriteFile("third.toml", "net-id = \"third-file\"\n");
  const auto netIdAndSource = [](const config::CommandLineSettings& given) {
    const config::Settings settings = config::ResolveSettings(given);
    return settings.SelectedDevice().netId + " " + settings.SelectedDevice().netIdSource + " " + settings.file;
  };
  EXPECT_EQ(netIdAndSource({}), "default-file " + home.FilePath() + ":1 " + home.FilePath());
  home.SetEnv("QUENDAL_CONFIG", third);
  EXPECT_EQ(netIdAndSource({}), "third-file " + third + ":1 " + third);
  EXPECT_EQ(netIdAndSource({.config = other}), "other-file " + other + ":3 " + other);
  home.SetEnv("QUENDAL_CONFIG", "");  // empty: unset
  EXPECT_EQ(netIdAndSource({}), "default-file " + home.FilePath() + ":1 " + home.FilePath());

  // A file asked for by name must be there; the one looked for by default need not.
  EXPECT_EQ(configtest::ErrorOf({.config = home.Dir() + "/none.toml"}),
            "error: " + home.Dir() + "/none.toml: cannot be read: No such file or directory");
  home.SetEnv("QUENDAL_CONFIG", home.Dir() + "/none.toml");
  EXPECT_EQ(configtest::ErrorOf({}), "error: " + home.Dir() + "/none.toml: cannot be read: No such file or directory");
  EXPECT_EQ(configtest::ErrorOf({.config = ""}), "error: --config: must not be empty");
  home.SetEnv("QUENDAL_CONFIG", std::nullopt);
  std::filesystem::remove(home.FilePath());
  const config::Settings none = config::ResolveSettings({});
  EXPECT_EQ(none.file, "");
  EXPECT_EQ(none.SelectedDevice().netId, kQuendalNetId);
}

// A FIFO where the file should be would block a plain open until a writer came: it is
// refused at once. The wait is bounded, so that a regression fails instead of hanging.
TEST(SettingsFileTest, AFifoIsRefusedWithoutBlocking) {
  SettingsHome home;
  std::filesystem::create_directories(home.Dir() + "/quendal");
  ASSERT_EQ(::mkfifo(home.FilePath().c_str(), 0600), 0);
  auto outcome = std::async(std::launch::async, [] { return configtest::ErrorOf({}); });
  if (outcome.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "reading a FIFO blocked";
    // A writer that comes and goes lets a blocked reader see the end of the file.
    ::close(::open(home.FilePath().c_str(), O_WRONLY | O_NONBLOCK));
  }
  EXPECT_EQ(outcome.get(), "error: " + home.FilePath() + ": cannot be read: not a regular file");
}

TEST(SettingsFileTest, AByteOrderMarkIsSkipped) {
  SettingsHome home;
  home.WriteSettings("\xEF\xBB\xBFnet-id = \"with-bom\"\n");
  EXPECT_EQ(config::ResolveSettings({}).SelectedDevice().netId, "with-bom");
  // Only at the start: anywhere else it is no TOML.
  home.WriteSettings(
      "net-id = \"a\"\n\xEF\xBB\xBF"
      "endpoint = \"http://a/\"\n");
  EXPECT_EQ(configtest::ErrorOf({}).rfind("error: " + home.FilePath() + ":2:1: ", 0), 0u) << configtest::ErrorOf({});
}

TEST(SettingsFileTest, ALeftoverConfGivesOneWarningAndIsNotRead) {
  SettingsHome home;
  const std::string leftover = home.Dir() + "/quendal/quendal.conf";
  const std::string warning =
      leftover + " is not read any more: the settings are now in " + home.FilePath() + " (TOML)";
  std::filesystem::create_directories(home.Dir() + "/quendal");
  home.WriteFile("quendal/quendal.conf", "net-id = from-conf\n");
  config::Settings settings = config::ResolveSettings({});
  EXPECT_EQ(settings.warnings, std::vector<std::string>{warning});
  EXPECT_EQ(settings.SelectedDevice().netId, kQuendalNetId);
  EXPECT_EQ(settings.file, "");

  home.WriteSettings("net-id = \"from-toml\"\n");
  settings = config::ResolveSettings({});
  EXPECT_EQ(settings.warnings, std::vector<std::string>{warning});
  EXPECT_EQ(settings.SelectedDevice().netId, "from-toml");

  // Another file by name: the folder of the default one is none of its business.
  const std::string other = home.WriteFile("other.toml", "");
  EXPECT_TRUE(config::ResolveSettings({.config = other}).warnings.empty());
  std::filesystem::remove(leftover);
  EXPECT_TRUE(config::ResolveSettings({}).warnings.empty());
}

// Each check of a device value, at the edge of what it refuses: the first character refused
// and its neighbour that is not.
TEST(SettingsFileTest, ValueChecksOnBothSidesOfEachLimit) {
  const struct {
    const char* key;
    std::string value;  // as TOML writes it, escapes included
    std::string error;  // "" when accepted; else after "$FILE:1:COLUMN: KEY: "
  } rows[] = {
      {"endpoint", R"("http://h/VelmarWebService.dll ; bench")",
       R"(must not hold a blank or a control character: "http://h/VelmarWebService.dll ; bench")"},
      {"endpoint", R"("http://h/a\tb")", R"(must not hold a blank or a control character: "http://h/a\x09b")"},
      {"endpoint", R"("http://h/a\u001fb")", R"(must not hold a blank or a control character: "http://h/a\x1fb")"},
      {"endpoint", R"("http://h/a\u007fb")", R"(must not hold a blank or a control character: "http://h/a\x7fb")"},
      {"endpoint", R"("http://h/a!b~c")", ""},
      {"endpoint", R"("http://h/ä")", ""},
      {"namespace-base", R"("http://ns.example/a b")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/a b")"},
      {"namespace-base", R"("http://ns.example/\"")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/\"")"},
      {"namespace-base", R"("http://ns.example/<")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/<")"},
      {"namespace-base", R"("http://ns.example/>")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/>")"},
      {"namespace-base", R"("http://ns.example/&")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/&")"},
      {"namespace-base", R"("http://ns.example/\u001f")",
       R"(must not hold '"', '<', '>', '&', a blank or a control character: "http://ns.example/\x1f")"},
      {"namespace-base", R"("http://ns.example/'%;=?!")", ""},
      {"net-id", R"("10.0.0.1.1.1\u001f")", R"(must not hold a control character: "10.0.0.1.1.1\x1f")"},
      {"net-id", R"("10.0.0.1.1.1\u007f")", R"(must not hold a control character: "10.0.0.1.1.1\x7f")"},
      {"net-id", R"("10.0.0.1.1.1 ~")", ""},
      {"net-id", R"("")", "must not be empty"},
      {"ca-file", R"("")", "must not be empty"},
  };
  for (const auto& row : rows) {
    SettingsHome home;
    const std::string line = std::string(row.key) + " = " + row.value;
    home.WriteSettings(line + "\n");
    const std::string column = std::to_string(std::string(row.key).size() + 4);
    const std::string expected =
        row.error.empty() ? "" : "error: " + home.FilePath() + ":1:" + column + ": " + row.key + ": " + row.error;
    EXPECT_EQ(configtest::ErrorOf({}), expected) << line;
  }
  // The same checks for the environment and the command line.
  SettingsHome home;
  home.SetEnv("QUENDAL_ENDPOINT_URL", "http://h/a b");
  EXPECT_EQ(configtest::ErrorOf({}),
            "error: environment QUENDAL_ENDPOINT_URL: must not hold a blank or a control character: \"http://h/a b\"");
  home.SetEnv("QUENDAL_ENDPOINT_URL", std::nullopt);
  EXPECT_EQ(configtest::ErrorOf({.namespaceBase = "http://a/<x>"}),
            "error: --namespace-base: must not hold '\"', '<', '>', '&', a blank or a control character: "
            "\"http://a/<x>\"");
  EXPECT_EQ(configtest::ErrorOf({.netId = "a\nb"}), "error: --net-id: must not hold a control character: \"a\\x0ab\"");
}

// A refused value is shown as given, but for a URL's password and a control character of any kind.
TEST(SettingsFileTest, AMessageMasksAPasswordAndEscapesControlCharacters) {
  const struct {
    config::CommandLineSettings given;
    std::string error;
  } rows[] = {
      {{.endpoint = "http://alice:secret@h/a b"},
       "error: --endpoint: must not hold a blank or a control character: \"http://alice:***@h/a b\""},
      {{.endpoint = "ftp://alice:secret@h/"},
       "error: --endpoint: not an http or https URL with a host: \"ftp://alice:***@h/\""},
      {{.namespaceBase = "http://alice:secret@h/<x>"},
       "error: --namespace-base: must not hold '\"', '<', '>', '&', a blank or a control character: "
       "\"http://alice:***@h/<x>\""},
  };
  SettingsHome home;
  for (const auto& row : rows) EXPECT_EQ(configtest::ErrorOf(row.given), row.error);
  // A C1 control (CSI) in UTF-8 and a byte that is no UTF-8 in an unknown key.
  home.WriteSettings("\"x\\u009b2J\" = 1\n");
  EXPECT_EQ(configtest::ErrorOf({}), "error: " + home.FilePath() +
                                         ":1:1: unknown key \"x\\xc2\\x9b2J\" (endpoint, net-id, namespace-base or "
                                         "ca-file, devices or variables)");
}

TEST(SettingsFileTest, AValueOfTheWrongTomlTypeIsRefused) {
  SettingsHome home;
  home.WriteSettings("endpoint = \"http://a/\"\nnet-id = 17\n");
  EXPECT_EQ(configtest::ErrorOf({}), "error: " + home.FilePath() + ":2:10: net-id: must be a string");
  home.WriteSettings("devices = 3\n");
  EXPECT_EQ(configtest::ErrorOf({}), "error: " + home.FilePath() + ":1:11: devices: must be a table of devices");
}

}  // namespace
