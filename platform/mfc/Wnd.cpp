/*
 * Carries a message from SendMessage through WindowProc and OnWndMsg to the message map, and gives
 * DefWindowProc what the map leaves unhandled. Commands branch off to OnCommand and OnCmdMsg,
 * which work with an identifier and a notification code instead of the message number. The message
 * in progress stays in m_currentMsg, so that a handler can ask for the default processing through
 * Default(). Window queries and icon changes go to the Qt widget in m_hWnd and allow for its being
 * null.
 */
#include "Wnd.h"

#include <QPainter>
#include <QWidget>

#include "DataExchange.h"
#include "Icon.h"
#include "MessageBox.h"

const MessageMapTable* CWnd::GetThisMessageMap() {
  static const MessageMapEntry entries[] = {{0, 0, 0, 0, kEndOfMap, {nullptr}}};
  static const MessageMapTable map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}

const MessageMapTable* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages; Default() must see the one it is called for.
  const Message outer = m_currentMsg;
  m_currentMsg = {message, wParam, lParam};
  const LRESULT result = WindowProc(message, wParam, lParam);
  m_currentMsg = outer;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // FALSE from OnWndMsg also covers a command that nobody took; the default's return value then
  // replaces result.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    *pResult = 0;
    return OnCommand(wParam, lParam);
  }
  const MessageMapEntry* entry = FindEntry(message, 0, 0);
  if (!entry) return FALSE;
  CallHandler(*entry, pResult);
  return TRUE;
}

// The low word is the identifier and the high word the code: wParam 0x00010064 gives nID 100 and
// nCode 1.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

BOOL CWnd::OnCmdMsg(UINT nID, int nCode) { return CCmdTarget::OnCmdMsg(nID, nCode); }

LRESULT CWnd::Default() { return DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETICON:
      return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG));
    case WM_ICONERASEBKGND:
      // The background behind a minimised window's icon: the window's own colour.
      if (auto* painter = reinterpret_cast<HDC>(wParam); painter && m_hWnd) {
        painter->fillRect(m_hWnd->rect(), m_hWnd->palette().window());
      }
      return 1;
    case WM_PAINT:
      // Qt has already drawn the background, and the controls draw themselves.
      return 0;
    default:
      return 0;
  }
}

HWND CWnd::GetDlgItem(int nID) const {
  if (!m_hWnd) return nullptr;
  // Direct children only, so a control nested inside another child is not found. A child without
  // the property reads as 0.
  for (QWidget* child : m_hWnd->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->property("fwControlId").toInt() == nID) return child;
  }
  return nullptr;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  // Only a refused value becomes FALSE; other exceptions pass through. Nothing here undoes what
  // DoDataExchange moved before the refusal.
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    // The exchange has told the user what was wrong and where.
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->isMinimized(); }

void CWnd::GetClientRect(LPRECT lpRect) const {
  const QRect r = m_hWnd ? m_hWnd->rect() : QRect();
  *lpRect = {0, 0, r.width(), r.height()};
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  HICON& slot = bBigIcon ? m_hBigIcon : m_hSmallIcon;
  HICON previous = slot;
  slot = hIcon;
  if (m_hWnd) {
    // Qt keeps one icon per window in several sizes: the big image and the small one.
    QIcon icon;
    // setWindowIcon replaces the whole icon, so both images are added again whichever one changed.
    // With both handles null the icon is empty.
    for (HICON h : {m_hBigIcon, m_hSmallIcon}) {
      if (h) icon.addPixmap(QPixmap::fromImage(h->image));
    }
    m_hWnd->setWindowIcon(icon);
  }
  return previous;
}

int CWnd::MessageBox(const char* lpszText, const char* lpszCaption, UINT nType) {
  return FwShowMessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

int CWnd::MessageBoxWithDetails(const char* lpszText, const char* lpszDetails, const char* lpszCaption, UINT nType) {
  return FwShowMessageBoxWithDetails(m_hWnd, lpszText, lpszDetails, lpszCaption, nType);
}
