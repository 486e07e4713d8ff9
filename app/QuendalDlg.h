// The main dialog: three fields (Boolean, Integer, String) and the commands Read and Write,
// which move three fixed variables between the fields and the device.
#pragma once

#include "CString.h"
#include "Dialog.h"
#include "resource.h"

// Where a minimised dialog draws its icon along one axis: centred, the division
// truncating toward zero (so a client narrower than the icon gives -1, not -2, for 28/32).
constexpr int CentredIconOffset(int clientExtent, int iconExtent) { return (clientExtent - iconExtent + 1) / 2; }

class CQuendalDlg : public CDialog {
 public:
  explicit CQuendalDlg(CWnd* pParent = nullptr);
  ~CQuendalDlg() override;

  enum { IDD = IDD_MAIN_DIALOG };
  // What the Integer's two bytes on the device hold.
  static constexpr int kIntegerMin = 0;
  static constexpr int kIntegerMax = 65535;

  const char* m_pszEndpointUrl;  // not owned; the build's endpoint unless a caller points it elsewhere
  const char* m_pszNetId;        // not owned
  const char* m_pszCaFile;       // not owned; "" when no file is trusted besides the system's store
  CString m_strString;
  BOOL m_bBoolean;
  int m_nInteger;
  HICON m_hIcon;  // shared, never destroyed; null when the icon could not be loaded

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnPaint();
  HICON OnQueryDragIcon();
  // Each command uses its own client and reports every failure with one "Error" box.
  void OnRead();
  void OnWrite();

  DECLARE_MESSAGE_MAP()
};
