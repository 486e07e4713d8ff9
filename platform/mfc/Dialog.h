// A modal dialog built from a template of the resource module. DoModal creates the window
// and its controls, calls OnInitDialog, and runs until EndDialog; the window is gone when
// DoModal returns. Esc and the close box end the dialog through IDCANCEL.
#pragma once

#include "Wnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override = default;

  // The result passed to EndDialog (IDOK, IDCANCEL), or -1 when the window could not be
  // created from the template.
  virtual int DoModal();
  void EndDialog(int nResult);
  virtual BOOL OnInitDialog();

  static const MessageMapTable* GetThisMessageMap();
  const MessageMapTable* GetMessageMap() const override;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  // Commands the dialog does not handle go to the application.
  BOOL OnCmdMsg(UINT nID, int nCode) override;

  UINT m_nIDHelp;
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  int m_nModalResult = -1;
  bool m_bEnded = false;
};
