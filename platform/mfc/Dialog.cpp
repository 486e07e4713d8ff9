/*
 * Runs a modal dialog around a window that lives on DoModal's stack. m_hWnd points to it from
 * before OnInitDialog until the loop ends, so handlers can reach the controls. OnOK and OnCancel
 * finish through EndDialog, which stores the result that DoModal returns.
 */
#include "Dialog.h"

#include "DialogWindow.h"
#include "WinApp.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, CDialog::OnOK)
ON_COMMAND(IDCANCEL, CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

int CDialog::DoModal() {
  const DialogTemplate* dialog = FwFindDialogTemplate(m_nIDTemplate);
  if (!dialog || !FwCanShowWindows()) return -1;
  FwDialogWindow window(this, *dialog, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
  m_hWnd = &window;
  m_nModalResult = -1;
  m_bEnded = false;
  // True asks the framework to put the focus on the first control in the tab order.
  if (OnInitDialog()) {
    if (QWidget* first = window.FirstTabStop()) first->setFocus(Qt::TabFocusReason);
  }
  // If OnInitDialog already called EndDialog, entering the loop would leave the dialog waiting for
  // a second end.
  if (!m_bEnded) window.exec();
  m_hWnd = nullptr;
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bEnded = true;
  if (auto* window = static_cast<FwDialogWindow*>(m_hWnd)) window->done(nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused exchange keeps the dialog open for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
  if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
  CWinApp* app = FwGetApp();
  return app ? app->OnCmdMsg(nID, nCode) : FALSE;
}
