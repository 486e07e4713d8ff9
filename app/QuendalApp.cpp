/*
 * Turns the command line into settings, runs one modal dialog with them and supplies the exit
 * code. InitInstance passes Qt's arguments to Start, so a QCoreApplication must exist by then.
 * Start goes no further when LoadSettings returns false; otherwise the dialog gets pointers into
 * m_settings and runs to its end. LoadSettings also leaves m_nExitCode for ExitInstance and
 * m_strStartError for the error box.
 */
#include "QuendalApp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "CodePage.h"
#include "MessageBox.h"
#include "QuendalDlg.h"
#include "QuendalSettings.h"
#include "Settings.h"
#include "SyncClient.h"

BEGIN_MESSAGE_MAP(CQuendalApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

namespace {

constexpr int kExitUsage = 2;

// An option given with an empty value still counts as given; only an absent one yields nullopt, so
// ResolveSettings can tell the two apart.
std::optional<std::string> Given(const QCommandLineParser& parser, const QCommandLineOption& option) {
  if (!parser.isSet(option)) return std::nullopt;
  return parser.value(option).toStdString();
}

}  // namespace

CQuendalApp::CQuendalApp() = default;

CQuendalApp::~CQuendalApp() = default;

BOOL CQuendalApp::InitInstance() { return Start(QCoreApplication::arguments()); }

BOOL CQuendalApp::Start(const QStringList& arguments) {
  if (!LoadSettings(arguments)) {
    // After --help or --version m_strStartError is empty, so those runs end without a box.
    if (!m_strStartError.empty() && FwHasDisplay())
      FwShowMessageBox(nullptr, Utf8ToAnsi(m_strStartError).c_str(), nullptr, MB_OK | MB_ICONHAND);
    return FALSE;
  }
  CQuendalDlg dlg;
  ApplySettings(dlg);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // dlg is a local of this function, so the pointer must be cleared before it goes out of scope.
  m_pMainWnd = nullptr;
  // The dialog was the application; no message loop follows it.
  return FALSE;
}

void CQuendalApp::ApplySettings(CQuendalDlg& dlg) const {
  // These pointers go into the strings of m_settings: assigning to m_settings while the dialog is
  // in use would leave them dangling.
  dlg.m_pszEndpointUrl = m_settings.endpoint.c_str();
  dlg.m_pszNetId = m_settings.netId.c_str();
  dlg.m_pszCaFile = m_settings.caFile.c_str();
}

int CQuendalApp::ExitInstance() { return m_nExitCode; }

void CQuendalApp::ReportStartError(const std::string& line) {
  m_strStartError = line;
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool CQuendalApp::LoadSettings(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Reads and writes a Boolean, an Integer and a String in the memory of a device.\n"
      "Each setting of the device comes, first found first, from the command line, the\n"
      "environment (QUENDAL_ENDPOINT_URL, QUENDAL_NET_ID, QUENDAL_NAMESPACE_BASE,\n"
      "QUENDAL_CA_FILE), the settings file, then the build's defaults. The settings file is\n"
      "--config FILE, else QUENDAL_CONFIG, else $XDG_CONFIG_HOME/quendal/quendal.toml\n"
      "(~/.config/quendal/quendal.toml); its [devices.NAME] tables describe more devices than\n"
      "the default one, and --device NAME (or QUENDAL_DEVICE) selects one of them.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help.");
  const QCommandLineOption version("version", "Show the version.");
  const QCommandLineOption endpoint("endpoint",
                                    QString("The service's endpoint (default %1).").arg(kQuendalEndpointUrl), "URL");
  const QCommandLineOption netId("net-id", QString("The device identifier (default %1).").arg(kQuendalNetId), "ID");
  const QCommandLineOption caFile(
      "ca-file", "A PEM file (a CA or the device's certificate) trusted for https besides the system's store.", "FILE");
  const QCommandLineOption config("config", "Read the settings from FILE (TOML) instead.", "FILE");
  const QCommandLineOption device("device", "Talk to the device NAME of the settings file.", "NAME");
  parser.addOptions({help, version, endpoint, netId, caFile, config, device});
  // Set ahead of parsing so that both early returns below carry the usage code; it goes back to 0
  // once the arguments are accepted.
  m_nExitCode = kExitUsage;
  m_strStartError.clear();
  if (!parser.parse(arguments)) {
    ReportStartError("quendal: " + parser.errorText().toStdString());
    return false;
  }
  if (!parser.positionalArguments().isEmpty()) {
    ReportStartError("quendal: unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\"");
    return false;
  }
  m_nExitCode = 0;
  // Answered before any setting is resolved, so a broken settings file cannot keep the help from
  // showing. With both options given, the help wins.
  if (parser.isSet(help) || parser.isSet(version)) {
    const QString text = parser.isSet(help) ? parser.helpText() : QString("quendal %1\n").arg(kQuendalVersion);
    // stdout may be buffered, so a failed write can surface only at the flush; either failure
    // makes the exit code 1.
    if (std::fputs(qPrintable(text), stdout) == EOF || std::fflush(stdout) != 0) m_nExitCode = 1;
    return false;
  }
  try {
    const config::Settings settings = config::ResolveSettings({.endpoint = Given(parser, endpoint),
                                                               .netId = Given(parser, netId),
                                                               .caFile = Given(parser, caFile),
                                                               .config = Given(parser, config),
                                                               .device = Given(parser, device)});
    for (const std::string& warning : settings.warnings)
      std::fprintf(stderr, "quendal: warning: %s\n", warning.c_str());
    // Inside the try, so a SettingsError thrown while the device is selected is reported like one
    // from resolving, and m_settings keeps its former value.
    m_settings = settings.SelectedDevice();
  } catch (const config::SettingsError& e) {
    ReportStartError(std::string("quendal: ") + e.what());
    m_nExitCode = kExitUsage;
    return false;
  }
  // This holds for the whole process, so it is set before the dialog can create its first client.
  client::CSyncClient::SetNamespaceBase(m_settings.namespaceBase.c_str());
  return true;
}
