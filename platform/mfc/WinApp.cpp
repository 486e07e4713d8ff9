#include "WinApp.h"

#include <QApplication>
#include <QFileInfo>

#include "Icon.h"
#include "QtText.h"
#include "Resources.h"

namespace {
CWinApp* g_pApp = nullptr;
}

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

int FwWinMain(int argc, char** argv) {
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
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
