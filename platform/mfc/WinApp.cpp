#include "WinApp.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "Icon.h"
#include "QtText.h"
#include "Resources.h"

namespace {
CWinApp* g_pApp = nullptr;
// Started on the offscreen platform for want of a display; a window shown then was refused.
bool g_bHeadless = false;
bool g_bWindowRefused = false;

// No platform named and none of the displays the default platforms connect to: Qt would
// abort at start, before the application could even print its --help.
bool NoDisplay() {
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's note that it made up a runtime folder: outside a desktop session it is printed on
// every start, --help included, and tells the user nothing about the program.
constexpr char kRuntimeDirNote[] = "QStandardPaths: XDG_RUNTIME_DIR not set";
QtMessageHandler g_previousHandler = nullptr;

void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String(kRuntimeDirNote))) return;
  if (g_previousHandler) g_previousHandler(type, context, message);
}
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* lpszAppName) : m_bNamed(lpszAppName != nullptr) {
  if (lpszAppName) {
    m_appName = lpszAppName;
    m_pszAppName = m_appName.c_str();
  }
  g_pApp = this;
}

CWinApp::~CWinApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::SetExecutable(const char* argv0) {
  // The running file, not how it was called: a symbolic link keeps the target's name.
  QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty() && argv0) path = QString::fromLocal8Bit(argv0);
  m_exeName = FwQStringToAnsi(QFileInfo(path).fileName()).Str();
  m_pszExeName = m_exeName.c_str();
  if (!m_bNamed) {
    m_appName = m_exeName;
    m_pszAppName = m_appName.c_str();
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  const int rc = QApplication::exec();
  const int exitCode = ExitInstance();
  return rc ? rc : exitCode;
}

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return FwLoadIcon(nIDResource, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

void CWinApp::OnHelp() {}

CWinApp* FwGetApp() { return g_pApp; }

const char* FwGetAppName() { return g_pApp && g_pApp->m_pszAppName ? g_pApp->m_pszAppName : ""; }

bool FwHasDisplay() { return !g_bHeadless; }

bool FwCanShowWindows() {
  if (!g_bHeadless) return true;
  if (!g_bWindowRefused) {
    std::fprintf(stderr, "%s: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)\n",
                 FwGetAppName());
  }
  g_bWindowRefused = true;
  return false;
}

int FwWinMain(int argc, char** argv) {
  g_bHeadless = NoDisplay();
  if (g_bHeadless) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_previousHandler = qInstallMessageHandler(&FilterQtMessages);
  QApplication application(argc, argv);
  CWinApp* app = FwGetApp();
  if (!app) return 1;
  app->SetExecutable(argc > 0 ? argv[0] : nullptr);
  QCoreApplication::setApplicationName(FwAnsiToQString(app->m_pszAppName));
  if (const VersionRecord* version = FwGetVersionRecord()) {
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(version->productVersion[0])
                                                .arg(version->productVersion[1])
                                                .arg(version->productVersion[2])
                                                .arg(version->productVersion[3]));
  }
  const int rc = app->InitInstance() ? app->Run() : app->ExitInstance();
  return g_bWindowRefused ? 1 : rc;
}
