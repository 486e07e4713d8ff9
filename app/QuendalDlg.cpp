#include "QuendalDlg.h"

#include <QWidget>

#include "DataExchange.h"
#include "Icon.h"
#include "MaskedUrl.h"
#include "PaintDC.h"
#include "QuendalSettings.h"
#include "WinApp.h"

BEGIN_MESSAGE_MAP(CQuendalDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_READ, OnRead)
ON_BN_CLICKED(IDC_WRITE, OnWrite)
END_MESSAGE_MAP()

CQuendalDlg::CQuendalDlg(CWnd* pParent) : CDialog(CQuendalDlg::IDD, pParent) {
  m_strString = "";
  m_bBoolean = FALSE;
  m_nInteger = 0;
  m_hIcon = FwGetApp()->LoadIcon(IDR_MAINFRAME);
  m_pszEndpointUrl = kQuendalEndpointUrl;
  m_pszNetId = kQuendalNetId;
  m_pszCaFile = "";
}

CQuendalDlg::~CQuendalDlg() = default;

void CQuendalDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // String and Boolean first: a refused Integer box leaves them already taken.
  DDX_Text(pDX, IDC_STRING, m_strString);
  DDX_Check(pDX, IDC_BOOLEAN, m_bBoolean);
  DDX_Text(pDX, IDC_INTEGER, m_nInteger);
  // The Integer is two bytes on the device: a value they cannot hold is refused here, before
  // any transfer, rather than by its own transfer between two that were written.
  DDV_MinMaxInt(pDX, m_nInteger, kIntegerMin, kIntegerMax);
}

BOOL CQuendalDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  // The caption stays the program's; where it points shows when the pointer rests on it.
  GetSafeHwnd()->setToolTip(QString("Endpoint: %1").arg(QString::fromStdString(text::MaskedUrl(m_pszEndpointUrl))));
  return TRUE;
}

void CQuendalDlg::OnPaint() {
  if (!IsIconic()) {
    CWnd::Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(&rect);
  const int x = CentredIconOffset(rect.Width(), cxIcon);
  const int y = CentredIconOffset(rect.Height(), cyIcon);
  dc.DrawIcon(x, y, m_hIcon);
}

HICON CQuendalDlg::OnQueryDragIcon() { return m_hIcon; }
