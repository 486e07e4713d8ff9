#include "QuendalApp.h"

#include "QuendalDlg.h"

BEGIN_MESSAGE_MAP(CQuendalApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CQuendalApp::CQuendalApp() = default;

CQuendalApp::~CQuendalApp() = default;

BOOL CQuendalApp::InitInstance() {
  CQuendalDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // The dialog was the application; no message loop follows it.
  return FALSE;
}
