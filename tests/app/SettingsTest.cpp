// quendal's run-time settings: the program refuses a bad one before any dialog, and the
// dialog goes where the settings say and shows where that is.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <optional>

#include "ChildProcess.h"
#include "DeviceLog.h"
#include "DialogState.h"
#include "QuendalApp.h"
#include "QuendalDlg.h"
#include "QuendalSettings.h"
#include "SettingsHome.h"
#include "TestCertificates.h"

extern CQuendalApp theApp;

namespace {

using testsupport::SettingsHome;

// A bad value from each source ends the real program with one line and exit code 2; the
// dialog never opens. Run without a display, so that the box that says it too is not shown
// (it would keep the program running until the bound kills it; the box is tested in-process).
TEST(SettingsTest, TheProgramRefusesABadSettingWithoutADialog) {
  struct Row {
    std::optional<std::string> file;
    std::map<std::string, std::string> environment;
    std::vector<std::string> args;
    std::string err;  // $FILE for the settings file
  };
  const Row rows[] = {
      {std::nullopt,
       {},
       {"--endpoint", "ftp://127.0.0.1/x"},
       "quendal: --endpoint: not an http or https URL with a host: \"ftp://127.0.0.1/x\""},
      {std::nullopt,
       {{"QUENDAL_ENDPOINT_URL", "127.0.0.1:8801"}},
       {},
       "quendal: environment QUENDAL_ENDPOINT_URL: not an http or https URL with a host: \"127.0.0.1:8801\""},
      {"# bench\nendpoint = \"http:///x\"\n",
       {},
       {},
       "quendal: $FILE:2:12: endpoint: not an http or https URL with a host: \"http:///x\""},
      {"endpoint = \"http://127.0.0.1:9/x\"\nnet-id = \"\"\n",
       {},
       {},
       "quendal: $FILE:2:10: net-id: must not be empty"},
      {std::nullopt,
       {},
       {"--ca-file", "/nonexistent.pem"},
       "quendal: --ca-file: not a file that can be read: \"/nonexistent.pem\""},
      {"colour = \"blue\"\n",
       {},
       {},
       "quendal: $FILE:1:1: unknown key \"colour\" (endpoint, net-id, namespace-base or ca-file, devices or "
       "variables)"},
      {"[devices.bench]\nendpoint = \"http://127.0.0.1:9/x\"\n",
       {},
       {"--device", "press"},
       "quendal: --device: unknown device \"press\" (devices: bench)"},
      {std::nullopt,
       {{"QUENDAL_DEVICE", "press"}},
       {},
       "quendal: environment QUENDAL_DEVICE: unknown device \"press\" (devices: none)"},
      {std::nullopt,
       {},
       {"--config", "/nonexistent/plant.toml"},
       "quendal: /nonexistent/plant.toml: cannot be read: No such file or directory"},
      {std::nullopt, {}, {"--colour", "blue"}, "quendal: Unknown option 'colour'."},
      {std::nullopt, {}, {"somewhere"}, "quendal: unexpected argument \"somewhere\""},
  };
  for (const Row& row : rows) {
    SettingsHome home;
    if (row.file) home.WriteSettings(*row.file);
    for (const auto& [name, value] : row.environment) home.SetEnv(name, value);
    std::string expected = row.err;
    if (const std::size_t at = expected.find("$FILE"); at != std::string::npos)
      expected.replace(at, 5, home.FilePath());
    std::vector<std::string> args{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QUENDAL_APP_PATH};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const testsupport::ProcessResult r = testsupport::RunProcess("/usr/bin/env", args, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 2) << expected << "\n" << r.err;
    EXPECT_EQ(r.out, "") << expected;
    EXPECT_EQ(r.err, expected + "\n") << "one line, and no other";
  }
}

// Started from the desktop, nobody reads stderr: the refusal shows in a box as well, with the
// same line, and the program ends with exit code 2 without its dialog.
TEST(SettingsTest, ABadSettingOrOptionIsShownInABoxToo) {
  const struct {
    std::optional<std::string> file;
    QStringList args;
    std::string line;  // $FILE for the settings file
  } rows[] = {
      {"endpoint = \"http://127.0.0.1:9/x\"\nnet-id = \"\"\n",
       {"quendal"},
       "quendal: $FILE:2:10: net-id: must not be empty"},
      {std::nullopt, {"quendal", "--colour"}, "quendal: Unknown option 'colour'."},
      {std::nullopt, {"quendal", "somewhere"}, "quendal: unexpected argument \"somewhere\""},
  };
  for (const auto& row : rows) {
    SettingsHome home;
    if (row.file) home.WriteSettings(*row.file);
    std::string expected = row.line;
    if (const std::size_t at = expected.find("$FILE"); at != std::string::npos)
      expected.replace(at, 5, home.FilePath());
    SCOPED_TRACE(expected);
    BoxCloser closer;
    EXPECT_EQ(theApp.Start(row.args), FALSE);
    EXPECT_EQ(theApp.ExitInstance(), 2);
    ASSERT_EQ(closer.boxes.size(), 1u) << "the box only, no dialog";
    EXPECT_EQ(closer.boxes[0].text.toStdString(), expected);
    EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(FwGetApp()->m_pMainWnd, nullptr);
  }
  // --help and --version are no failure: no box.
  SettingsHome home;
  BoxCloser closer;
  EXPECT_EQ(theApp.Start({"quendal", "--version"}), FALSE);
  EXPECT_EQ(theApp.ExitInstance(), 0);
  EXPECT_TRUE(closer.boxes.empty());
}

TEST(SettingsTest, HelpAndVersionEndTheProgram) {
  SettingsHome home;
  home.WriteSettings("nonsense\n");  // not read for either
  // Outside a desktop session, where Qt notes on every start that it has no runtime folder.
  home.SetEnv("XDG_RUNTIME_DIR", std::nullopt);
  testsupport::ProcessResult r = testsupport::RunProcess(QUENDAL_APP_PATH, {"--help"}, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "") << "nothing of Qt's either";
  for (const char* part : {"--endpoint <URL>", "--net-id <ID>", "--ca-file <FILE>", "--config <FILE>",
                           "--device <NAME>", "--version", "quendal.toml", "QUENDAL_CONFIG", "QUENDAL_DEVICE"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  r = testsupport::RunProcess(QUENDAL_APP_PATH, {"--version"}, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("quendal ") + kQuendalVersion + "\n");
}

// Without a display the program still answers what needs no window, and refuses the dialog
// with a message and exit 1 instead of aborting.
TEST(SettingsTest, WithoutADisplayOnlyTheDialogIsRefused) {
  SettingsHome home;
  const std::vector<std::string> headless{
      "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QUENDAL_APP_PATH};
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of stdout, or "" for none
    const char* err;  // a part of stderr, or "" for none
  } rows[] = {
      {{"--version"}, 0, "quendal ", ""},
      {{"--help"}, 0, "--endpoint <URL>", ""},
      {{"--colour"}, 2, "", "quendal: Unknown option 'colour'."},
      {{"--endpoint", "http://127.0.0.1:1/"}, 1, "", "quendal: cannot open a window: no display"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = headless;
    args.insert(args.end(), row.args.begin(), row.args.end());
    const testsupport::ProcessResult r = testsupport::RunProcess("/usr/bin/env", args, std::chrono::seconds(10));
    SCOPED_TRACE(row.args.front());
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    if (!*row.out) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// The settings file of old is named once on stderr and not read: its nonsense stops nothing,
// and the run goes on to the window (which, without a display, it cannot open).
TEST(SettingsTest, ALeftoverConfGetsOneWarning) {
  SettingsHome home;
  home.WriteSettings("net-id = \"from-toml\"\n");
  home.WriteFile("quendal/quendal.conf", "endpoint = nonsense\n");
  const testsupport::ProcessResult r = testsupport::RunProcess(
      "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QUENDAL_APP_PATH},
      std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string warning = "quendal: warning: " + home.Dir() +
                              "/quendal/quendal.conf is not read any more: the settings are now in " + home.FilePath() +
                              " (TOML)\n";
  const std::size_t at = r.err.find(warning);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quendal: cannot open a window: no display"), std::string::npos) << r.err;
}

// Nothing configured: the build's endpoint, shown in the tooltip; the caption stays.
TEST(SettingsTest, WithoutSettingsTheDialogUsesTheBuildsEndpoint) {
  SettingsHome home;
  ASSERT_TRUE(theApp.LoadSettings({"quendal"}));
  CQuendalDlg dlg;
  theApp.ApplySettings(dlg);
  EXPECT_STREQ(dlg.m_pszEndpointUrl, kQuendalEndpointUrl);
  EXPECT_STREQ(dlg.m_pszNetId, kQuendalNetId);
  EXPECT_STREQ(dlg.m_pszCaFile, "");
  RunModal(dlg, [&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Quendal");
    EXPECT_EQ(window->toolTip(), QString("Endpoint: ") + kQuendalEndpointUrl);
    dlg.EndDialog(IDCANCEL);
  });
}

// The endpoint of the settings file is the one Read goes to, and the net-id in force the one
// it asks for: the device keeps memory for each net-id, and only the build's was seeded. With
// --device or --config the dialog goes to that device or file, not to the default one, whose
// endpoint leads nowhere.
TEST(SettingsTest, TheDialogReadsWhereTheSettingsPoint) {
  testsupport::DeviceProcess dev;
  std::string block = std::string("1\x05\x02") + "from the file";
  block.resize(84, '\0');
  SeedMemory(dev, block);
  const std::string url = "\"" + dev.EndpointUrl() + "\"";
  const std::string nowhere = "endpoint = \"http://127.0.0.1:9/nowhere\"\n";
  const struct {
    const char* what;
    std::string file;                  // the settings file
    std::optional<std::string> other;  // Dir()/plant.toml
    std::vector<QString> args;
    std::optional<std::string> netIdVariable;
    std::string source;  // $FILE, $OTHER
    Fields shown;
  } rows[] = {
      {"the build's net-id",
       "endpoint = " + url + "\n",
       std::nullopt,
       {},
       std::nullopt,
       "$FILE:1",
       {true, "517", "from the file"}},
      {"another net-id from the environment",
       "endpoint = " + url + "\n",
       std::nullopt,
       {},
       "10.1.2.3.1.1",
       "$FILE:1",
       {false, "0", ""}},
      {"a device of the file",
       nowhere + "[devices.bench]\nendpoint = " + url + "\n",
       std::nullopt,
       {"--device", "bench"},
       std::nullopt,
       "$FILE:3",
       {true, "517", "from the file"}},
      {"another settings file",
       nowhere,
       "# plant\nendpoint = " + url + "\n",
       {"--config", "$OTHER"},
       std::nullopt,
       "$OTHER:2",
       {true, "517", "from the file"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SettingsHome home;
    home.WriteSettings(row.file);
    const std::string other = row.other ? home.WriteFile("plant.toml", *row.other) : "";
    if (row.netIdVariable) home.SetEnv("QUENDAL_NET_ID", *row.netIdVariable);
    QStringList args{"quendal"};
    for (const QString& arg : row.args) args << (arg == "$OTHER" ? QString::fromStdString(other) : arg);
    ASSERT_TRUE(theApp.LoadSettings(args));
    std::string source = row.source;
    source.replace(0, source.find(':'), source.starts_with("$FILE") ? home.FilePath() : other);
    EXPECT_EQ(theApp.m_settings.endpointSource, source);
    CQuendalDlg dlg;
    theApp.ApplySettings(dlg);
    const std::size_t before = DeviceOperations(dev).size();
    RunModal(dlg, [&](QWidget* window) {
      EXPECT_EQ(window->windowTitle(), "Quendal");
      EXPECT_EQ(window->toolTip(), QString::fromStdString("Endpoint: " + dev.EndpointUrl()));
      Enter(dlg, Fields{false, "12", "typed"});
      Click(dlg, IDC_READ);
      EXPECT_EQ(Shown(dlg), row.shown);
      dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(DeviceOperations(dev).size(), before + 3);
  }
}

// A device over https whose CA only the settings file names: with it, Read after Write
// shows what was written; without it, Read ends at Connect in the "Error" box, whose
// details name the certificate's reason, the certificate and the cure, then the TLS failure.
TEST(SettingsTest, TheDialogTrustsTheCaFileOfItsSettings) {
  const testsupport::TestCertificates certificates;
  const testsupport::DeviceProcess dev(
      {"--tls-cert", certificates.Server().cert, "--tls-key", certificates.Server().key});
  const std::string url = dev.Url();
  ASSERT_TRUE(url.starts_with("https://")) << url;
  {
    SettingsHome home;
    home.WriteSettings("endpoint = \"" + url + "\"\nca-file = \"" + certificates.CaFile() + "\"\n");
    ASSERT_TRUE(theApp.LoadSettings({"quendal"}));
    CQuendalDlg dlg;
    theApp.ApplySettings(dlg);
    EXPECT_STREQ(dlg.m_pszCaFile, certificates.CaFile().c_str());
    const Fields written{true, "4660", QString::fromUtf16(u"über TLS")};
    BoxCloser closer;
    RunModal(dlg, [&](QWidget*) {
      Enter(dlg, written);
      Click(dlg, IDC_WRITE);
      Enter(dlg, Fields{false, "1", "typed over"});
      Click(dlg, IDC_READ);
      EXPECT_EQ(Shown(dlg), written);
      dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(closer.boxes.empty()) << closer.boxes.front().details.toStdString();
  }
  {
    SettingsHome home;
    home.WriteSettings("endpoint = \"" + url + "\"\n");
    ASSERT_TRUE(theApp.LoadSettings({"quendal"}));
    CQuendalDlg dlg;
    theApp.ApplySettings(dlg);
    const Fields typed{true, "12", "stays"};
    BoxCloser closer;
    RunModal(dlg, [&](QWidget*) {
      Enter(dlg, typed);
      Click(dlg, IDC_READ);
      EXPECT_EQ(Shown(dlg), typed);
      dlg.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(closer.boxes.size(), 1u);
    EXPECT_EQ(closer.boxes[0].text, "Error");
    const std::string details = closer.boxes[0].details.toStdString();
    EXPECT_EQ(details.rfind("Reason: SSL certificate problem: unable to get local issuer certificate; certificate "
                            "subject CN=localhost, issuer CN=Quendal Test CA, valid ",
                            0),
              0u)
        << details;
    EXPECT_TRUE(
        details.ends_with(", TLSv1.3; the device's certificate is not trusted: give its CA with --ca-file or "
                          "ca-file in the settings\nTransfer: Connect\nStatus: SOAP_E_TLS (0x80006015)\n"
                          "Endpoint: " +
                          url))
        << details;
  }
  EXPECT_TRUE(dev.LogShows({" POST " + dev.Path() + " Write 200 "})) << dev.Log();
  EXPECT_TRUE(dev.LogShows({" POST " + dev.Path() + " Read 200 "})) << dev.Log();
}

}  // namespace
