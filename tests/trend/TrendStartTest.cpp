// The start of quendal-trend: the settings and the names resolved as the other programs resolve
// them, every failure a line in a message box, and the program's own answers without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ChildProcess.h"
#include "SettingsHome.h"
#include "TrendLaunch.h"

namespace {

trend::TrendOptions Options(std::vector<std::string> names) {
  trend::TrendOptions options;
  options.names = std::move(names);
  return options;
}

// Two devices: the top-level endpoint is the default one, and press2 has its own. Integer and
// Boolean are not defined here, yet the tests below expect them to resolve.
constexpr const char* kPlant = R"(endpoint = "http://127.0.0.1:8801/plant"

[devices.press2]
endpoint = "http://127.0.0.1:8802/plant"

[variables]
"Press.Force" = { device = "press2", offset = 100, type = "f32" }
"Oven.Temp" = { offset = 200, type = "f64be" }
"Recipe" = { offset = 300, type = "string", length = 24 }
)";

TEST(TrendStartTest, ResolvesTheNamesOnTheirDevices) {
  testsupport::SettingsHome home;
  // The file has to be in place before PrepareRun, which looks for the settings itself when no
  // configFile is given.
  home.WriteSettings(kPlant);
  trend::TrendOptions options = Options({"Oven.Temp", "Press.Force", "Recipe", "Integer"});
  options.interval = std::chrono::milliseconds(250);
  options.historySamples = 14'400;
  const std::unique_ptr<trend::TrendRun> run = trend::PrepareRun(options);
  // An ASSERT, so that a shorter list ends the test before the indexing below runs past its end.
  ASSERT_EQ(run->setup.variables.size(), 4u);
  // The variables come in the order of the command line, not in that of the settings file, where
  // Press.Force stands first.
  EXPECT_EQ(run->setup.variables[0]->name, "Oven.Temp");
  EXPECT_EQ(run->setup.variables[1]->device, "press2");
  EXPECT_EQ(run->setup.variables[3]->name, "Integer");
  EXPECT_EQ(run->setup.interval, std::chrono::milliseconds(250));
  EXPECT_EQ(run->setup.historySamples, 14'400u);
  // Each device is listed once, although Oven.Temp, Recipe and Integer all live on the default
  // one.
  EXPECT_EQ(run->setup.devices, "default http://127.0.0.1:8801/plant, press2 http://127.0.0.1:8802/plant");
}

TEST(TrendStartTest, OneDeviceIsNamedByItsEndpoint) {
  testsupport::SettingsHome home;
  home.WriteSettings(kPlant);
  trend::TrendOptions options = Options({"Integer", "Boolean"});
  // The option wins over the endpoint of the settings file. With a single device in use its name
  // is left out of the text.
  options.endpoint = "http://127.0.0.1:9999/other";
  EXPECT_EQ(trend::PrepareRun(options)->setup.devices, "http://127.0.0.1:9999/other");
}

TEST(TrendStartTest, RefusesWhatCannotStart) {
  testsupport::SettingsHome home;
  home.WriteSettings(kPlant);
  // Options() fills in the names alone, so the cases that need another field build theirs in a
  // lambda called on the spot.
  const struct {
    trend::TrendOptions options;
    const char* says;
  } cases[] = {
      {Options({"Oven.Tmp"}), "no variable \"Oven.Tmp\"; did you mean \"Oven.Temp\"?"},
      {Options({"Integer", "Integer"}), "variable \"Integer\" named twice"},
      {[] {
         trend::TrendOptions o = Options({"Integer"});
         o.device = "press9";
         return o;
       }(),
       "press9"},
      {[] {
         trend::TrendOptions o = Options({"Integer"});
         o.configFile = "/nonexistent/plant.toml";
         return o;
       }(),
       "/nonexistent/plant.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      trend::PrepareRun(c.options);
      ADD_FAILURE() << "started";
    } catch (const trend::StartError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(TrendStartTest, AFailedStartIsABoxWithItsLine) {
  QString shown;
  QString title;
  QTimer look;
  // ReportStartError does not return until its box is closed, so the box is read and accepted from
  // a timer that runs in the box's own event loop. Ticks before the box is up find no active modal
  // widget and do nothing.
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      title = box->windowTitle();
      box->accept();
    }
  });
  look.start(10);
  // A way out if the timer above never meets a QMessageBox: after 10 s whatever modal widget is
  // open gets closed, and the test fails on the empty texts instead of hanging.
  QTimer::singleShot(10'000, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  EXPECT_EQ(trend::ReportStartError("no variable \"X\""), 2);
  EXPECT_EQ(shown, "no variable \"X\"");
  EXPECT_EQ(title, "quendal-trend");
}

// Without a display the program says so, unless its command line is wrong, which it says first.
TEST(TrendStartTest, TheProgramWithoutADisplay) {
  testsupport::SettingsHome home;
  home.SetEnv("DISPLAY", std::nullopt);
  home.SetEnv("WAYLAND_DISPLAY", std::nullopt);
  // The platform has to go as well: this binary's main() may have set it to offscreen, and a child
  // that inherited it could start without a display.
  home.SetEnv("QT_QPA_PLATFORM", std::nullopt);
  // Exit code 1 is a missing display, 2 a wrong command line. The expected outputs are beginnings
  // only.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--version"}, 0, "quendal-trend " QUENDAL_VERSION "\n", ""},
      {{"--help"}, 0, "Usage: ", ""},
      {{"Integer"}, 1, "", "quendal-trend: no display"},
      {{}, 2, "", "quendal-trend: give the names of the variables to draw"},
      {{"--interval", "0", "Integer"}, 2, "", "quendal-trend: --interval: not a number of seconds above 0"},
  };
  for (const auto& c : cases) {
    const testsupport::ProcessResult r = testsupport::RunProcess(QUENDAL_TREND_PATH, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the text. An empty text matches any output and therefore checks nothing.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

}  // namespace
